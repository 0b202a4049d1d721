# Sound: AAC-ELD encoder, capture over PulseAudio, RTP sender.
lumivex_add_qtest(tst_aac_encoder SOURCES audio/tst_aac_encoder.cpp
  LIBS fake_receiver_session lumivex_aac lumivex_core lumivex_platform)
