kvt_add_benchmark(gui_load_bench ${CMAKE_CURRENT_LIST_DIR}/gui_load_bench.cpp LIBS kvt_gui)
kvt_add_benchmark(gui_update_bench ${CMAKE_CURRENT_LIST_DIR}/gui_update_bench.cpp LIBS kvt_gui)
