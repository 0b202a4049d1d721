# The receiver's screen on the PC: preview pictures, and the touch, key and
# annotation events sent back.
add_library(lumivex_link_preview STATIC
  ${CMAKE_CURRENT_LIST_DIR}/imageloader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/desktop_eventhelper.cpp)
target_link_libraries(lumivex_link_preview PUBLIC lumivex_link_discovery lumivex_core lumivex_platform Qt5::Widgets Qt5::Network)
lumivex_register_lib(lumivex_link_preview)
