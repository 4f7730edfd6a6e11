# INI profile files and what is read through them: the registry (from a
# registry export file) and the directory service's user objects.
tarvex_library(tarvex_ini_registro
  SOURCES
    PerfilIni.cpp
    Registro.cpp
    Diretorio.cpp
  PUBLIC_LIBS tarvex_system
)

tarvex_test(tarvex_ini_registro_tests
  SOURCES
    tests/PerfilIniTest.cpp
    tests/RegistroTest.cpp
    tests/DiretorioTest.cpp
  LIBS tarvex_ini_registro
)
