# cmake -DPROGRAMA=<executable> -P SemQt.cmake
# Fails when the executable needs a Qt library, directly or through another
# shared library: the libraries it loads are read from its file, as the
# dynamic loader finds them.
file(GET_RUNTIME_DEPENDENCIES
  EXECUTABLES ${PROGRAMA}
  RESOLVED_DEPENDENCIES_VAR encontradas
  UNRESOLVED_DEPENDENCIES_VAR ausentes)
foreach(biblioteca IN LISTS encontradas ausentes)
  get_filename_component(nome ${biblioteca} NAME)
  if(nome MATCHES "^libQt")
    message(FATAL_ERROR "${PROGRAMA} must not load Qt, but needs ${biblioteca}")
  endif()
endforeach()
