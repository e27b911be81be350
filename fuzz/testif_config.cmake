kvt_add_fuzzer(str2ind_fuzzer ${CMAKE_CURRENT_LIST_DIR}/str2ind_fuzzer.cpp LIBS kvt_testif)
kvt_add_fuzzer(config_file_fuzzer ${CMAKE_CURRENT_LIST_DIR}/config_file_fuzzer.cpp LIBS kvt_testif)
