# Main window, its form, the receiver list and its dialogs.
add_library(lumivex_ui_main STATIC
  ${CMAKE_CURRENT_LIST_DIR}/messagebox.cpp
  ${CMAKE_CURRENT_LIST_DIR}/formfonts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/lineedit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/connectingdialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rotate_widget.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dialogchangename.cpp
  ${CMAKE_CURRENT_LIST_DIR}/devitem.cpp
  ${CMAKE_CURRENT_LIST_DIR}/devicelistview.cpp
  ${CMAKE_CURRENT_LIST_DIR}/linkbridge.cpp
  ${CMAKE_CURRENT_LIST_DIR}/halvu_mainwindow.cpp)
target_link_libraries(lumivex_ui_main PUBLIC lumivex_ui_windows lumivex_legacy lumivex_core lumivex_platform
  Qt5::Widgets Qt5::Network)
# The receiver link and host information are other areas' libraries; the
# window uses each one that this tree has (see linkbridge.cpp).
if(TARGET lumivex_link_discovery)
  target_link_libraries(lumivex_ui_main PUBLIC lumivex_link_discovery)
  target_compile_definitions(lumivex_ui_main PRIVATE LUMIVEX_HAVE_LINK_DISCOVERY)
endif()
if(TARGET lumivex_link_commands)
  target_link_libraries(lumivex_ui_main PUBLIC lumivex_link_commands)
  target_compile_definitions(lumivex_ui_main PRIVATE LUMIVEX_HAVE_LINK_COMMANDS)
endif()
if(TARGET lumivex_host)
  target_link_libraries(lumivex_ui_main PUBLIC lumivex_host)
  target_compile_definitions(lumivex_ui_main PRIVATE LUMIVEX_HAVE_HOST_INFO)
endif()
if(TARGET lumivex_virtualmonitor)
  target_link_libraries(lumivex_ui_main PUBLIC lumivex_virtualmonitor)
  target_compile_definitions(lumivex_ui_main PRIVATE LUMIVEX_HAVE_VIRTUAL_MONITOR)
endif()
# Casting: the session and its state listener.
target_link_libraries(lumivex_ui_main PUBLIC lumivex_session lumivex_link_commands lumivex_virtualmonitor
  lumivex_virtualdisplay)
lumivex_register_lib(lumivex_ui_main)
