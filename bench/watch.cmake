kvt_add_benchmark(cell_watch ${CMAKE_CURRENT_LIST_DIR}/cellWatch.cpp LIBS kvt_watch benchmark::benchmark)
