# libFuzzer harnesses, one per parser of receiver input; built only with
# -DLUMIVEX_FUZZ=ON (clang, ASan, UBSan) into <build>/fuzz. Seeds live in
# tests/fuzz/corpus/<harness>/; tools/run-fuzz.sh runs them all.
if(LUMIVEX_FUZZ)
  set(_fuzz_dir ${CMAKE_CURRENT_LIST_DIR}/fuzz)
  add_custom_target(lumivex_fuzz)
  function(lumivex_add_fuzzer name)
    cmake_parse_arguments(F "" "" "LIBS" ${ARGN})
    add_executable(${name} ${_fuzz_dir}/${name}.cpp)
    target_include_directories(${name} PRIVATE ${_fuzz_dir})
    target_link_libraries(${name} PRIVATE -Wl,--start-group ${F_LIBS} -Wl,--end-group)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
    add_dependencies(lumivex_fuzz ${name})
  endfunction()

  lumivex_add_fuzzer(fuzz_discovery LIBS lumivex_link_discovery lumivex_core lumivex_platform)
  lumivex_add_fuzzer(fuzz_command_reply LIBS lumivex_link_commands lumivex_link_discovery lumivex_core lumivex_platform)
  lumivex_add_fuzzer(fuzz_state_text LIBS lumivex_link_commands lumivex_core lumivex_platform)
  lumivex_add_fuzzer(fuzz_session_reply LIBS lumivex_session_protocol lumivex_host lumivex_platform_host
                     lumivex_core lumivex_platform)
  lumivex_add_fuzzer(fuzz_audio_plist LIBS lumivex_session_protocol lumivex_host lumivex_platform_host
                     lumivex_core lumivex_platform)
  lumivex_add_fuzzer(fuzz_reverse_control LIBS lumivex_link_reverse lumivex_platform_input lumivex_host
                     lumivex_platform_host lumivex_core lumivex_platform)
endif()
if(LUMIVEX_FUZZ AND TARGET lumivex_link_preview)
  lumivex_add_fuzzer(fuzz_preview LIBS lumivex_link_preview lumivex_link_discovery lumivex_core lumivex_platform
                     Qt5::Gui)
endif()
if(LUMIVEX_FUZZ AND TARGET lumivex_link_moderator)
  lumivex_add_fuzzer(fuzz_moderator LIBS lumivex_link_moderator lumivex_core lumivex_platform Qt5::Network
                     Qt5::Widgets)
  target_sources(fuzz_moderator PRIVATE ${CMAKE_SOURCE_DIR}/ui/windows/moderatordocs.cpp
                 ${CMAKE_SOURCE_DIR}/ui/windows/networktext.cpp)
endif()
if(LUMIVEX_FUZZ AND TARGET lumivex_x11)
  lumivex_add_fuzzer(fuzz_window_props LIBS lumivex_x11 lumivex_core lumivex_platform)
endif()
# The window's own moderator document readers are pure functions: compiled
# in here, without the window libraries.
if(LUMIVEX_FUZZ AND EXISTS ${CMAKE_SOURCE_DIR}/ui/windows/moderatordocs.cpp)
  lumivex_add_fuzzer(fuzz_moderator_docs LIBS Qt5::Widgets)
  target_sources(fuzz_moderator_docs PRIVATE ${CMAKE_SOURCE_DIR}/ui/windows/moderatordocs.cpp
                 ${CMAKE_SOURCE_DIR}/ui/windows/networktext.cpp ${CMAKE_SOURCE_DIR}/app/displaytext.cpp)
endif()
