# INI profile files and the registry, read from a registry export file.
tarvex_library(tarvex_ini_registro
  SOURCES
    PerfilIni.cpp
    Registro.cpp
  PUBLIC_LIBS tarvex_system
)

tarvex_test(tarvex_ini_registro_tests
  SOURCES
    tests/PerfilIniTest.cpp
    tests/RegistroTest.cpp
  LIBS tarvex_ini_registro
)
