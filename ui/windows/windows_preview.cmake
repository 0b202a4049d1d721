# Receiver-screen preview, its side panel, and the annotation layer with its
# toolbar, drawing surface and reopen button. Forms are Designer files beside
# their classes.
target_sources(lumivex_ui_windows PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/desktop_preview_toolbar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/receiver_silence_notice.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scribblearea.cpp
  ${CMAKE_CURRENT_LIST_DIR}/drawcontroldialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/openwindow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/drawwindow.cpp)
set_target_properties(lumivex_ui_windows PROPERTIES AUTOUIC ON)
target_link_libraries(lumivex_ui_windows PUBLIC lumivex_link_preview lumivex_ui_screenshot)
target_link_libraries(lumivex_ui_windows PUBLIC lumivex_x11_compositing)
