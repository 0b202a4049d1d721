# Moderator, preview, annotation and chooser windows. Forms are Designer
# files beside their class.
add_library(lumivex_ui_windows STATIC
  ${CMAKE_CURRENT_LIST_DIR}/networktext.cpp
  ${CMAKE_CURRENT_LIST_DIR}/desktopnotifier.cpp
  ${CMAKE_CURRENT_LIST_DIR}/moderatordocs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dialogmaincontrol.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dialogmaincontrol.ui
  ${CMAKE_CURRENT_LIST_DIR}/clientitem.cpp
  ${CMAKE_CURRENT_LIST_DIR}/clientitem.ui
  ${CMAKE_CURRENT_LIST_DIR}/clientlistview.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qwidgetmaincontrol.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qwidgetmaincontrol.ui
  ${CMAKE_CURRENT_LIST_DIR}/desktop_preview.cpp
  ${CMAKE_CURRENT_LIST_DIR}/applistview.cpp
  ${CMAKE_CURRENT_LIST_DIR}/appitem.ui
  ${CMAKE_CURRENT_LIST_DIR}/applistwidget.cpp
  ${CMAKE_CURRENT_LIST_DIR}/applistwidget.ui)
set_target_properties(lumivex_ui_windows PROPERTIES AUTOUIC ON)
target_link_libraries(lumivex_ui_windows PUBLIC lumivex_ui_main lumivex_core lumivex_x11 Qt5::Widgets Qt5::DBus)
lumivex_register_lib(lumivex_ui_windows)
