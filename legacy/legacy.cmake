# Code that start-up never reaches; the main window only constructs the
# password dialog.
add_library(lumivex_legacy STATIC
  ${CMAKE_CURRENT_LIST_DIR}/passworddialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/desktop_mouse.cpp)
target_link_libraries(lumivex_legacy PUBLIC lumivex_core Qt5::Widgets)
lumivex_register_lib(lumivex_legacy)
