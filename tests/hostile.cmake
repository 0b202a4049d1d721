# The program against receivers that misbehave on purpose: floods, cut
# answers, lying names. Each fault is injected by the fake receiver.
lumivex_add_qtest(tst_hostile_window SOURCES hostile/tst_hostile_window.cpp
  LIBS lumivex_startup lumivex_ui_main lumivex_ui_windows lumivex_legacy lumivex_core lumivex_platform
  RESOURCES XVFB PULSE NETNS TIMEOUT 300)
add_dependencies(tst_hostile_window fake-receiver)
target_compile_definitions(tst_hostile_window PRIVATE FAKE_RECEIVER_PATH="$<TARGET_FILE:fake-receiver>")

lumivex_add_qtest(tst_receiver_list SOURCES hostile/tst_receiver_list.cpp LIBS lumivex_link_discovery lumivex_core)

lumivex_add_qtest(tst_bplist_check SOURCES hostile/tst_bplist_check.cpp
  LIBS lumivex_session_protocol lumivex_core PkgConfig::LVSESSION_PLIST)

# A crash with input held: needs the crash probe and an X server.
lumivex_add_qtest(tst_hostile_crash SOURCES hostile/tst_hostile_crash.cpp LIBS X11 XVFB TIMEOUT 60)
add_dependencies(tst_hostile_crash crashprobe)
