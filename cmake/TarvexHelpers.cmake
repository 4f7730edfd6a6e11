# Shared build settings of the kit's targets.

add_library(tarvex_warnings INTERFACE)
target_compile_options(tarvex_warnings INTERFACE -Wall -Wextra)

if(TARVEX_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# tarvex_cabecalhos(<variable> [<folder>])
# The include folder of one source folder (the current one by default): the
# headers directly in it linked under build/include/<folder id>/<folder path>,
# so that "platform/system/core/Texto.h" is found there and nothing of any
# other folder is, not even of a folder beside or inside it. Every library has
# a folder of its own, so a target sees the headers of the libraries it links
# and an include of anything else fails to compile.
function(tarvex_cabecalhos saida)
  if(ARGC GREATER 1)
    get_filename_component(fonte ${ARGV1} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  else()
    set(fonte ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  file(RELATIVE_PATH pasta ${PROJECT_SOURCE_DIR} ${fonte})
  string(MAKE_C_IDENTIFIER "${pasta}" id)
  set(raiz ${PROJECT_BINARY_DIR}/include/${id})
  get_property(feito GLOBAL PROPERTY TARVEX_CABECALHOS_${id})
  if(NOT feito)
    # Made anew at every configuration, so that a header removed or renamed
    # leaves no link behind.
    file(REMOVE_RECURSE ${raiz})
    file(MAKE_DIRECTORY ${raiz}/${pasta})
    file(GLOB cabecalhos CONFIGURE_DEPENDS ${fonte}/*.h)
    foreach(c IN LISTS cabecalhos)
      get_filename_component(nome ${c} NAME)
      file(CREATE_LINK ${c} ${raiz}/${pasta}/${nome} SYMBOLIC)
    endforeach()
    set_property(GLOBAL PROPERTY TARVEX_CABECALHOS_${id} TRUE)
  endif()
  set(${saida} ${raiz} PARENT_SCOPE)
endfunction()

# tarvex_library(<name> SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...] [INCLUDES ...])
# A static library of the current folder, whose headers are included by
# folder ("common/config/MD5.h"); it shows the headers of its folder (and
# INCLUDES, for generated ones) to whoever links it.
function(tarvex_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS;INCLUDES" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  tarvex_cabecalhos(raiz)
  target_include_directories(${name} PUBLIC ${raiz} ${ARG_INCLUDES})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE tarvex_warnings ${ARG_PRIVATE_LIBS})
endfunction()

# tarvex_test_support(<name> [LIBS ...])
# The headers of the current folder's tests/ folder ("platform/system/tests/
# PastaTemporaria.h") as a library of their own, for the test programs and
# benchmarks that link it; no production library shows them.
function(tarvex_test_support name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  add_library(${name} INTERFACE)
  tarvex_cabecalhos(raiz tests)
  target_include_directories(${name} INTERFACE ${raiz})
  target_link_libraries(${name} INTERFACE ${ARG_LIBS})
endfunction()

# tarvex_test(<name> SOURCES ... LIBS ... [LABELS ...] [VERSION] [DEPENDS <targets>...])
# One GoogleTest executable; every test case becomes a CTest test. VERSION
# stamps the project's version into it and tells the tests that version, for
# the tests that read a program's own version note; DEPENDS names the
# programs the tests run, built before them.
function(tarvex_test name)
  if(NOT TARVEX_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "VERSION" "" "SOURCES;LIBS;LABELS;DEPENDS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest_main GTest::gmock tarvex_warnings)
  target_compile_definitions(${name} PRIVATE
    TARVEX_SOURCE_DIR="${PROJECT_SOURCE_DIR}" TARVEX_BINARY_DIR="${PROJECT_BINARY_DIR}")
  if(ARG_VERSION)
    tarvex_stamp_version(${name})
    target_compile_definitions(${name} PRIVATE TARVEX_VERSAO_PROJETO="${PROJECT_VERSION}")
  endif()
  if(ARG_DEPENDS)
    add_dependencies(${name} ${ARG_DEPENDS})
  endif()
  set(props ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  if(ARG_LABELS)
    list(APPEND props LABELS "${ARG_LABELS}")
  endif()
  # A parameterised case is named by its test's name generator alone: the
  # value printed after it would put blanks and "#" into the CTest name.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST NO_PRETTY_VALUES PROPERTIES ${props})
endfunction()

# tarvex_fuzz(<name> <fuzz source> SOURCES ... LIBS ...)
# A libFuzzer target (clang, -DTARVEX_FUZZ=ON). The code under test (SOURCES)
# is compiled into it again with the fuzzer's coverage, so that the libraries
# the programs link stay plain; LIBS are linked as they are, for the headers
# the code includes and what it calls beyond SOURCES (the linker takes from a
# library only what the compiled SOURCES leave undefined).
function(tarvex_fuzz name fuzz)
  if(NOT TARVEX_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${fuzz} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} tarvex_warnings)
endfunction()

# tarvex_stamp_version(<target>)
# Puts the project's four-number version into the executable as an ELF note
# (name "Tarvex", type 1, two 32-bit words: major << 16 | minor and
# patch << 16 | tweak), which the file-version reader of platform/system reads
# the way it reads a Windows file's fixed file version.
function(tarvex_stamp_version target)
  foreach(part MAJOR MINOR PATCH TWEAK)
    set(n "${PROJECT_VERSION_${part}}")
    if(n STREQUAL "")
      set(n 0)
    endif()
    set(v_${part} ${n})
  endforeach()
  math(EXPR alta "(${v_MAJOR} << 16) | ${v_MINOR}" OUTPUT_FORMAT HEXADECIMAL)
  math(EXPR baixa "(${v_PATCH} << 16) | ${v_TWEAK}" OUTPUT_FORMAT HEXADECIMAL)
  set(arquivo ${PROJECT_BINARY_DIR}/generated/tarvex_versao_nota.c)
  file(CONFIGURE OUTPUT ${arquivo} CONTENT
"/* Generated by tarvex_stamp_version from the project's version ${PROJECT_VERSION} - do not edit. */
__asm__(\".pushsection .note.tarvex.versao,\\\"a\\\",%note\\n\"
        \".balign 4\\n\"
        \".long 7\\n\"             /* name size: Tarvex and its zero */
        \".long 8\\n\"             /* description size */
        \".long 1\\n\"             /* type */
        \".asciz \\\"Tarvex\\\"\\n\"
        \".balign 4\\n\"
        \".long @alta@\\n\"
        \".long @baixa@\\n\"
        \".popsection\\n\");
" @ONLY)
  target_sources(${target} PRIVATE ${arquivo})
endfunction()

# tarvex_sem_qt(<target>)
# The updater's core, its console front end and what links them alone must
# build and run where Qt is not installed. Two checks hold that:
# - when the project is configured, every item the target links, directly or
#   through the libraries it links, is read: one that names Qt in any form
#   (an imported target, a library file, a linker flag, or inside a generator
#   expression, which is not evaluated here) fails the configuration;
# - an executable is checked again once linked, on what it really loads: the
#   libraries its file needs, and theirs in turn. It is linked with
#   --no-as-needed, so that a Qt library on its link line is needed even if
#   nothing calls it, and the build fails if any needed library is Qt's.
set(TARVEX_SEM_QT_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/SemQt.cmake)
# A name of Qt's at the start of a link item or after a separator: Qt6::Core,
# Qt5Widgets, libQt6Widgets.so.6, -lQt6Widgets.
set(TARVEX_QT_NOME "(lib|-l)?Qt[0-9]*(::|[A-Z])")

function(tarvex_sem_qt alvo)
  # A deferred call reads its arguments when it runs: the name goes in literally.
  cmake_language(EVAL CODE
    "cmake_language(DEFER DIRECTORY [[${PROJECT_SOURCE_DIR}]] CALL tarvex_verifica_sem_qt [[${alvo}]])")
  get_target_property(tipo ${alvo} TYPE)
  if(tipo STREQUAL "EXECUTABLE")
    target_link_options(${alvo} PRIVATE LINKER:--no-as-needed)
    add_custom_command(TARGET ${alvo} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -DPROGRAMA=$<TARGET_FILE:${alvo}> -P ${TARVEX_SEM_QT_SCRIPT}
      VERBATIM)
  endif()
endfunction()

function(tarvex_verifica_sem_qt alvo)
  set(pendentes ${alvo})
  set(vistos "")
  while(pendentes)
    list(POP_FRONT pendentes atual)
    if(atual IN_LIST vistos)
      continue()
    endif()
    list(APPEND vistos ${atual})
    if(atual MATCHES "^${TARVEX_QT_NOME}" OR atual MATCHES "[^A-Za-z0-9_]${TARVEX_QT_NOME}")
      message(FATAL_ERROR "${alvo} must not link Qt, but links ${atual} (through ${vistos})")
    endif()
    # A generator expression cannot be evaluated yet: the targets it may name
    # are followed, whatever its condition.
    if(atual MATCHES "^\\$<")
      string(REGEX MATCHALL "[A-Za-z0-9_.+-]+(::[A-Za-z0-9_.+-]+)*" nomes "${atual}")
      foreach(nome IN LISTS nomes)
        if(TARGET ${nome})
          list(APPEND pendentes ${nome})
        endif()
      endforeach()
      continue()
    endif()
    if(NOT TARGET ${atual})
      continue()
    endif()
    get_target_property(tipo ${atual} TYPE)
    set(props INTERFACE_LINK_LIBRARIES)
    if(NOT tipo STREQUAL "INTERFACE_LIBRARY")
      list(APPEND props LINK_LIBRARIES)
    endif()
    foreach(prop IN LISTS props)
      get_target_property(libs ${atual} ${prop})
      if(libs)
        list(APPEND pendentes ${libs})
      endif()
    endforeach()
  endwhile()
endfunction()
