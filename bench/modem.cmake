if(TARGET benchmark::benchmark)
  kvt_add_benchmark(modem_answer_parsing ${CMAKE_CURRENT_LIST_DIR}/modemAnswerParsing.cpp
    LIBS kvt_modem benchmark::benchmark)
endif()
kvt_add_benchmark(app_modem_cpu ${CMAKE_CURRENT_LIST_DIR}/appModemCpu.cpp LIBS Qt6::Core)
add_dependencies(app_modem_cpu KVT kvt-handset-sim)
target_compile_definitions(app_modem_cpu PRIVATE KVT_PROGRAM="$<TARGET_FILE:KVT>"
                                                 HANDSET_SIM_PROGRAM="$<TARGET_FILE:kvt-handset-sim>")
kvt_add_benchmark(modem_poll_cycle ${CMAKE_CURRENT_LIST_DIR}/modemPollCycle.cpp LIBS kvt_modem)
add_dependencies(modem_poll_cycle kvt-handset-sim)
target_compile_definitions(modem_poll_cycle PRIVATE HANDSET_SIM_PROGRAM="$<TARGET_FILE:kvt-handset-sim>")
