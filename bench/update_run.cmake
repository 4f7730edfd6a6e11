# An update run over a client folder that is already current (the real
# atualizador against the stand-in in process), beside md5sum over the same files.
if(TARGET tarvex_updater_app AND TARGET tarvex_appserver_core)
  add_executable(tarvex_bench_update_run update_run_bench.cpp)
  target_link_libraries(tarvex_bench_update_run PRIVATE tarvex_appserver_core tarvex_common tarvex_system
                        benchmark::benchmark tarvex_warnings)
  target_compile_definitions(tarvex_bench_update_run PRIVATE TARVEX_ATUALIZADOR="$<TARGET_FILE:atualizador>")
  add_dependencies(tarvex_bench_update_run atualizador)
endif()
