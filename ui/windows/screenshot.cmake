# The preview's screenshot button, its HTTP fetch and the result toast.
add_library(lumivex_ui_screenshot STATIC ${CMAKE_CURRENT_LIST_DIR}/desktop_screenshot.cpp)
target_link_libraries(lumivex_ui_screenshot PUBLIC lumivex_core Qt5::Widgets Qt5::Network)
lumivex_register_lib(lumivex_ui_screenshot)
