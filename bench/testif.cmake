kvt_add_benchmark(str2ind_bench ${CMAKE_CURRENT_LIST_DIR}/str2ind_bench.cpp
  LIBS kvt_testif benchmark::benchmark)
# The real trace server through the viewer and the engine to counted item values: traces per
# second and the latency from sending to delivery.
kvt_add_benchmark(pco_trace_throughput ${CMAKE_CURRENT_LIST_DIR}/pcoTraceThroughput.cpp LIBS kvt_engines kvt_testif)
target_compile_definitions(pco_trace_throughput PRIVATE OBRIN_DIR="$<TARGET_FILE_DIR:obrin>")
add_dependencies(pco_trace_throughput obrin)
