# The PIN page and the moderator link from the main window, against the
# fake-receiver program in the test namespaces.
lumivex_add_qtest(tst_window_pin_moderator SOURCES window/tst_window_pin_moderator.cpp
  LIBS lumivex_startup lumivex_ui_main lumivex_ui_windows lumivex_legacy lumivex_core lumivex_platform
  RESOURCES XVFB NETNS TIMEOUT 240)
add_dependencies(tst_window_pin_moderator fake-receiver)
target_compile_definitions(tst_window_pin_moderator PRIVATE FAKE_RECEIVER_PATH="$<TARGET_FILE:fake-receiver>")
