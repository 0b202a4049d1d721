# Video: encoder wrapper, screen grabber, capture worker, fake receiver's
# video side, the secure-desktop publisher tool and the benchmark.
set(_video_libs lumivex_video lumivex_x11 lumivex_core lumivex_platform fake_receiver_video)

lumivex_add_qtest(tst_video_encoder SOURCES video/tst_video_encoder.cpp LIBS ${_video_libs} TIMEOUT 60)
lumivex_add_qtest(tst_video_grabber SOURCES video/tst_video_grabber.cpp LIBS ${_video_libs} XVFB TIMEOUT 60)
lumivex_add_qtest(tst_video_window SOURCES video/tst_video_window.cpp LIBS ${_video_libs} TIMEOUT 60)
lumivex_add_qtest(tst_video_cast SOURCES video/tst_video_cast.cpp LIBS ${_video_libs} XVFB TIMEOUT 120)

# Stands in for the companion process that publishes secure-desktop frames.
add_executable(lumivex-uac-publisher video/uac_publisher.cpp)
target_link_libraries(lumivex-uac-publisher PRIVATE Qt5::Core)
add_dependencies(tst_video_cast lumivex-uac-publisher)

# The same screen tests on a single monitor and on two side by side.
lumivex_add_qtest(tst_video_screens SOURCES video/tst_video_screens.cpp LIBS ${_video_libs} XVFB TIMEOUT 90)
lumivex_add_qtest(tst_video_screens_two SOURCES video/tst_video_screens.cpp LIBS ${_video_libs} XVFB TIMEOUT 90)
set_property(TEST tst_video_screens_two APPEND PROPERTY ENVIRONMENT "XVFB_SCREEN=3840x1080x24")

# Benchmark: run by hand for figures (see the README). The suite runs it
# only as a smoke run of a few seconds that must start, measure and print.
pkg_check_modules(LUMIVEX_BENCH_XCB REQUIRED IMPORTED_TARGET xcb)
add_executable(video-bench video/video_bench.cpp)
target_include_directories(video-bench PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(video-bench PRIVATE -Wl,--start-group lumivex_video lumivex_x11 lumivex_core lumivex_platform
  fake_receiver_video -Wl,--end-group Qt5::Widgets PkgConfig::LUMIVEX_BENCH_XCB)
# Delay and loss of the benchmark's Wi-Fi-like link (kernels without netem).
pkg_check_modules(LUMIVEX_NFQUEUE IMPORTED_TARGET libnetfilter_queue)
if(LUMIVEX_NFQUEUE_FOUND)
  add_executable(video-link-shaper video/link_shaper.cpp)
  target_link_libraries(video-link-shaper PRIVATE PkgConfig::LUMIVEX_NFQUEUE)
  add_dependencies(video-bench video-link-shaper)
endif()
add_test(NAME video_bench_smoke COMMAND ${LUMIVEX_HARNESS}/with-env.sh ${LUMIVEX_HARNESS}/with-netns.sh
  ${LUMIVEX_HARNESS}/with-xvfb.sh $<TARGET_FILE:video-bench> --quick)
set_tests_properties(video_bench_smoke PROPERTIES TIMEOUT 120)
