# The program against receivers that misbehave on purpose: floods, cut
# answers, lying names. Each fault is injected by the fake receiver. Windows
# are pinged over X (_NET_WM_PING) from a thread of the test's own.
pkg_check_modules(LV_HOSTILE_XCB REQUIRED IMPORTED_TARGET xcb)
lumivex_add_qtest(tst_hostile_window SOURCES hostile/tst_hostile_window.cpp
  LIBS lumivex_startup lumivex_ui_main lumivex_ui_windows lumivex_legacy lumivex_core lumivex_platform
  PkgConfig::LV_HOSTILE_XCB RESOURCES XVFB PULSE NETNS TIMEOUT 300)
add_dependencies(tst_hostile_window fake-receiver)
target_compile_definitions(tst_hostile_window PRIVATE FAKE_RECEIVER_PATH="$<TARGET_FILE:fake-receiver>")

lumivex_add_qtest(tst_receiver_list SOURCES hostile/tst_receiver_list.cpp LIBS lumivex_link_discovery lumivex_core)

lumivex_add_qtest(tst_bplist_check SOURCES hostile/tst_bplist_check.cpp
  LIBS lumivex_session_protocol lumivex_core PkgConfig::LVSESSION_PLIST)

# A crash with input held: needs the crash probe and an X server.
lumivex_add_qtest(tst_hostile_crash SOURCES hostile/tst_hostile_crash.cpp LIBS X11 XVFB TIMEOUT 60)
add_dependencies(tst_hostile_crash crashprobe)

# Preview pictures a receiver should not send, and a slow decode; the window
# is pinged over X from a thread of the test's own.
lumivex_add_qtest(tst_hostile_preview SOURCES hostile/tst_hostile_preview.cpp
  LIBS lumivex_ui_windows lumivex_ui_main lumivex_link_preview lumivex_core lumivex_platform fake_receiver_preview
  PkgConfig::LV_HOSTILE_XCB RESOURCES XVFB NETNS TIMEOUT 240)
add_dependencies(tst_hostile_preview fake-receiver)
target_compile_definitions(tst_hostile_preview PRIVATE FAKE_RECEIVER_PATH="$<TARGET_FILE:fake-receiver>")

# Notices while the window is out of sight, on a private session bus with a
# stand-in notification service.
lumivex_add_qtest(tst_cast_notices SOURCES hostile/tst_cast_notices.cpp hostile/private_bus.h
  LIBS lumivex_startup lumivex_ui_main lumivex_ui_windows lumivex_legacy lumivex_core lumivex_platform Qt5::DBus
  RESOURCES XVFB PULSE NETNS TIMEOUT 180)
add_dependencies(tst_cast_notices fake-receiver)
target_compile_definitions(tst_cast_notices PRIVATE FAKE_RECEIVER_PATH="$<TARGET_FILE:fake-receiver>")
