kvt_add_fuzzer(str2ind_fuzzer ${CMAKE_CURRENT_LIST_DIR}/str2ind_fuzzer.cpp LIBS kvt_testif)
