kvt_add_fuzzer(profile_file_fuzzer ${CMAKE_CURRENT_LIST_DIR}/profile_file_fuzzer.cpp LIBS kvt_platform)
