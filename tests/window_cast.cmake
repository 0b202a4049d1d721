# The whole cast from the main window, against the fake-receiver program in
# the test namespaces, with a private X server and sound server.
lumivex_add_qtest(tst_cast_e2e SOURCES cast/tst_cast_e2e.cpp
  LIBS lumivex_startup lumivex_ui_main lumivex_ui_windows lumivex_legacy lumivex_core lumivex_platform
       fake_receiver_video
  RESOURCES XVFB PULSE NETNS TIMEOUT 300)
add_dependencies(tst_cast_e2e fake-receiver)
target_compile_definitions(tst_cast_e2e PRIVATE FAKE_RECEIVER_PATH="$<TARGET_FILE:fake-receiver>")
