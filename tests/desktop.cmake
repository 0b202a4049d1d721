# Desktop integration: the menu entry, icons and metainfo validate and install.
add_test(NAME tst_desktop_files
         COMMAND ${LUMIVEX_HARNESS}/with-env.sh ${CMAKE_CURRENT_SOURCE_DIR}/desktop/check-desktop-files.sh
                 ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR})
set_tests_properties(tst_desktop_files PROPERTIES TIMEOUT 60)
