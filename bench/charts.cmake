kvt_add_benchmark(charts_cpu ${CMAKE_CURRENT_LIST_DIR}/chartsCpu.cpp LIBS kvt_charts)
