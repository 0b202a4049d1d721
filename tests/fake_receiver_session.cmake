# Fake receiver: the session channel (port 51040) and the RTP sound sink.
if(NOT TARGET PkgConfig::LVSESSION_PLIST)
  pkg_check_modules(LVSESSION_PLIST REQUIRED IMPORTED_TARGET GLOBAL libplist-2.0)
endif()
if(NOT TARGET PkgConfig::LVAUDIO_FDK)
  pkg_check_modules(LVAUDIO_FDK REQUIRED IMPORTED_TARGET GLOBAL fdk-aac)
endif()
add_library(fake_receiver_session STATIC
  ${CMAKE_CURRENT_LIST_DIR}/fake_receiver/session_peer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fake_receiver/rtp_sink.cpp)
target_include_directories(fake_receiver_session PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(fake_receiver_session PUBLIC Qt5::Network PkgConfig::LVSESSION_PLIST PkgConfig::LVAUDIO_FDK
  Threads::Threads)
