# The download window (Qt and console), the update decision and the file
# fetch. The decision and the fetch reach the window through
# ui::DownloadWindow only; the Qt window lives in the same library because
# the updater chooses between it and the console stand-in when it runs.
find_package(Qt6 REQUIRED COMPONENTS Widgets Test)

tarvex_library(tarvex_updater_download
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ui/TransferenciaDownload.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ui/DownloadConsole.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DownloadFRM.cpp
    ${CMAKE_CURRENT_LIST_DIR}/AtualizadorFuncs.cpp
  PUBLIC_LIBS tarvex_net tarvex_update_client tarvex_common tarvex_common_apl Qt6::Widgets
)

tarvex_test(tarvex_updater_download_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/TransferenciaDownloadTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/AtualizadorFuncsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/BuscaArquivosTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/DownloadFRMTest.cpp
  LIBS tarvex_updater_download tarvex_net_servers Qt6::Test
)
if(TARGET tarvex_updater_download_tests)
  # The version test reads the test program's own version note.
  tarvex_stamp_version(tarvex_updater_download_tests)
endif()
