# PulseAudio backend: sinks, default sink, mute, monitor capture.
if(NOT TARGET PkgConfig::LVPULSE)
  pkg_check_modules(LVPULSE REQUIRED IMPORTED_TARGET GLOBAL libpulse)
endif()
add_library(lumivex_pulse STATIC ${CMAKE_CURRENT_LIST_DIR}/pulse_audio.cpp)
target_link_libraries(lumivex_pulse PUBLIC lumivex_core PkgConfig::LVPULSE)
lumivex_register_lib(lumivex_pulse)
