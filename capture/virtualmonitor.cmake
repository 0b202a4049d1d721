# Virtual second monitor for the extended-desktop mode.
add_library(lumivex_virtualmonitor STATIC ${CMAKE_CURRENT_LIST_DIR}/virtualmonitor.cpp)
target_link_libraries(lumivex_virtualmonitor PUBLIC lumivex_core lumivex_virtualdisplay)
lumivex_register_lib(lumivex_virtualmonitor)
