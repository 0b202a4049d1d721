# Main window, its form, dialogs and receiver list.
set(_window_libs lumivex_startup lumivex_ui_main lumivex_ui_windows lumivex_legacy lumivex_core lumivex_platform)
lumivex_add_qtest(tst_window_widgets SOURCES window/tst_window_widgets.cpp LIBS ${_window_libs} RESOURCES XVFB)
lumivex_add_qtest(tst_window_form SOURCES window/tst_window_form.cpp LIBS ${_window_libs} RESOURCES XVFB)
# The window starts discovery, which broadcasts: only inside test namespaces.
lumivex_add_qtest(tst_window_main SOURCES window/tst_window_main.cpp LIBS ${_window_libs} RESOURCES XVFB NETNS TIMEOUT 180)
# The same window on other screens: size, place, and whether texts fit.
foreach(_screen 1366x768 1280x1024 1080x1920)
  add_test(NAME tst_window_main_${_screen}
           COMMAND ${LUMIVEX_HARNESS}/with-env.sh ${LUMIVEX_HARNESS}/with-netns.sh ${LUMIVEX_HARNESS}/with-xvfb.sh
                   $<TARGET_FILE:tst_window_main>
                   sizeAndPlaceForThisScreen textsFitOnEveryPage)
  set_tests_properties(tst_window_main_${_screen} PROPERTIES TIMEOUT 120 ENVIRONMENT
    "LUMIVEX_BINARY_DIR=${CMAKE_BINARY_DIR};LUMIVEX_SOURCE_DIR=${CMAKE_SOURCE_DIR};XVFB_SCREEN=${_screen}x24")
endforeach()
# With discovery and the fake receiver: only inside the test namespaces.
lumivex_add_qtest(tst_window_e2e SOURCES window/tst_window_e2e.cpp LIBS ${_window_libs} RESOURCES XVFB NETNS
                  TIMEOUT 180)
add_dependencies(tst_window_e2e fake-receiver)
target_compile_definitions(tst_window_e2e PRIVATE FAKE_RECEIVER_PATH="$<TARGET_FILE:fake-receiver>")
# What the window tells the user: tray state, failures, keys, languages.
lumivex_add_qtest(tst_window_guidance SOURCES window/tst_window_guidance.cpp LIBS ${_window_libs} RESOURCES XVFB NETNS
                  TIMEOUT 180)
