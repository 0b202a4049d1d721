# The session thread of one cast: drives the video, sound and reverse-control
# workers over the session protocol.
add_library(lumivex_session STATIC ${CMAKE_CURRENT_LIST_DIR}/desktop_rtsp.cpp)
target_link_libraries(lumivex_session PUBLIC lumivex_session_protocol lumivex_video lumivex_audio
  lumivex_link_reverse lumivex_virtualmonitor lumivex_legacy lumivex_keepawake lumivex_core lumivex_platform)
lumivex_register_lib(lumivex_session)
