# X11 screen layout and screen grabbing (MIT-SHM, XFixes cursor, RandR).
pkg_check_modules(LUMIVEX_VIDEO_XCB REQUIRED IMPORTED_TARGET xcb xcb-shm xcb-xfixes xcb-randr)
add_library(lumivex_x11 STATIC
  ${CMAKE_CURRENT_LIST_DIR}/x11screen.cpp
  ${CMAKE_CURRENT_LIST_DIR}/x11grabber.cpp)
target_link_libraries(lumivex_x11 PUBLIC Qt5::Core PRIVATE PkgConfig::LUMIVEX_VIDEO_XCB)
lumivex_register_lib(lumivex_x11)
