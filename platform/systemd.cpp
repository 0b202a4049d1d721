/*
 * Sends blocking method calls to the systemd manager over a bus connection that lives for one
 * query. Reading a property takes two round trips: GetUnit turns the unit name into an object
 * path, then Get on that path returns the value. A job request needs one call, since the manager
 * takes the unit by name. Failures come back as false, and the caller's string is written only
 * once a value of the right type has arrived.
 */
#include "platform/systemd.h"

#include <QAtomicInt>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>

namespace platform {

namespace {

const QString kService = QStringLiteral("org.freedesktop.systemd1");
const QString kManagerPath = QStringLiteral("/org/freedesktop/systemd1");
const QString kManager = QStringLiteral("org.freedesktop.systemd1.Manager");

QString systemBusAddress()
{
    const QString env = qEnvironmentVariable("DBUS_SYSTEM_BUS_ADDRESS");
    return env.isEmpty() ? QStringLiteral("unix:path=/run/dbus/system_bus_socket") : env;
}

// A private connection to the system bus for the lifetime of one query.
class BusSession {
public:
    // Qt keeps connections in a process-wide table by name and hands back the existing one when a
    // name is reused, so each session takes a fresh number: lumivex-systemd-0, then -1. Only
    // uniqueness matters, hence the relaxed increment. m_name must stay declared before m_bus,
    // whose initialiser reads it.
    BusSession()
        : m_name(QStringLiteral("lumivex-systemd-%1").arg(counter().fetchAndAddRelaxed(1))),
          m_bus(QDBusConnection::connectToBus(systemBusAddress(), m_name))
    {
    }
    ~BusSession() { QDBusConnection::disconnectFromBus(m_name); }
    bool ok() const { return m_bus.isConnected(); }
    QDBusMessage call(const QDBusMessage& m, int timeoutMs) { return m_bus.call(m, QDBus::Block, timeoutMs); }

private:
    static QAtomicInt& counter()
    {
        static QAtomicInt c;
        return c;
    }
    QString m_name;
    QDBusConnection m_bus;
};

bool unitPath(BusSession& bus, const QString& unit, QString* path, int timeoutMs)
{
    QDBusMessage m = QDBusMessage::createMethodCall(kService, kManagerPath, kManager, QStringLiteral("GetUnit"));
    m << unit;
    const QDBusMessage reply = bus.call(m, timeoutMs);
    // A timeout or a D-Bus error also arrives as a message, of another type, so this one test
    // covers them.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    const QVariant v = reply.arguments().first();
    if (!v.canConvert<QDBusObjectPath>())
        return false;
    *path = v.value<QDBusObjectPath>().path();
    return !path->isEmpty();
}

bool unitProperty(BusSession& bus, const QString& path, const QString& property, QString* value, int timeoutMs)
{
    QDBusMessage m = QDBusMessage::createMethodCall(kService, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                    QStringLiteral("Get"));
    m << QStringLiteral("org.freedesktop.systemd1.Unit") << property;
    const QDBusMessage reply = bus.call(m, timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    // Get wraps its result in a D-Bus variant. A reply of another shape gives an invalid QVariant
    // here and fails the type check below.
    const QVariant v = reply.arguments().first().value<QDBusVariant>().variant();
    if (v.type() != QVariant::String)
        return false;
    *value = v.toString();
    return true;
}

}  // namespace

QString systemdUnitName(const QString& serviceName)
{
    static const char* const suffixes[] = {".service", ".socket", ".target", ".timer", ".mount", ".path", ".scope"};
    // "foo.timer" is kept, while "my.app" becomes "my.app.service" because ".app" is not in the
    // list.
    for (const char* s : suffixes) {
        if (serviceName.endsWith(QLatin1String(s)))
            return serviceName;
    }
    return serviceName + QStringLiteral(".service");
}

// timeoutMs applies to each of the two calls, so with 2000 the calls can block for about 4000 ms
// in all.
bool systemdUnitProperty(const QString& serviceName, const QString& property, QString* value, int timeoutMs)
{
    if (serviceName.isEmpty())
        return false;
    BusSession bus;
    if (!bus.ok())
        return false;
    QString path;
    if (!unitPath(bus, systemdUnitName(serviceName), &path, timeoutMs))
        return false;
    return unitProperty(bus, path, property, value, timeoutMs);
}

bool systemdActiveState(const QString& serviceName, QString* state, int timeoutMs)
{
    return systemdUnitProperty(serviceName, QStringLiteral("ActiveState"), state, timeoutMs);
}

bool systemdUnitJob(const QString& method, const QString& serviceName, int timeoutMs)
{
    if (serviceName.isEmpty())
        return false;
    BusSession bus;
    if (!bus.ok())
        return false;
    QDBusMessage m = QDBusMessage::createMethodCall(kService, kManagerPath, kManager, method);
    // In "replace" mode systemd lets the new job displace a conflicting one already queued.
    m << systemdUnitName(serviceName) << QStringLiteral("replace");
    const QDBusMessage reply = bus.call(m, timeoutMs);
    // The reply comes when the job is queued, not when it has finished: poll systemdActiveState()
    // for the outcome.
    return reply.type() == QDBusMessage::ReplyMessage;
}

}  // namespace platform
