# Reverse control: the receiver's input injected here or handed to the
# companion service.
add_library(lumivex_link_reverse STATIC ${CMAKE_CURRENT_LIST_DIR}/pointercontrl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/reverse_limits.cpp)
target_link_libraries(lumivex_link_reverse PUBLIC lumivex_core lumivex_platform_input lumivex_host Qt5::Network)
lumivex_register_lib(lumivex_link_reverse)
