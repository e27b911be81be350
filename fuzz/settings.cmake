kvt_add_fuzzer(settings_fuzz settings_fuzz.cpp LIBS kvt_settings)
