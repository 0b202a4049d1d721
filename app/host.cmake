# Host network information and the service controller.
add_library(lumivex_host STATIC
  ${CMAKE_CURRENT_LIST_DIR}/hardinfomanager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/servicecontroller.cpp)
target_link_libraries(lumivex_host PUBLIC lumivex_platform_host lumivex_core Qt5::Network)
lumivex_register_lib(lumivex_host)
