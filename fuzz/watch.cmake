kvt_add_fuzzer(cell_watch_cycles ${CMAKE_CURRENT_LIST_DIR}/cell_watch_cycles.cpp LIBS kvt_watch)
