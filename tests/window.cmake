# Main window, its form, dialogs and receiver list.
set(_window_libs lumivex_ui_main lumivex_ui_windows lumivex_legacy lumivex_core lumivex_platform)
lumivex_add_qtest(tst_window_widgets SOURCES window/tst_window_widgets.cpp LIBS ${_window_libs} RESOURCES XVFB)
lumivex_add_qtest(tst_window_form SOURCES window/tst_window_form.cpp LIBS ${_window_libs} RESOURCES XVFB)
