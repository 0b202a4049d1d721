# The older window's pieces: dialogs, widgets, checks and peers.
set(_legacy_libs lumivex_legacy lumivex_startup lumivex_ui_main lumivex_ui_windows lumivex_link_discovery
    lumivex_link_commands lumivex_pulse lumivex_core lumivex_platform Qt5::Network Qt5::Concurrent)
lumivex_add_qtest(tst_legacy_dialogs SOURCES legacy/tst_legacy_dialogs.cpp LIBS ${_legacy_libs} RESOURCES XVFB
                  TIMEOUT 120)
lumivex_add_qtest(tst_legacy_virtualaudio SOURCES legacy/tst_legacy_virtualaudio.cpp LIBS ${_legacy_libs} PULSE
                  TIMEOUT 60)
lumivex_add_qtest(tst_legacy_cursor SOURCES legacy/tst_legacy_cursor.cpp LIBS ${_legacy_libs} lumivex_x11 XVFB
                  TIMEOUT 60)
lumivex_add_qtest(tst_legacy_grab SOURCES legacy/tst_legacy_grab.cpp LIBS ${_legacy_libs} lumivex_x11 XVFB TIMEOUT 60)
lumivex_add_qtest(tst_legacy_pincode SOURCES legacy/tst_legacy_pincode.cpp LIBS ${_legacy_libs} TIMEOUT 90)
lumivex_add_qtest(tst_legacy_acquire SOURCES legacy/tst_legacy_acquire.cpp LIBS ${_legacy_libs} lumivex_host
                  lumivex_platform_host Qt5::DBus RESOURCES XVFB TIMEOUT 120)
lumivex_add_qtest(tst_legacy_table SOURCES legacy/tst_legacy_table.cpp LIBS ${_legacy_libs} RESOURCES XVFB TIMEOUT 60)
lumivex_add_qtest(tst_legacy_fileopen SOURCES legacy/tst_legacy_fileopen.cpp LIBS ${_legacy_libs} TIMEOUT 90)
lumivex_add_qtest(tst_legacy_commands SOURCES legacy/tst_legacy_commands.cpp LIBS ${_legacy_libs} TIMEOUT 90)
# The older main window starts discovery, which broadcasts: only inside the
# test namespaces.
lumivex_add_qtest(tst_legacy_window SOURCES legacy/tst_legacy_window.cpp
  LIBS lumivex_legacy_window ${_legacy_libs} lumivex_session Qt5::DBus RESOURCES XVFB PULSE NETNS TIMEOUT 240)
add_dependencies(tst_legacy_window fake-receiver)
target_compile_definitions(tst_legacy_window PRIVATE FAKE_RECEIVER_PATH="$<TARGET_FILE:fake-receiver>")
lumivex_add_qtest(tst_legacy_sibling SOURCES legacy/tst_legacy_sibling.cpp LIBS ${_legacy_libs} lumivex_host
                  lumivex_platform_host Qt5::DBus TIMEOUT 60)
# The file server alone, built with AddressSanitizer whatever the build type:
# its workers run on small stacks, and a download must fit on them.
lumivex_add_qtest(tst_fileserver_limits SOURCES legacy/tst_fileserver_limits.cpp ${CMAKE_SOURCE_DIR}/legacy/webserver.cpp
                  LIBS ${LUMIVEX_CIVETWEB} Qt5::Core TIMEOUT 120)
target_compile_options(tst_fileserver_limits PRIVATE -fsanitize=address -fno-omit-frame-pointer)
target_link_options(tst_fileserver_limits PRIVATE -fsanitize=address)
set_property(TEST tst_fileserver_limits APPEND PROPERTY ENVIRONMENT
             "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:detect_stack_use_after_return=1")
