# Input injection through XTest and the on-screen keyboard stand-in.
pkg_check_modules(LV_XTEST REQUIRED IMPORTED_TARGET x11 xtst xrandr)
add_library(lumivex_platform_input STATIC
  ${CMAKE_CURRENT_LIST_DIR}/xtest_injector.cpp
  ${CMAKE_CURRENT_LIST_DIR}/uinput_touch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/onscreen_keyboard.cpp
  ${CMAKE_CURRENT_LIST_DIR}/input_release.cpp)
target_link_libraries(lumivex_platform_input PUBLIC Qt5::Core Qt5::Gui lumivex_platform PRIVATE PkgConfig::LV_XTEST)
lumivex_register_lib(lumivex_platform_input)
