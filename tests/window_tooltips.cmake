# Tooltips of the icon-only buttons, in every language.
find_package(Qt5 5.15 REQUIRED COMPONENTS UiTools)
lumivex_add_qtest(tst_window_tooltips SOURCES window/tst_window_tooltips.cpp
  LIBS lumivex_ui_main lumivex_ui_windows lumivex_legacy lumivex_core lumivex_platform Qt5::UiTools RESOURCES XVFB)
