# Main window, its form, the receiver list and its dialogs.
add_library(lumivex_ui_main STATIC
  ${CMAKE_CURRENT_LIST_DIR}/messagebox.cpp
  ${CMAKE_CURRENT_LIST_DIR}/formfonts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/lineedit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/connectingdialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rotate_widget.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shadowmargins.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dialogchangename.cpp
  ${CMAKE_CURRENT_LIST_DIR}/devitem.cpp
  ${CMAKE_CURRENT_LIST_DIR}/devicelistview.cpp
  ${CMAKE_CURRENT_LIST_DIR}/linkbridge.cpp
  ${CMAKE_CURRENT_LIST_DIR}/notice_bar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/halvu_mainwindow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/halvu_mainwindow_connect.cpp
  ${CMAKE_CURRENT_LIST_DIR}/halvu_mainwindow_pin.cpp
  ${CMAKE_CURRENT_LIST_DIR}/halvu_mainwindow_cast.cpp
  ${CMAKE_CURRENT_LIST_DIR}/halvu_mainwindow_source.cpp
  ${CMAKE_CURRENT_LIST_DIR}/halvu_mainwindow_tray.cpp
  ${CMAKE_CURRENT_LIST_DIR}/halvu_mainwindow_moderator.cpp)
target_link_libraries(lumivex_ui_main PUBLIC lumivex_ui_windows lumivex_legacy lumivex_core lumivex_platform
  lumivex_x11_compositing Qt5::Widgets Qt5::Network)
# Discovery, the port-8121 exchanges, host information and casting.
target_link_libraries(lumivex_ui_main PUBLIC lumivex_link_discovery lumivex_link_commands lumivex_link_moderator lumivex_host
  lumivex_session lumivex_virtualmonitor lumivex_virtualdisplay)
lumivex_register_lib(lumivex_ui_main)
