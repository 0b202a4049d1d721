# Sound: AAC-ELD encoder, capture over PulseAudio, RTP sender.
lumivex_add_qtest(tst_aac_encoder SOURCES audio/tst_aac_encoder.cpp
  LIBS fake_receiver_session lumivex_aac lumivex_core lumivex_platform)
lumivex_add_qtest(tst_audio_cast SOURCES audio/tst_audio_cast.cpp
  LIBS fake_receiver_session lumivex_audio lumivex_aac lumivex_pulse lumivex_core lumivex_platform
  PULSE TIMEOUT 240)
