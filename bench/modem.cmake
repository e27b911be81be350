if(TARGET benchmark::benchmark)
  kvt_add_benchmark(modem_answer_parsing ${CMAKE_CURRENT_LIST_DIR}/modemAnswerParsing.cpp
    LIBS kvt_modem benchmark::benchmark)
endif()
