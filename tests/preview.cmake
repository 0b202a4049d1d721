# Receiver-screen preview and annotation windows. Translucent windows need a
# compositing manager, so these tests run one beside Xvfb.
set(_preview_libs lumivex_ui_windows lumivex_ui_main lumivex_x11_compositing lumivex_core lumivex_platform Qt5::Network)
# Each in a network namespace of its own, so its loopback addresses and the
# fixed command port are private to the run.
lumivex_add_qtest(tst_preview_widgets SOURCES preview/tst_preview_widgets.cpp LIBS ${_preview_libs}
                  RESOURCES XVFB NETNS TIMEOUT 180)
set_property(TEST tst_preview_widgets APPEND PROPERTY ENVIRONMENT "XVFB_COMPOSITE=1")
# Full screen needs a window manager that honours the request.
add_test(NAME tst_preview_widgets_fullscreen
         COMMAND ${LUMIVEX_HARNESS}/with-env.sh ${LUMIVEX_HARNESS}/with-netns.sh ${LUMIVEX_HARNESS}/with-xvfb.sh
                 $<TARGET_FILE:tst_preview_widgets> fullScreenAndBackRestoresTheWindow)
set_tests_properties(tst_preview_widgets_fullscreen PROPERTIES TIMEOUT 60 ENVIRONMENT
  "LUMIVEX_BINARY_DIR=${CMAKE_BINARY_DIR};LUMIVEX_SOURCE_DIR=${CMAKE_SOURCE_DIR};XVFB_WM=1;XVFB_COMPOSITE=1")
# Without a compositing manager the annotation layer must still show the
# picture.
add_test(NAME tst_preview_widgets_opaque
         COMMAND ${LUMIVEX_HARNESS}/with-env.sh ${LUMIVEX_HARNESS}/with-netns.sh ${LUMIVEX_HARNESS}/with-xvfb.sh
                 $<TARGET_FILE:tst_preview_widgets> pictureShowsUnderTheLayerWithOrWithoutCompositing)
set_tests_properties(tst_preview_widgets_opaque PROPERTIES TIMEOUT 60 ENVIRONMENT
  "LUMIVEX_BINARY_DIR=${CMAKE_BINARY_DIR};LUMIVEX_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
# The commands the windows send, recorded on loopback addresses of its own.
lumivex_add_qtest(tst_preview_commands SOURCES preview/tst_preview_commands.cpp LIBS ${_preview_libs}
                  RESOURCES XVFB NETNS TIMEOUT 180)
set_property(TEST tst_preview_commands APPEND PROPERTY ENVIRONMENT "XVFB_COMPOSITE=1")
# End to end, from the main window to the fake receiver: only inside the test
# namespaces (discovery broadcasts).
lumivex_add_qtest(tst_preview_e2e SOURCES preview/tst_preview_e2e.cpp
                  LIBS lumivex_startup lumivex_ui_main ${_preview_libs} lumivex_legacy fake_receiver_preview
                  RESOURCES XVFB NETNS TIMEOUT 240)
set_property(TEST tst_preview_e2e APPEND PROPERTY ENVIRONMENT "XVFB_COMPOSITE=1")
add_dependencies(tst_preview_e2e fake-receiver)
target_compile_definitions(tst_preview_e2e PRIVATE FAKE_RECEIVER_PATH="$<TARGET_FILE:fake-receiver>")
# The annotation layer against real window managers (each with a compositing
# manager): openbox, and icewm as a second one.
foreach(_wm openbox icewm)
  add_test(NAME tst_preview_e2e_${_wm}
           COMMAND ${LUMIVEX_HARNESS}/with-env.sh ${LUMIVEX_HARNESS}/with-netns.sh ${LUMIVEX_HARNESS}/with-xvfb.sh
                   $<TARGET_FILE:tst_preview_e2e> annotationLayerStaysAboveThePreview
                   lostReceiverDimsThePictureUntilPicturesReturn:annotation)
  set_tests_properties(tst_preview_e2e_${_wm} PROPERTIES TIMEOUT 180 ENVIRONMENT
    "LUMIVEX_BINARY_DIR=${CMAKE_BINARY_DIR};LUMIVEX_SOURCE_DIR=${CMAKE_SOURCE_DIR};XVFB_WM=${_wm};XVFB_COMPOSITE=1")
endforeach()
