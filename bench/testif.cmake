kvt_add_benchmark(str2ind_bench ${CMAKE_CURRENT_LIST_DIR}/str2ind_bench.cpp
  LIBS kvt_testif benchmark::benchmark)
