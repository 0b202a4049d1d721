# Text commands on the receiver's port 8121, and the mirror-state listener.
add_library(lumivex_link_commands STATIC
  ${CMAKE_CURRENT_LIST_DIR}/commandchannel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pincheck.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mirrorstatemanager.cpp)
target_link_libraries(lumivex_link_commands PUBLIC lumivex_core Qt5::Network)
lumivex_register_lib(lumivex_link_commands)
