kvt_add_fuzzer(binary_trace_parse ${CMAKE_CURRENT_LIST_DIR}/binary_trace_parse.cpp LIBS kvt_testif)
kvt_add_fuzzer(text_trace_record_parse ${CMAKE_CURRENT_LIST_DIR}/text_trace_record_parse.cpp LIBS kvt_testif)
