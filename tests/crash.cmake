# Crash handling: a test-only crashing program next to the uploader, and
# the tests that run it.
add_executable(crashprobe crash/crashprobe.cpp)
# Unoptimised, so the recursions stay real calls.
set_source_files_properties(crash/crashprobe.cpp PROPERTIES COMPILE_OPTIONS "-O0")
target_link_libraries(crashprobe PRIVATE -Wl,--start-group lumivex_crash lumivex_link_reverse lumivex_platform_input
  lumivex_host lumivex_platform_host lumivex_core lumivex_platform -Wl,--end-group Qt5::Core Qt5::Network Qt5::DBus)
set_target_properties(crashprobe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

lumivex_add_qtest(tst_crash SOURCES crash/tst_crash.cpp
  LIBS lumivex_crashupload lumivex_crash lumivex_host lumivex_platform_host lumivex_core lumivex_platform
       Qt5::Network Qt5::DBus TIMEOUT 180)
add_dependencies(tst_crash crashprobe lumivex-crashreport)
