# The receiver's preview side in the fake receiver: getScreenCap answers,
# the event log of port 8121 and the screenshot service; and the tests of
# the preview loader, the event senders and the screenshot fetch.
target_sources(fake_receiver_command PRIVATE ${CMAKE_CURRENT_LIST_DIR}/fake_receiver/event_log.cpp)
add_library(fake_receiver_preview STATIC
  ${CMAKE_CURRENT_LIST_DIR}/fake_receiver/screencap_responder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fake_receiver/screenshot_server.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fake_receiver/preview_channels.cpp)
target_include_directories(fake_receiver_preview PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(fake_receiver_preview PUBLIC fake_receiver_discovery Qt5::Network Qt5::Gui)
target_link_libraries(fake-receiver PRIVATE fake_receiver_preview)

# Each runs in a network namespace of its own: the fixed ports (8121, 8000,
# 48689) are then never taken by another test's fake receiver.
set(_preview_libs lumivex_link_preview lumivex_link_discovery lumivex_core lumivex_platform Qt5::Network Qt5::Widgets)
lumivex_add_qtest(tst_preview_loader SOURCES preview/tst_preview_loader.cpp LIBS ${_preview_libs} fake_receiver_preview
                  NETNS TIMEOUT 120)
lumivex_add_qtest(tst_event_senders SOURCES preview/tst_event_senders.cpp LIBS ${_preview_libs} fake_receiver_command
                  NETNS TIMEOUT 120)
lumivex_add_qtest(tst_screenshot SOURCES preview/tst_screenshot.cpp LIBS lumivex_ui_screenshot ${_preview_libs}
                  fake_receiver_preview RESOURCES NETNS TIMEOUT 180)
lumivex_add_qtest(tst_fake_receiver_preview SOURCES preview/tst_fake_receiver_preview.cpp
                  LIBS lumivex_ui_screenshot ${_preview_libs} fake_receiver_preview NETNS TIMEOUT 120)
add_dependencies(tst_fake_receiver_preview fake-receiver)
target_compile_definitions(tst_fake_receiver_preview PRIVATE FAKE_RECEIVER_PATH="$<TARGET_FILE:fake-receiver>")
