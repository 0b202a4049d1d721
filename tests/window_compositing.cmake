# Shadow margins with and without a compositing manager (the test starts and
# stops xcompmgr on its own X server). The window starts discovery, which
# broadcasts: only inside test namespaces.
lumivex_add_qtest(tst_window_compositing SOURCES window/tst_window_compositing.cpp
  LIBS lumivex_startup lumivex_ui_main lumivex_ui_windows lumivex_legacy lumivex_core lumivex_platform
       lumivex_x11_compositing
  RESOURCES XVFB NETNS)
