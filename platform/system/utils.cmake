# Process, file, date, version, user and service-table helpers of the
# platform layer; part of tarvex_system.
target_sources(tarvex_system PRIVATE
  DataHora.cpp
  ArquivosSistema.cpp
  Processos.cpp
  VersaoArquivo.cpp
  TabelaServicos.cpp
  Usuario.cpp
)

tarvex_test(tarvex_system_utils_tests
  SOURCES
    tests/DataHoraTest.cpp
    tests/ArquivosSistemaTest.cpp
    tests/VersaoArquivoTest.cpp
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
