# The session thread of a cast against the fake receiver.
lumivex_add_qtest(tst_session_thread SOURCES sessionthread/tst_session_thread.cpp
  LIBS lumivex_session lumivex_session_protocol lumivex_video lumivex_x11 lumivex_audio lumivex_aac lumivex_pulse
       lumivex_link_reverse lumivex_legacy lumivex_keepawake lumivex_host lumivex_platform_host lumivex_core
       lumivex_platform lumivex_platform_input fake_receiver_session fake_receiver_video Qt5::DBus Qt5::Widgets
  XVFB PULSE TIMEOUT 180)
