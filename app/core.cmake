# Application core: log, single instance, settings, worker base, start-up.
add_library(lumivex_core STATIC
  ${CMAKE_CURRENT_LIST_DIR}/QsLog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QsLogDest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/displaytext.cpp
  ${CMAKE_CURRENT_LIST_DIR}/settings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/desktop_thread.cpp
  ${CMAKE_CURRENT_LIST_DIR}/singleapplication.cpp)
target_link_libraries(lumivex_core PUBLIC lumivex_platform Qt5::Widgets Qt5::Network)
lumivex_register_lib(lumivex_core)

# Start-up helpers show the message box, so they sit above the window code.
add_library(lumivex_startup STATIC ${CMAKE_CURRENT_LIST_DIR}/startup.cpp)
target_link_libraries(lumivex_startup PUBLIC lumivex_core lumivex_ui_main)
lumivex_register_lib(lumivex_startup)
