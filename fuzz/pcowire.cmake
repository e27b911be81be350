kvt_add_fuzzer(queue_message_parse ${CMAKE_CURRENT_LIST_DIR}/queue_message_parse.cpp LIBS kvt_pcowire)
kvt_add_fuzzer(binary_trace_parse ${CMAKE_CURRENT_LIST_DIR}/binary_trace_parse.cpp LIBS kvt_pcowire)
kvt_add_fuzzer(text_trace_record_parse ${CMAKE_CURRENT_LIST_DIR}/text_trace_record_parse.cpp LIBS kvt_pcowire)
kvt_add_fuzzer(config_file_fuzzer ${CMAKE_CURRENT_LIST_DIR}/config_file_fuzzer.cpp LIBS kvt_pcowire)
