kvt_add_benchmark(position_source_cpu ${CMAKE_CURRENT_LIST_DIR}/positionSourceCpu.cpp LIBS kvt_position)
