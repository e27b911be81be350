kvt_add_fuzzer(modem_standard_answers ${CMAKE_CURRENT_LIST_DIR}/modem_standard_answers.cpp LIBS kvt_modem)
kvt_add_fuzzer(modem_quectel_answer ${CMAKE_CURRENT_LIST_DIR}/modem_quectel_answer.cpp LIBS kvt_modem)
kvt_add_fuzzer(modem_simcom_answer ${CMAKE_CURRENT_LIST_DIR}/modem_simcom_answer.cpp LIBS kvt_modem)
kvt_add_fuzzer(modem_item_builder ${CMAKE_CURRENT_LIST_DIR}/modem_item_builder.cpp LIBS kvt_modem)
