# Keep-awake requests over D-Bus.
add_library(lumivex_keepawake STATIC ${CMAKE_CURRENT_LIST_DIR}/keepawake.cpp)
target_link_libraries(lumivex_keepawake PUBLIC Qt5::Core Qt5::DBus)
lumivex_register_lib(lumivex_keepawake)
