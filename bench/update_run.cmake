# Update runs over a client folder that is already current (the real
# atualizador against the stand-in as a process and against prepared answers),
# one AtualizaCliente call of the stand-in, and the peak memory of a run over a
# large file, each beside md5sum over the same files.
if(TARGET tarvex_updater_app AND TARGET tarvex_appserver_core)
  add_executable(tarvex_bench_update_run update_run_bench.cpp)
  target_link_libraries(tarvex_bench_update_run PRIVATE tarvex_update_client tarvex_remoting tarvex_common tarvex_system
                        benchmark::benchmark tarvex_warnings)
  target_compile_definitions(tarvex_bench_update_run PRIVATE TARVEX_ATUALIZADOR="$<TARGET_FILE:atualizador>"
                             TARVEX_APPSERVER="$<TARGET_FILE:tarvex-appserver>")
  add_dependencies(tarvex_bench_update_run atualizador tarvex-appserver)
endif()

# Decoding of the update service's answer with the whole interface registered
# beside the update service's classes only.
if(TARGET tarvex_services)
  add_executable(tarvex_bench_decode decode_bench.cpp)
  target_link_libraries(tarvex_bench_decode PRIVATE tarvex_services benchmark::benchmark tarvex_warnings)
endif()
