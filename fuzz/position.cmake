kvt_add_fuzzer(gpsd_report_reader ${CMAKE_CURRENT_LIST_DIR}/gpsd_report_reader.cpp LIBS kvt_position)
