# Crash handling: signal handlers, dump, crash log (stack through
# backward-cpp over libdw) and the separate uploader program.
pkg_check_modules(LUMIVEX_DW REQUIRED IMPORTED_TARGET libdw)
add_library(lumivex_crash STATIC
  ${CMAKE_CURRENT_LIST_DIR}/crashhandler.cpp
  ${CMAKE_CURRENT_LIST_DIR}/crashreport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/crashsettings.cpp
  ${CMAKE_SOURCE_DIR}/platform/crashdump.cpp)
target_link_libraries(lumivex_crash PUBLIC lumivex_core Qt5::Core PkgConfig::LUMIVEX_DW elf)
lumivex_register_lib(lumivex_crash)

add_library(lumivex_crashupload STATIC ${CMAKE_CURRENT_LIST_DIR}/crashinfor.cpp)
target_link_libraries(lumivex_crashupload PUBLIC lumivex_host Qt5::Network)

add_executable(lumivex-crashreport ${CMAKE_CURRENT_LIST_DIR}/crashreporter_main.cpp)
target_link_libraries(lumivex-crashreport PRIVATE -Wl,--start-group lumivex_crashupload lumivex_crash
  lumivex_host lumivex_platform_host lumivex_core lumivex_platform -Wl,--end-group Qt5::Network Qt5::DBus)
install(TARGETS lumivex-crashreport RUNTIME DESTINATION bin)
