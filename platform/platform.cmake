# Small platform stand-ins with no external dependencies beyond Qt.
add_library(lumivex_platform STATIC
  ${CMAKE_CURRENT_LIST_DIR}/clock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/locale.cpp
  ${CMAKE_CURRENT_LIST_DIR}/process.cpp)
target_link_libraries(lumivex_platform PUBLIC Qt5::Core)
lumivex_register_lib(lumivex_platform)

add_library(lumivex_virtualdisplay STATIC ${CMAKE_CURRENT_LIST_DIR}/virtualdisplay.cpp
  ${CMAKE_CURRENT_LIST_DIR}/randr_virtualdisplay.cpp)
target_link_libraries(lumivex_virtualdisplay PUBLIC Qt5::Gui lumivex_x11 PRIVATE PkgConfig::LUMIVEX_VIDEO_XCB)
lumivex_register_lib(lumivex_virtualdisplay)
