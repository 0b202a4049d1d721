# X11 screen layout and screen grabbing (MIT-SHM, XFixes cursor, RandR),
# application windows (EWMH, XComposite) and damage-driven duplication.
pkg_check_modules(LUMIVEX_VIDEO_XCB REQUIRED IMPORTED_TARGET
  xcb xcb-shm xcb-xfixes xcb-randr xcb-composite xcb-damage xcb-ewmh)
add_library(lumivex_x11 STATIC
  ${CMAKE_CURRENT_LIST_DIR}/x11screen.cpp
  ${CMAKE_CURRENT_LIST_DIR}/x11grabber.cpp
  ${CMAKE_CURRENT_LIST_DIR}/x11common.cpp
  ${CMAKE_CURRENT_LIST_DIR}/x11pixels.cpp
  ${CMAKE_CURRENT_LIST_DIR}/x11cursor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/x11windows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/x11sharedcopy.cpp
  ${CMAKE_CURRENT_LIST_DIR}/x11duplication.cpp)
target_link_libraries(lumivex_x11 PUBLIC Qt5::Core Qt5::Gui PRIVATE PkgConfig::LUMIVEX_VIDEO_XCB)
lumivex_register_lib(lumivex_x11)
