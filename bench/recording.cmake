kvt_add_benchmark(recording_throughput recordingThroughput.cpp LIBS kvt_kvtexport)
set_target_properties(recording_throughput PROPERTIES AUTOMOC OFF)
kvt_add_benchmark(recording_display_rate recordingDisplayRate.cpp LIBS kvt_app Qt6::Test)
kvt_add_benchmark(replay_rate replayRate.cpp LIBS kvt_app Qt6::Test)
