# Session protocol: the requests on port 51040 and the answer parser.
if(NOT TARGET PkgConfig::LVSESSION_PLIST)
  pkg_check_modules(LVSESSION_PLIST REQUIRED IMPORTED_TARGET GLOBAL libplist-2.0)
endif()
add_library(lumivex_session_protocol STATIC
  ${CMAKE_CURRENT_LIST_DIR}/httprequest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/session_host_facts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/desktop_rtsp_protocol.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bplist_check.cpp)
target_link_libraries(lumivex_session_protocol PUBLIC lumivex_host lumivex_core Qt5::Network PkgConfig::LVSESSION_PLIST)
lumivex_register_lib(lumivex_session_protocol)
