# Whether a compositing manager composes translucent windows.
pkg_check_modules(LUMIVEX_COMPOSITING_XCB REQUIRED IMPORTED_TARGET xcb)
add_library(lumivex_x11_compositing STATIC ${CMAKE_CURRENT_LIST_DIR}/x11compositing.cpp)
target_link_libraries(lumivex_x11_compositing PUBLIC Qt5::Gui PRIVATE PkgConfig::LUMIVEX_COMPOSITING_XCB)
lumivex_register_lib(lumivex_x11_compositing)
