# Screen sources: application windows, the chooser, duplication, the virtual
# monitor and input mapping.
pkg_check_modules(LV_TEST_XCB REQUIRED IMPORTED_TARGET xcb xcb-ewmh xcb-icccm xcb-randr xcb-xtest)
add_executable(lumivex-scene-windows sources/scene_windows.cpp)
target_link_libraries(lumivex-scene-windows PRIVATE PkgConfig::LV_TEST_XCB)

lumivex_add_qtest(tst_sources_windows SOURCES sources/tst_sources_windows.cpp
  LIBS lumivex_video lumivex_x11 lumivex_core fake_receiver_video PkgConfig::LV_TEST_XCB
  XVFB WM TIMEOUT 120)
add_dependencies(tst_sources_windows lumivex-scene-windows)

lumivex_add_qtest(tst_sources_chooser_e2e SOURCES sources/tst_sources_chooser_e2e.cpp
  LIBS lumivex_startup lumivex_ui_main lumivex_ui_windows lumivex_legacy lumivex_core lumivex_platform
       fake_receiver_video PkgConfig::LV_TEST_XCB
  RESOURCES XVFB WM NETNS TIMEOUT 240)
add_dependencies(tst_sources_chooser_e2e fake-receiver lumivex-scene-windows)
target_compile_definitions(tst_sources_chooser_e2e PRIVATE FAKE_RECEIVER_PATH="$<TARGET_FILE:fake-receiver>")

lumivex_add_qtest(tst_sources_duplication SOURCES sources/tst_sources_duplication.cpp
  LIBS lumivex_video lumivex_x11 lumivex_core fake_receiver_video XVFB TIMEOUT 120)

# A screen that may grow to 3840 x 1080, started with one 1920-wide monitor.
lumivex_add_qtest(tst_sources_extend SOURCES sources/tst_sources_extend.cpp sources/pointer_state.cpp
  LIBS lumivex_startup lumivex_ui_main lumivex_ui_windows lumivex_legacy lumivex_core lumivex_platform
       lumivex_link_reverse fake_receiver_video fake_receiver_reverse
  RESOURCES XVFB NETNS TIMEOUT 240)
add_dependencies(tst_sources_extend fake-receiver)
target_compile_definitions(tst_sources_extend PRIVATE FAKE_RECEIVER_PATH="$<TARGET_FILE:fake-receiver>")
set_tests_properties(tst_sources_extend PROPERTIES ENVIRONMENT
  "LUMIVEX_BINARY_DIR=${CMAKE_BINARY_DIR};LUMIVEX_SOURCE_DIR=${CMAKE_SOURCE_DIR};XVFB_SCREEN=3840x1080x24")

# The same test on a 16-bit and on a 30-bit screen.
lumivex_add_qtest(tst_sources_depth SOURCES sources/tst_sources_depth.cpp
  LIBS lumivex_video lumivex_x11 lumivex_core fake_receiver_video XVFB TIMEOUT 120)
set_tests_properties(tst_sources_depth PROPERTIES ENVIRONMENT
  "LUMIVEX_BINARY_DIR=${CMAKE_BINARY_DIR};LUMIVEX_SOURCE_DIR=${CMAKE_SOURCE_DIR};XVFB_SCREEN=1920x1080x16")
add_test(NAME tst_sources_depth30 COMMAND ${LUMIVEX_HARNESS}/with-env.sh ${LUMIVEX_NET} ${LUMIVEX_HARNESS}/with-xvfb.sh
  $<TARGET_FILE:tst_sources_depth>)
set_tests_properties(tst_sources_depth30 PROPERTIES TIMEOUT 120 ENVIRONMENT
  "LUMIVEX_BINARY_DIR=${CMAKE_BINARY_DIR};LUMIVEX_SOURCE_DIR=${CMAKE_SOURCE_DIR};XVFB_SCREEN=1920x1080x30")

lumivex_add_qtest(tst_sources_chooser SOURCES sources/tst_sources_chooser.cpp
  LIBS lumivex_startup lumivex_ui_windows lumivex_ui_main lumivex_link_discovery lumivex_core PkgConfig::LV_TEST_XCB
  RESOURCES XVFB TIMEOUT 120)
add_dependencies(tst_sources_chooser lumivex-scene-windows)

# The same on a display with CRTCs to spare: Xorg's dummy driver.
lumivex_add_qtest(tst_sources_extend_crtc SOURCES sources/tst_sources_extend_crtc.cpp sources/pointer_state.cpp
  LIBS lumivex_startup lumivex_ui_main lumivex_ui_windows lumivex_legacy lumivex_core lumivex_platform
       lumivex_clean_exit lumivex_platform_input fake_receiver_video
  RESOURCES XORG NETNS TIMEOUT 300)
add_dependencies(tst_sources_extend_crtc fake-receiver)
target_compile_definitions(tst_sources_extend_crtc PRIVATE FAKE_RECEIVER_PATH="$<TARGET_FILE:fake-receiver>")
