# Platform stand-ins.
lumivex_add_qtest(tst_keepawake SOURCES platform/tst_keepawake.cpp
  LIBS lumivex_keepawake Qt5::Concurrent Qt5::DBus)
