# Reverse control: the receiver's input injected here or handed to the
# companion service.
add_library(lumivex_link_reverse STATIC ${CMAKE_CURRENT_LIST_DIR}/pointercontrl.cpp)
target_link_libraries(lumivex_link_reverse PUBLIC lumivex_core lumivex_platform_input Qt5::Network)
if(TARGET lumivex_host)
  # The companion-service check lives with the host information.
  target_link_libraries(lumivex_link_reverse PUBLIC lumivex_host)
  target_compile_definitions(lumivex_link_reverse PRIVATE LUMIVEX_HAVE_SERVICE_CONTROLLER)
endif()
lumivex_register_lib(lumivex_link_reverse)
