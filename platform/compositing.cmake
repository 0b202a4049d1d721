# Whether a compositing manager runs (translucent windows show black without).
find_package(Qt5 5.15 REQUIRED COMPONENTS X11Extras)
add_library(lumivex_compositing STATIC ${CMAKE_CURRENT_LIST_DIR}/compositing.cpp)
target_link_libraries(lumivex_compositing PUBLIC Qt5::Gui PRIVATE Qt5::X11Extras)
lumivex_register_lib(lumivex_compositing)
