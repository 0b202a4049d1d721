# Code that start-up never reaches; the main window only constructs the
# password dialog.
find_file(LUMIVEX_ICON_FONT fontawesome-webfont.ttf
  PATHS /usr/share/fonts/truetype/font-awesome /usr/share/fonts-font-awesome/fonts NO_DEFAULT_PATH REQUIRED)
# The icon font comes from the system package; the animation is ours.
configure_file(${CMAKE_CURRENT_LIST_DIR}/legacy.qrc.in ${CMAKE_BINARY_DIR}/legacy/legacy.qrc @ONLY)
add_library(lumivex_legacy STATIC
  ${CMAKE_CURRENT_LIST_DIR}/passworddialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ipctrl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/namedialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/iconhelper.cpp
  ${CMAKE_CURRENT_LIST_DIR}/virtualaudio.cpp
  ${CMAKE_CURRENT_LIST_DIR}/desktop_mouse.cpp
  ${CMAKE_CURRENT_LIST_DIR}/desktop_grab.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pincode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/desktop_auth_thread.cpp
  ${CMAKE_CURRENT_LIST_DIR}/authdialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/device_tableview.cpp
  ${CMAKE_CURRENT_LIST_DIR}/webserver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fileopen.cpp
  ${CMAKE_CURRENT_LIST_DIR}/legacycommands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/legacysettings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/siblinginstall.cpp
  ${CMAKE_BINARY_DIR}/legacy/legacy.qrc)
target_link_libraries(lumivex_legacy PUBLIC lumivex_ui_main lumivex_link_commands lumivex_host lumivex_link_discovery lumivex_pulse lumivex_x11 lumivex_core
  Qt5::Widgets Qt5::Network Qt5::DBus)
# The embedded file server (Debian's civetweb has no pkg-config file).
find_library(LUMIVEX_CIVETWEB civetweb REQUIRED)
target_link_libraries(lumivex_legacy PUBLIC ${LUMIVEX_CIVETWEB})
lumivex_register_lib(lumivex_legacy)
