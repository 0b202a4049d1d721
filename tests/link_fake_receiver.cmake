# Fake receiver: discovery, text-command, state and reverse-control channels,
# one small library each, and the fake-receiver program that runs all of them.
foreach(_ch discovery_responder command_peer state_writer reverse_writer)
  string(REGEX REPLACE "_.*" "" _short ${_ch})
  add_library(fake_receiver_${_short} STATIC ${CMAKE_CURRENT_LIST_DIR}/fake_receiver/${_ch}.cpp)
  target_include_directories(fake_receiver_${_short} PUBLIC ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(fake_receiver_${_short} PUBLIC Qt5::Network)
endforeach()

add_executable(fake-receiver ${CMAKE_CURRENT_LIST_DIR}/fake_receiver/main.cpp)
target_link_libraries(fake-receiver PRIVATE
  fake_receiver_discovery fake_receiver_command fake_receiver_state fake_receiver_reverse Qt5::Network Qt5::Widgets)

# The video and session sides come from their own fragments, which may be
# included after this one: look for them once every fragment has been read.
function(_link_fake_receiver_optional_channels)
  foreach(_pair "fake_receiver_session;FAKE_RECEIVER_HAS_SESSION"
                "fake_receiver_rtp;FAKE_RECEIVER_HAS_RTP"
                "fake_receiver_video;FAKE_RECEIVER_HAS_VIDEO")
    list(GET _pair 0 _target)
    list(GET _pair 1 _define)
    if(TARGET ${_target})
      target_link_libraries(fake-receiver PRIVATE ${_target})
      target_compile_definitions(fake-receiver PRIVATE ${_define})
    endif()
  endforeach()
endfunction()
cmake_language(DEFER CALL _link_fake_receiver_optional_channels)
