# Main window and its dialogs.
add_library(lumivex_ui_main STATIC
  ${CMAKE_CURRENT_LIST_DIR}/messagebox.cpp
  ${CMAKE_CURRENT_LIST_DIR}/halvu_mainwindow.cpp)
target_link_libraries(lumivex_ui_main PUBLIC lumivex_core Qt5::Widgets)
lumivex_register_lib(lumivex_ui_main)
