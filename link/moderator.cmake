# The moderator service's client: the live link and the older line client.
add_library(lumivex_link_moderator STATIC
  ${CMAKE_CURRENT_LIST_DIR}/messenger.cpp
  ${CMAKE_CURRENT_LIST_DIR}/checkackmanager.cpp)
target_link_libraries(lumivex_link_moderator PUBLIC lumivex_core Qt5::Network)
lumivex_register_lib(lumivex_link_moderator)
