#pragma once
// A session bus of the test's own (dbus-daemon on a private socket), and a
// stand-in for the desktop's notification service on it that records each
// notice it is given.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QVariantMap>

class PrivateBus {
public:
    // Starts the daemon and makes it this process's session bus; call
    // before anything opens the session bus.
    bool start()
    {
        daemon.start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                      QStringLiteral("--print-address=1")});
        if (!daemon.waitForStarted(5000) || !daemon.waitForReadyRead(5000))
            return false;
        address = QString::fromLatin1(daemon.readLine().trimmed());
        if (address.isEmpty())
            return false;
        qputenv("DBUS_SESSION_BUS_ADDRESS", address.toLatin1());
        return true;
    }
    ~PrivateBus()
    {
        if (daemon.state() != QProcess::NotRunning) {
            daemon.terminate();
            if (!daemon.waitForFinished(3000))
                daemon.kill();
            daemon.waitForFinished(3000);
        }
    }
    QString address;

private:
    QProcess daemon;
};

class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Notice {
        QString app;
        uint replaces;
        QString summary;
        QString body;
        int timeout;
    };
    QList<Notice> notices;

    // Registers the service on its own connection to the bus at `address`.
    bool registerOn(const QString& address)
    {
        QDBusConnection c = QDBusConnection::connectToBus(address, QStringLiteral("fake-notifications"));
        return c.isConnected() && c.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                                                   QDBusConnection::ExportAllSlots) &&
               c.registerService(QStringLiteral("org.freedesktop.Notifications"));
    }
    void unregister()
    {
        QDBusConnection c(QStringLiteral("fake-notifications"));
        c.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
        c.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
    }

public slots:
    uint Notify(const QString& app, uint replaces, const QString& icon, const QString& summary, const QString& body,
                const QStringList& actions, const QVariantMap& hints, int timeout)
    {
        Q_UNUSED(icon);
        Q_UNUSED(actions);
        Q_UNUSED(hints);
        notices.append({app, replaces, summary, body, timeout});
        return replaces ? replaces : uint(notices.size() + 40);
    }
    QStringList GetCapabilities() { return {QStringLiteral("body")}; }
};
