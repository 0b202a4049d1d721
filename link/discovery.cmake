# Receiver discovery and the receiver record.
add_library(lumivex_link_discovery STATIC
  ${CMAKE_CURRENT_LIST_DIR}/desktop_device.cpp
  ${CMAKE_CURRENT_LIST_DIR}/desktop_mdns.cpp
  ${CMAKE_CURRENT_LIST_DIR}/receiver_list.cpp)
target_link_libraries(lumivex_link_discovery PUBLIC lumivex_core Qt5::Network)
lumivex_register_lib(lumivex_link_discovery)
