# Definitions, translation lookup, application utilities and the error log,
# split so that a program links only what it uses: Tolvane takes the
# definitions and tarvex_common_util; the updater takes tarvex_common_apl.
tarvex_library(tarvex_common_defs
  SOURCES
    Definicoes_Super.cpp
    Definicoes.cpp
  PUBLIC_LIBS tarvex_system
)

tarvex_library(tarvex_common_util
  SOURCES
    QZ_Aplicat.cpp
  PUBLIC_LIBS tarvex_system
)

tarvex_library(tarvex_common_apl
  SOURCES
    Traducao_Utils.cpp
    Dialogos.cpp
    QZ_AplicatCaixas.cpp
    QZ_AplicatLog.cpp
    ConfigFileServicos.cpp
  PUBLIC_LIBS tarvex_common tarvex_common_util tarvex_common_defs tarvex_system
)

tarvex_test(tarvex_common_apl_tests
  SOURCES
    tests/Traducao_UtilsTest.cpp
    tests/QZ_AplicatTest.cpp
    tests/GravaLogTest.cpp
    tests/ConfigFileServicosTest.cpp
  LIBS tarvex_common_apl
)
if(TARGET tarvex_common_apl_tests)
  tarvex_stamp_version(tarvex_common_apl_tests)
endif()
if(TARGET tarvex_common_apl_tests)
  target_compile_definitions(tarvex_common_apl_tests PRIVATE TARVEX_VERSAO_PROJETO="${PROJECT_VERSION}")
endif()
