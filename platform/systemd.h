#pragma once
// Asks systemd, over the system D-Bus, about one unit. Each call opens its
// own connection (DBUS_SYSTEM_BUS_ADDRESS, else the standard socket) and
// closes it again, so a bus that appears or goes away later is seen.
#include <QString>

namespace platform {

// systemd unit name for a service name: "Name" -> "Name.service"; names
// that already carry a unit suffix are kept.
QString systemdUnitName(const QString& serviceName);

// The unit's ActiveState ("active", "inactive", "activating", ...).
// False when there is no bus, no systemd on it, no such loaded unit, or no
// answer within timeoutMs.
bool systemdActiveState(const QString& serviceName, QString* state, int timeoutMs = 2000);

// Calls a systemd manager method that takes (unit name, mode) and returns a
// job ("StartUnit", "StopUnit"); false on any failure.
bool systemdUnitJob(const QString& method, const QString& serviceName, int timeoutMs = 2000);

// A string property of the unit's org.freedesktop.systemd1.Unit interface.
bool systemdUnitProperty(const QString& serviceName, const QString& property, QString* value,
                         int timeoutMs = 2000);

}  // namespace platform
