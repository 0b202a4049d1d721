# Sound: AAC-ELD encoder, capture over PulseAudio, RTP sender.
lumivex_add_qtest(tst_aac_encoder SOURCES audio/tst_aac_encoder.cpp
  LIBS fake_receiver_session lumivex_aac lumivex_core lumivex_platform)
lumivex_add_qtest(tst_audio_cast SOURCES audio/tst_audio_cast.cpp
  LIBS fake_receiver_session lumivex_audio lumivex_aac lumivex_pulse lumivex_core lumivex_platform
  PULSE TIMEOUT 240)
lumivex_add_qtest(tst_audio_no_server SOURCES audio/tst_audio_no_server.cpp
  LIBS fake_receiver_session lumivex_audio lumivex_aac lumivex_pulse lumivex_core lumivex_platform)

# Benchmark of the sound path: run by hand for figures (see the README). The
# suite runs it only as a short smoke run that must start, measure and print.
pkg_check_modules(LVAUDIO_BENCH_SIMPLE REQUIRED IMPORTED_TARGET libpulse-simple)
add_executable(bench_audio_latency audio/bench_audio_latency.cpp)
target_include_directories(bench_audio_latency PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(bench_audio_latency PRIVATE -Wl,--start-group fake_receiver_session lumivex_audio lumivex_aac
  lumivex_pulse lumivex_core lumivex_platform -Wl,--end-group PkgConfig::LVAUDIO_BENCH_SIMPLE)
add_test(NAME bench_audio_latency_smoke COMMAND ${LUMIVEX_HARNESS}/with-env.sh ${LUMIVEX_NET}
  ${LUMIVEX_HARNESS}/with-pulse.sh
  env QT_QPA_PLATFORM=offscreen $<TARGET_FILE:bench_audio_latency> --quick)
set_tests_properties(bench_audio_latency_smoke PROPERTIES TIMEOUT 120)
