kvt_add_benchmark(app_many_pages ${CMAKE_CURRENT_LIST_DIR}/appManyPagesStartup.cpp LIBS kvt_app Qt6::Test)
