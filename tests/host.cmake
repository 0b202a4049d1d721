# Host network information and the service controller.
set(_host_libs lumivex_host lumivex_platform_host lumivex_core lumivex_platform Qt5::Network Qt5::DBus)
lumivex_add_qtest(tst_hostinfo_rules SOURCES host/tst_hostinfo_rules.cpp LIBS ${_host_libs})
lumivex_add_qtest(tst_hostinfo_netns SOURCES host/tst_hostinfo_netns.cpp LIBS ${_host_libs} NETNS TIMEOUT 60)
lumivex_add_qtest(tst_servicecontroller SOURCES host/tst_servicecontroller.cpp LIBS ${_host_libs} TIMEOUT 60)
