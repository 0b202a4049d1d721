# Application core.
set(_core_libs lumivex_startup lumivex_ui_main lumivex_core lumivex_platform Qt5::Concurrent)
lumivex_add_qtest(tst_logger SOURCES core/tst_logger.cpp LIBS ${_core_libs})
lumivex_add_qtest(tst_settings_worker SOURCES core/tst_settings_worker.cpp LIBS ${_core_libs})
lumivex_add_qtest(tst_startup SOURCES core/tst_startup.cpp LIBS ${_core_libs} RESOURCES XVFB)
# The program starts discovery, which broadcasts: only inside test namespaces.
lumivex_add_qtest(tst_program SOURCES core/tst_program.cpp LIBS ${_core_libs} RESOURCES XVFB NETNS TIMEOUT 180)
add_dependencies(tst_program lumivex)
