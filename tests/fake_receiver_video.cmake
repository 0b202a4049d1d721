# Fake receiver, video channel: accepts the video connection, checks every
# packet and decodes the stream with libavcodec.
pkg_check_modules(LUMIVEX_FAKE_VIDEO_AV REQUIRED IMPORTED_TARGET libavcodec libavutil libswscale)
add_library(fake_receiver_video STATIC
  ${CMAKE_CURRENT_LIST_DIR}/fake_receiver/video_sink.h
  ${CMAKE_CURRENT_LIST_DIR}/fake_receiver/video_sink.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fake_receiver/timed_receiver.h
  ${CMAKE_CURRENT_LIST_DIR}/fake_receiver/timed_receiver.cpp)
target_include_directories(fake_receiver_video PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(fake_receiver_video PUBLIC Qt5::Network Qt5::Gui PkgConfig::LUMIVEX_FAKE_VIDEO_AV)
