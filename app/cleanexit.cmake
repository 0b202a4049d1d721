# One orderly end for every way the program ends (signals, lost X
# connection, Exit).
pkg_check_modules(LV_CLEANEXIT_X11 REQUIRED IMPORTED_TARGET x11)
add_library(lumivex_clean_exit STATIC ${CMAKE_CURRENT_LIST_DIR}/clean_exit.cpp)
target_link_libraries(lumivex_clean_exit PUBLIC lumivex_core lumivex_virtualmonitor lumivex_virtualdisplay
  lumivex_x11 lumivex_platform_input lumivex_link_commands PRIVATE PkgConfig::LV_CLEANEXIT_X11)
lumivex_register_lib(lumivex_clean_exit)
