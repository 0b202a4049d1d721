# The moderator's windows: question box, client rows and list, notice, and
# the main window's handling of the moderator service.
set(_moderator_libs lumivex_startup lumivex_ui_main lumivex_ui_windows lumivex_legacy lumivex_core lumivex_platform)
lumivex_add_qtest(tst_moderator_widgets SOURCES moderator/tst_moderator_widgets.cpp LIBS ${_moderator_libs}
                  RESOURCES XVFB)
lumivex_add_qtest(tst_moderator_screens SOURCES moderator/tst_moderator_screens.cpp LIBS ${_moderator_libs}
                  RESOURCES XVFB)
# The whole window starts discovery, which broadcasts: only inside test namespaces.
lumivex_add_qtest(tst_window_moderator SOURCES moderator/tst_window_moderator.cpp LIBS ${_moderator_libs}
                  RESOURCES XVFB NETNS TIMEOUT 240)
# End to end against the fake receiver's moderator service, in namespaces.
lumivex_add_qtest(tst_moderator_e2e SOURCES moderator/tst_moderator_e2e.cpp LIBS ${_moderator_libs}
                  RESOURCES XVFB PULSE NETNS TIMEOUT 420)
add_dependencies(tst_moderator_e2e fake-receiver)
target_compile_definitions(tst_moderator_e2e PRIVATE FAKE_RECEIVER_PATH="$<TARGET_FILE:fake-receiver>")
