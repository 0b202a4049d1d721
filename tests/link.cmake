# Receiver link: discovery, text commands, state listener, reverse control.
set(_link_libs lumivex_link_discovery lumivex_link_commands lumivex_link_reverse lumivex_core lumivex_platform
    Qt5::Network Qt5::Concurrent)
set(_link_fake fake_receiver_discovery fake_receiver_command fake_receiver_state fake_receiver_reverse)

lumivex_add_qtest(tst_link_discovery_rules SOURCES link/tst_discovery_rules.cpp LIBS ${_link_libs})

# Broadcasts: only inside the namespaces the harness makes for the run.
lumivex_add_qtest(tst_link_discovery SOURCES link/tst_discovery.cpp LIBS ${_link_libs} NETNS TIMEOUT 90)
add_dependencies(tst_link_discovery fake-receiver)
target_compile_definitions(tst_link_discovery PRIVATE FAKE_RECEIVER_PATH="$<TARGET_FILE:fake-receiver>")

lumivex_add_qtest(tst_link_commands SOURCES link/tst_commands.cpp LIBS ${_link_libs} ${_link_fake} TIMEOUT 120)
lumivex_add_qtest(tst_link_state SOURCES link/tst_state.cpp LIBS ${_link_libs} ${_link_fake})
lumivex_add_qtest(tst_link_reverse SOURCES link/tst_reverse.cpp LIBS ${_link_libs} ${_link_fake})
lumivex_add_qtest(tst_link_reverse_x11 SOURCES link/tst_reverse_x11.cpp sources/pointer_state.cpp LIBS ${_link_libs} ${_link_fake} Qt5::Widgets XVFB)
# Touch on a screen of two monitors.
lumivex_add_qtest(tst_link_reverse_touch SOURCES link/tst_reverse_touch.cpp sources/pointer_state.cpp LIBS ${_link_libs} ${_link_fake} Qt5::Widgets XVFB)
set_tests_properties(tst_link_reverse_touch PROPERTIES ENVIRONMENT
  "LUMIVEX_BINARY_DIR=${CMAKE_BINARY_DIR};LUMIVEX_SOURCE_DIR=${CMAKE_SOURCE_DIR};XVFB_SCREEN=3840x1080x24")
lumivex_add_qtest(tst_link_fake_receiver SOURCES link/tst_fake_receiver.cpp LIBS ${_link_libs} NETNS)
add_dependencies(tst_link_fake_receiver fake-receiver)
target_compile_definitions(tst_link_fake_receiver PRIVATE FAKE_RECEIVER_PATH="$<TARGET_FILE:fake-receiver>")
# Loopback listeners on fixed ports: each run in a namespace of its own, so
# that runs in parallel (other build trees too) never meet.
lumivex_add_qtest(tst_link_pincheck SOURCES link/tst_pincheck.cpp LIBS ${_link_libs} ${_link_fake} NETNS)
lumivex_add_qtest(tst_link_messenger SOURCES link/tst_messenger.cpp
  LIBS lumivex_link_moderator ${_link_libs} fake_receiver_moderator NETNS TIMEOUT 120)
lumivex_add_qtest(tst_link_moderator_line_client SOURCES link/tst_moderator_line_client.cpp
  LIBS lumivex_link_moderator ${_link_libs} fake_receiver_moderator NETNS)
