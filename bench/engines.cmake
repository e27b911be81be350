if(TARGET benchmark::benchmark)
  kvt_add_benchmark(em_answer_decoding ${CMAKE_CURRENT_LIST_DIR}/emAnswerDecoding.cpp
    LIBS kvt_engines benchmark::benchmark)
endif()
if(TARGET benchmark::benchmark)
  kvt_add_benchmark(pco_trace_delivery ${CMAKE_CURRENT_LIST_DIR}/pcoTraceDelivery.cpp
    LIBS kvt_engines benchmark::benchmark)
endif()
