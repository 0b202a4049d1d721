# Platform stand-ins.
lumivex_add_qtest(tst_keepawake SOURCES platform/tst_keepawake.cpp
  LIBS lumivex_keepawake Qt5::Concurrent Qt5::DBus)

# The uinput touchscreen against a recording stand-in of its device file.
lumivex_add_qtest(tst_uinput_touch SOURCES platform/tst_uinput_touch.cpp LIBS lumivex_platform_input)
