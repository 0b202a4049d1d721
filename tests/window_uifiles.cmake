# The forms as Designer reads them.
find_package(Qt5 5.15 REQUIRED COMPONENTS UiTools)
lumivex_add_qtest(tst_window_uifiles SOURCES window/tst_window_uifiles.cpp
  LIBS lumivex_ui_main lumivex_ui_windows lumivex_legacy lumivex_core lumivex_platform Qt5::UiTools RESOURCES)
