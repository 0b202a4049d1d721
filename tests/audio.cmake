# Sound: AAC-ELD encoder, capture over PulseAudio, RTP sender.
lumivex_add_qtest(tst_aac_encoder SOURCES audio/tst_aac_encoder.cpp
  LIBS fake_receiver_session lumivex_aac lumivex_core lumivex_platform)
lumivex_add_qtest(tst_audio_cast SOURCES audio/tst_audio_cast.cpp
  LIBS fake_receiver_session lumivex_audio lumivex_aac lumivex_pulse lumivex_core lumivex_platform
  PULSE TIMEOUT 240)
lumivex_add_qtest(tst_audio_no_server SOURCES audio/tst_audio_no_server.cpp
  LIBS fake_receiver_session lumivex_audio lumivex_aac lumivex_pulse lumivex_core lumivex_platform)

# Benchmark of capture-to-send delay and datagram rate; run by hand (see the
# file's head), not part of the test run.
add_executable(bench_audio_latency audio/bench_audio_latency.cpp)
target_include_directories(bench_audio_latency PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(bench_audio_latency PRIVATE -Wl,--start-group fake_receiver_session lumivex_audio lumivex_aac
  lumivex_pulse lumivex_core lumivex_platform -Wl,--end-group)
