# Process, file, date, version, user and service-table helpers of the
# platform layer; part of tarvex_system.
target_sources(tarvex_system PRIVATE
  DataHora.cpp
  ArquivosSistema.cpp
  Processos.cpp
  VersaoArquivo.cpp
  ArquivoAberto.cpp
  TabelaServicos.cpp
  Usuario.cpp
  Terminal.cpp
  Localidade.cpp
)

tarvex_test(tarvex_system_utils_tests
  SOURCES
    tests/DataHoraTest.cpp
    tests/ArquivosSistemaTest.cpp
    tests/VersaoArquivoTest.cpp
    tests/ArquivoAbertoTest.cpp
    tests/TabelaServicosTest.cpp
    tests/UsuarioProcessosTest.cpp
  LIBS tarvex_system
)
if(TARGET tarvex_system_utils_tests)
  tarvex_stamp_version(tarvex_system_utils_tests)
endif()
if(TARGET tarvex_system_utils_tests)
  target_compile_definitions(tarvex_system_utils_tests PRIVATE TARVEX_VERSAO_PROJETO="${PROJECT_VERSION}")
endif()

# libFuzzer target of the file-version reader (clang, -DTARVEX_FUZZ=ON). The
# reader is compiled into it so that it carries the fuzzer's coverage.
if(TARVEX_FUZZ)
  add_executable(tarvex_fuzz_versao_arquivo fuzz/VersaoArquivoFuzz.cpp VersaoArquivo.cpp ArquivoAberto.cpp)
  target_include_directories(tarvex_fuzz_versao_arquivo PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(tarvex_fuzz_versao_arquivo PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(tarvex_fuzz_versao_arquivo PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(tarvex_fuzz_versao_arquivo PRIVATE tarvex_warnings)
endif()
