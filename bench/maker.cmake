# Round trips of 512-byte messages between two processes: the queue library side by side with
# a bare shared-memory ping-pong and a Unix socket ping-pong, in one run.
kvt_add_benchmark(queue_round_trip queueRoundTrip.cpp LIBS tavra kvt_pcowire benchmark::benchmark)
