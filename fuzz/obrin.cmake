kvt_add_fuzzer(obrin_request ${CMAKE_CURRENT_LIST_DIR}/obrin_request.cpp LIBS kvt_obrin)
kvt_add_fuzzer(obrin_table ${CMAKE_CURRENT_LIST_DIR}/obrin_table.cpp LIBS kvt_obrin)
kvt_add_fuzzer(obrin_options ${CMAKE_CURRENT_LIST_DIR}/obrin_options.cpp LIBS kvt_obrin)
