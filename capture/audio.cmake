# Sound: AAC-ELD encoder wrapper, and the capture-to-RTP sender.
if(NOT TARGET PkgConfig::LVAUDIO_FDK)
  pkg_check_modules(LVAUDIO_FDK REQUIRED IMPORTED_TARGET GLOBAL fdk-aac)
endif()
if(NOT TARGET PkgConfig::LVAUDIO_SWR)
  pkg_check_modules(LVAUDIO_SWR REQUIRED IMPORTED_TARGET GLOBAL libswresample libavutil)
endif()
add_library(lumivex_aac STATIC ${CMAKE_CURRENT_LIST_DIR}/aac_encoder.cpp)
target_link_libraries(lumivex_aac PUBLIC lumivex_core PkgConfig::LVAUDIO_FDK PkgConfig::LVAUDIO_SWR)
lumivex_register_lib(lumivex_aac)

add_library(lumivex_audio STATIC
  ${CMAKE_CURRENT_LIST_DIR}/desktop_audio.cpp
  ${CMAKE_CURRENT_LIST_DIR}/desktop_audio_recorder.cpp)
target_link_libraries(lumivex_audio PUBLIC lumivex_aac lumivex_pulse lumivex_core lumivex_platform Qt5::Network)
lumivex_register_lib(lumivex_audio)
