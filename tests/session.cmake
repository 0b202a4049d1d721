# Session protocol and answer parser.
lumivex_add_qtest(tst_reply_parser SOURCES session/tst_reply_parser.cpp
  LIBS lumivex_session_protocol lumivex_core lumivex_platform)
lumivex_add_qtest(tst_session_protocol SOURCES session/tst_session_protocol.cpp
  LIBS fake_receiver_session lumivex_session_protocol lumivex_core lumivex_platform)
