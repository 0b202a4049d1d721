# Virtual monitor control.
lumivex_add_qtest(tst_virtualmonitor SOURCES capture/tst_virtualmonitor.cpp
  LIBS lumivex_virtualmonitor lumivex_virtualdisplay lumivex_core lumivex_platform)
