// The service controller against a private D-Bus daemon started by the
// test, with a fake systemd on it (served from its own thread, since the
// controller's calls block the calling thread).
#include "app/servicecontroller.h"
#include "platform/systemd.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QMutex>
#include <QProcess>
#include <QThread>
#include <QtTest>

namespace {

// Root of all object paths used here. The fake is registered for the whole subtree, so it also
// receives calls to the unit objects below it.
const QString kRoot = QStringLiteral("/org/freedesktop/systemd1");

// Answers raw D-Bus messages from a table of units. The test thread changes the table while the
// bus thread reads it, so units, silent and calls are accessed under the mutex.
class FakeSystemd : public QDBusVirtualObject {
public:
    struct Unit {
        QString activeState;
        QString description;
        QString unitFileState;
    };
    QMutex mutex;
    QHash<QString, Unit> units;  // by unit name
    bool silent = false;
    QStringList calls;

    QString introspect(const QString&) const override { return QString(); }

    bool handleMessage(const QDBusMessage& m, const QDBusConnection& connection) override
    {
        QMutexLocker lock(&mutex);
        // Logged before the check for silent, so unanswered calls are recorded too. For a property
        // read the first argument is the interface, not the unit.
        calls << m.member() + QLatin1Char(' ') + m.arguments().value(0).toString();
        // Returning true claims the message, and since no reply is sent the caller is left waiting
        // until its own timeout.
        if (silent)
            return true;
        QDBusConnection bus(connection);
        const QVariantList args = m.arguments();
        if (m.path() == kRoot && m.member() == QLatin1String("GetUnit")) {
            const QString unit = args.value(0).toString();
            if (!units.contains(unit)) {
                bus.send(m.createErrorReply(QStringLiteral("org.freedesktop.systemd1.NoSuchUnit"),
                                            QStringLiteral("Unit %1 not loaded.").arg(unit)));
                return true;
            }
            bus.send(m.createReply(QVariant::fromValue(QDBusObjectPath(pathOf(unit)))));
            return true;
        }
        if (m.path() == kRoot && (m.member() == QLatin1String("StartUnit") || m.member() == QLatin1String("StopUnit"))) {
            const QString unit = args.value(0).toString();
            if (!units.contains(unit)) {
                bus.send(m.createErrorReply(QStringLiteral("org.freedesktop.systemd1.NoSuchUnit"), unit));
                return true;
            }
            // The state changes before the reply goes out, so a caller that asks right after
            // StartUnit already sees "active". There is no intermediate state and no real job
            // behind the returned path.
            units[unit].activeState =
                m.member() == QLatin1String("StartUnit") ? QStringLiteral("active") : QStringLiteral("inactive");
            bus.send(m.createReply(QVariant::fromValue(QDBusObjectPath(kRoot + QStringLiteral("/job/1")))));
            return true;
        }
        if (m.member() == QLatin1String("Get") && m.interface() == QLatin1String("org.freedesktop.DBus.Properties")) {
            for (auto it = units.constBegin(); it != units.constEnd(); ++it) {
                // Unit names are encoded and compared with the path, which avoids having to decode
                // the path. A path that matches no unit falls through to the error at the end.
                if (pathOf(it.key()) != m.path())
                    continue;
                // The arguments of Get are the interface name and then the property name, hence
                // index 1.
                const QString prop = args.value(1).toString();
                QVariant v;
                if (prop == QLatin1String("ActiveState"))
                    v = it->activeState;
                else if (prop == QLatin1String("LoadState"))
                    v = QStringLiteral("loaded");
                else if (prop == QLatin1String("Description"))
                    v = it->description;
                else if (prop == QLatin1String("UnitFileState"))
                    v = it->unitFileState;
                bus.send(m.createReply(QVariant::fromValue(QDBusVariant(v))));
                return true;
            }
        }
        bus.send(m.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"), m.member()));
        return true;
    }

    // Escapes a unit name as systemd does for object paths: characters other than letters and
    // digits become an underscore and two hex digits. "Brandelremote.service" ends up as
    // ".../unit/Brandelremote_2eservice".
    static QString pathOf(const QString& unit)
    {
        QString p = kRoot + QStringLiteral("/unit/");
        for (const QChar c : unit)
            p += c.isLetterOrNumber() ? QString(c) : QStringLiteral("_%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        return p;
    }

    // Adds the unit or replaces it as a whole, so the unit file state returns to "enabled" each
    // time. It takes the mutex itself; a caller already holding it would deadlock, because QMutex
    // is not recursive by default.
    void set(const QString& unit, const QString& state)
    {
        QMutexLocker lock(&mutex);
        units[unit] = Unit{state, QStringLiteral("Remote input helper"), QStringLiteral("enabled")};
    }
};

}  // namespace

class TestServiceController : public QObject {
    Q_OBJECT
    QProcess m_daemon;
    // Kept so that init() can point back to this bus after a test has switched to another one.
    QString m_address;
    QThread m_thread;
    FakeSystemd* m_fake = nullptr;

    // D-Bus takes the system bus address from this variable when a connection is opened. It must
    // therefore be set before the controller connects.
    void useBus(const QString& address) { qputenv("DBUS_SYSTEM_BUS_ADDRESS", address.toUtf8()); }

private slots:
    void initTestCase()
    {
        // The daemon prints its address on standard output, where it is read below. With --nofork
        // it stays a direct child, so terminate() reaches it.
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                        QStringLiteral("--print-address=1")});
        QVERIFY(m_daemon.waitForStarted(5000));
        QElapsedTimer t;
        t.start();
        // Waits for a complete line, since a first chunk of output could hold half an address. The
        // loop gives up after about five seconds, and the check below then reports the empty
        // address.
        while (!m_daemon.canReadLine() && t.elapsed() < 5000)
            m_daemon.waitForReadyRead(100);
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        QVERIFY2(!m_address.isEmpty(), "dbus-daemon gave no address");

        m_fake = new FakeSystemd;
        // Moved before it is registered, so that messages are handled in m_thread. In the test
        // thread they could not be served while a controller call blocks it. An object with a
        // parent could not be moved, so cleanupTestCase() deletes it.
        m_fake->moveToThread(&m_thread);
        m_thread.start();
        QDBusConnection bus = QDBusConnection::connectToBus(m_address, QStringLiteral("fake-systemd"));
        QVERIFY(bus.isConnected());
        QVERIFY(bus.registerVirtualObject(kRoot, m_fake, QDBusConnection::SubPath));
        // The name is claimed after the object is registered, so whoever finds the service also
        // finds the object.
        QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.systemd1")));
        useBus(m_address);
    }

    void cleanupTestCase()
    {
        // The connection goes first, so no new messages arrive; then the thread ends, and only
        // then is the fake deleted, when nothing can be running in it.
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-systemd"));
        m_thread.quit();
        m_thread.wait(3000);
        delete m_fake;
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(3000))
            m_daemon.kill();
    }

    // Runs before each test and each data row. It undoes a changed bus address and the silent mode
    // and empties the call log. The units stay, so tests for unknown units need names that no test
    // sets.
    void init()
    {
        useBus(m_address);
        QMutexLocker lock(&m_fake->mutex);
        m_fake->silent = false;
        m_fake->calls.clear();
    }

    void isRunning_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("running");
        QTest::newRow("active") << "active" << true;
        QTest::newRow("activating") << "activating" << true;
        // A unit on its way down still counts as running, as does one that is starting or
        // reloading.
        QTest::newRow("deactivating") << "deactivating" << true;
        QTest::newRow("reloading") << "reloading" << true;
        QTest::newRow("inactive") << "inactive" << false;
        QTest::newRow("failed") << "failed" << false;
    }
    void isRunning()
    {
        QFETCH(QString, state);
        QFETCH(bool, running);
        m_fake->set(QStringLiteral("Brandelremote.service"), state);
        QtServiceController controller(QStringLiteral("Brandelremote"));
        QCOMPARE(controller.isRunning(), running);
        // Locked after isRunning() has returned. Holding the mutex during the call would block the
        // handler that has to answer it.
        QMutexLocker lock(&m_fake->mutex);
        QCOMPARE(m_fake->calls.first(), QStringLiteral("GetUnit Brandelremote.service"));
    }

    void unknownUnitIsNotRunning()
    {
        QVERIFY(!QtServiceController(QStringLiteral("NoSuchThing")).isRunning());
        QVERIFY(!QtServiceController(QString()).isRunning());
    }

    void noBusIsNotRunning()
    {
        useBus(QStringLiteral("unix:path=/nonexistent/lumivex-no-bus"));
        // The fake says "active", so a true result would mean that the controller had reached the
        // old bus and not the address just set.
        m_fake->set(QStringLiteral("Brandelremote.service"), QStringLiteral("active"));
        QElapsedTimer t;
        t.start();
        QVERIFY(!QtServiceController(QStringLiteral("Brandelremote")).isRunning());
        QVERIFY(t.elapsed() < 1000);
    }

    void busWithoutSystemdIsNotRunning()
    {
        // A second private bus where nobody owns the systemd name.
        QProcess other;
        other.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                    QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
        QVERIFY(other.waitForStarted(5000));
        QElapsedTimer t;
        t.start();
        while (!other.canReadLine() && t.elapsed() < 5000)
            other.waitForReadyRead(100);
        // This bus accepts connections but has no owner for the systemd name, a different failure
        // from having no bus at all. init() restores the address for the next test.
        useBus(QString::fromUtf8(other.readLine()).trimmed());
        QVERIFY(!QtServiceController(QStringLiteral("Brandelremote")).isRunning());
        other.terminate();
        other.waitForFinished(3000);
    }

    void silentSystemdIsBounded()
    {
        m_fake->set(QStringLiteral("Brandelremote.service"), QStringLiteral("active"));
        {
            // The inner scope releases the mutex before the controller is used, since the handler
            // needs it to log the call.
            QMutexLocker lock(&m_fake->mutex);
            m_fake->silent = true;
        }
        QElapsedTimer t;
        t.start();
        QVERIFY(!QtServiceController(QStringLiteral("Brandelremote")).isRunning());
        // The limit is far below the usual D-Bus call timeout of 25 seconds, so the controller has
        // to set a shorter one of its own.
        QVERIFY2(t.elapsed() < 4000, qPrintable(QString::number(t.elapsed())));
    }

    void unitNames()
    {
        // ".service" is added only to a name without a unit suffix; "x.socket" stays as it is.
        QCOMPARE(platform::systemdUnitName(QStringLiteral("Brandelremote")), QStringLiteral("Brandelremote.service"));
        QCOMPARE(platform::systemdUnitName(QStringLiteral("x.service")), QStringLiteral("x.service"));
        QCOMPARE(platform::systemdUnitName(QStringLiteral("x.socket")), QStringLiteral("x.socket"));
    }

    void startStopAndQueries()
    {
        m_fake->set(QStringLiteral("Brandelhost.service"), QStringLiteral("inactive"));
        QtServiceController c(QStringLiteral("Brandelhost"));
        QVERIFY(c.isInstalled());
        QCOMPARE(c.serviceDescription(), QStringLiteral("Remote input helper"));
        QVERIFY(!c.isRunning());
        QVERIFY(c.start());
        // Asked through the same controller object as before start(), so the state must be read
        // anew and not remembered.
        QVERIFY(c.isRunning());
        QVERIFY(c.stop());
        QVERIFY(!c.isRunning());
        QtServiceController missing(QStringLiteral("Missing"));
        QVERIFY(!missing.isInstalled());
        // set() stored "enabled", which maps to automatic start. An unknown unit and a disabled
        // one both map to manual.
        QCOMPARE(c.startupType(), QtServiceController::AutoStartup);
        QCOMPARE(missing.startupType(), QtServiceController::ManualStartup);
        m_fake->set(QStringLiteral("Brandelhost.service"), QStringLiteral("inactive"));
        {
            QMutexLocker lock(&m_fake->mutex);
            m_fake->units[QStringLiteral("Brandelhost.service")].unitFileState = QStringLiteral("disabled");
        }
        QCOMPARE(c.startupType(), QtServiceController::ManualStartup);
        // The fake answers with a NoSuchUnit error, which has to come back as false from both
        // calls.
        QVERIFY(!missing.start());
        QVERIFY(!missing.stop());
    }
};

QTEST_GUILESS_MAIN(TestServiceController)
#include "tst_servicecontroller.moc"
