kvt_add_benchmark(app_handset_cpu ${CMAKE_CURRENT_LIST_DIR}/appHandsetCpu.cpp LIBS Qt6::Core)
add_dependencies(app_handset_cpu KVT kvt-handset-sim)
target_compile_definitions(app_handset_cpu PRIVATE KVT_PROGRAM="$<TARGET_FILE:KVT>"
                                                   HANDSET_SIM_PROGRAM="$<TARGET_FILE:kvt-handset-sim>")
