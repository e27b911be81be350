kvt_add_benchmark(cell_watch ${CMAKE_CURRENT_LIST_DIR}/cellWatch.cpp LIBS kvt_watch benchmark::benchmark)
kvt_add_benchmark(watch_display_rate ${CMAKE_CURRENT_LIST_DIR}/watchDisplayRate.cpp LIBS kvt_app Qt6::Test)
