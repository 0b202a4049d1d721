# Video capture: grabber interface, screen grabber, H.264 encoder wrapper and
# the capture-and-encode worker that streams to the receiver.
pkg_check_modules(LUMIVEX_VIDEO_AV REQUIRED IMPORTED_TARGET libavcodec libavutil libswscale)
add_library(lumivex_video STATIC
  ${CMAKE_CURRENT_LIST_DIR}/IScreenGrabber.h
  ${CMAKE_CURRENT_LIST_DIR}/capturebackends.h
  ${CMAKE_CURRENT_LIST_DIR}/capturebackends.cpp
  ${CMAKE_CURRENT_LIST_DIR}/desktop_dccapture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/desktop_dxgicapture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/desktop_pwcapture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pointershape.cpp
  ${CMAKE_CURRENT_LIST_DIR}/desktop_namager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/videoencoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/videopacket.h
  ${CMAKE_CURRENT_LIST_DIR}/uacframes.h)
target_link_libraries(lumivex_video PUBLIC lumivex_core lumivex_x11 lumivex_platform Qt5::Network
  PkgConfig::LUMIVEX_VIDEO_AV)
lumivex_register_lib(lumivex_video)
