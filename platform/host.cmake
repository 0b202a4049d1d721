# Network adapters and systemd queries for the host information and the
# service controller.
add_library(lumivex_platform_host STATIC
  ${CMAKE_CURRENT_LIST_DIR}/netinfo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/systemd.cpp)
target_link_libraries(lumivex_platform_host PUBLIC Qt5::Core Qt5::DBus)
lumivex_register_lib(lumivex_platform_host)
