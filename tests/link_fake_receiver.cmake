# Fake receiver: discovery, text-command, state and reverse-control channels,
# one small library each, and the fake-receiver program that runs all of them.
# The state and reverse-control writers share one server.
add_library(fake_receiver_scripted STATIC ${CMAKE_CURRENT_LIST_DIR}/fake_receiver/scripted_server.cpp)
target_include_directories(fake_receiver_scripted PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(fake_receiver_scripted PUBLIC Qt5::Network)
foreach(_ch discovery_responder command_peer state_writer reverse_writer moderator_peer)
  string(REGEX REPLACE "_.*" "" _short ${_ch})
  add_library(fake_receiver_${_short} STATIC ${CMAKE_CURRENT_LIST_DIR}/fake_receiver/${_ch}.cpp)
  target_include_directories(fake_receiver_${_short} PUBLIC ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(fake_receiver_${_short} PUBLIC Qt5::Network)
endforeach()

target_link_libraries(fake_receiver_state PUBLIC fake_receiver_scripted)
target_link_libraries(fake_receiver_reverse PUBLIC fake_receiver_scripted)

target_sources(fake_receiver_discovery PRIVATE ${CMAKE_CURRENT_LIST_DIR}/fake_receiver/discovery_flood.cpp)

add_executable(fake-receiver ${CMAKE_CURRENT_LIST_DIR}/fake_receiver/main.cpp)
target_link_libraries(fake-receiver PRIVATE
  fake_receiver_discovery fake_receiver_command fake_receiver_state fake_receiver_reverse fake_receiver_moderator fake_receiver_session
  fake_receiver_video Qt5::Network Qt5::Widgets)

