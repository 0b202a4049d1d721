# Square elements on screens of four shapes. The window starts discovery,
# which broadcasts: only inside test namespaces.
lumivex_add_qtest(tst_window_screens SOURCES window/tst_window_screens.cpp
  LIBS lumivex_startup lumivex_ui_main lumivex_ui_windows lumivex_legacy lumivex_core lumivex_platform
  RESOURCES XVFB NETNS)
foreach(_screen 1366x768 1280x1024 1080x1920)
  add_test(NAME tst_window_screens_${_screen}
           COMMAND ${LUMIVEX_HARNESS}/with-env.sh ${LUMIVEX_HARNESS}/with-netns.sh ${LUMIVEX_HARNESS}/with-xvfb.sh
                   $<TARGET_FILE:tst_window_screens>)
  set_tests_properties(tst_window_screens_${_screen} PROPERTIES TIMEOUT 120 ENVIRONMENT
    "LUMIVEX_BINARY_DIR=${CMAKE_BINARY_DIR};LUMIVEX_SOURCE_DIR=${CMAKE_SOURCE_DIR};XVFB_SCREEN=${_screen}x24")
endforeach()
