# The older main window on its own: it needs the session and start-up code,
# which the smaller pieces above do not.
add_library(lumivex_legacy_window STATIC ${CMAKE_CURRENT_LIST_DIR}/mainwindow.cpp)
target_link_libraries(lumivex_legacy_window PUBLIC lumivex_legacy lumivex_ui_windows lumivex_session lumivex_startup
  lumivex_link_discovery lumivex_link_commands Qt5::Widgets Qt5::DBus)
lumivex_register_lib(lumivex_legacy_window)
