kvt_add_fuzzer(gui_definition_fuzzer ${CMAKE_CURRENT_LIST_DIR}/gui_definition_fuzzer.cpp LIBS kvt_gui)
