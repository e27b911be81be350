kvt_add_benchmark(tracelog_add ${CMAKE_CURRENT_LIST_DIR}/tracelogAdd.cpp LIBS kvt_tracelog benchmark::benchmark)
