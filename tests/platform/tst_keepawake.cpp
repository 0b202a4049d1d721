// Keep-awake requests against a private session bus with a stand-in screen
// saver service, and with no bus at all.
#include "platform/keepawake.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QtConcurrent/QtConcurrentRun>
#include <QtTest>

// Runs the client against a private dbus-daemon where a recording object plays the screen saver
// service, then against addresses with no bus behind them. The service appends a text to a list
// and adds or removes a cookie in a set, and the tests read both to see what the client asked for.
// It answers on the main thread, so a request that waits for a reply comes from a pool thread
// while QTRY_VERIFY runs the event loop here. The no-bus case starts this same executable again
// with an argument that main() handles before any test.
class FakeScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    QStringList calls;
    QSet<uint> active;
    // Raised before use, so the first cookie is 42 and the second 43. It is not reset between
    // tests, so no cookie repeats.
    uint next = 41;

public slots:
    uint Inhibit(const QString& app, const QString& reason)
    {
        calls << QStringLiteral("Inhibit %1 %2").arg(app, reason);
        active.insert(++next);
        return next;
    }
    void UnInhibit(uint cookie)
    {
        calls << QStringLiteral("UnInhibit %1").arg(cookie);
        active.remove(cookie);
    }
};

class TestKeepAwake : public QObject {
    Q_OBJECT
    QProcess daemon;
    FakeScreenSaver fake;

private slots:
    void initTestCase()
    {
        // With --nofork the daemon stays the direct child, so kill() in cleanupTestCase() reaches
        // it.
        daemon.start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        QVERIFY(daemon.waitForReadyRead(5000));
        const QByteArray address = daemon.readLine().trimmed();
        QVERIFY(!address.isEmpty());
        // Set before the first KeepAwake exists, so that a session bus lookup finds the private
        // daemon.
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/system_bus");
        // The service sits on a connection of its own, answered by this thread
        // while the client calls from another.
        QDBusConnection service = QDBusConnection::connectToBus(QString::fromLatin1(address), QStringLiteral("fake"));
        QVERIFY(service.isConnected());
        QVERIFY(service.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &fake,
                                       QDBusConnection::ExportAllSlots));
        QVERIFY(service.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));
    }
    void cleanupTestCase()
    {
        daemon.kill();
        daemon.waitForFinished(2000);
    }

    void heldExactlyWhileAcquired()
    {
        platform::KeepAwake awake;
        auto acquired = QtConcurrent::run([&] { return awake.acquire(QStringLiteral("casting")); });
        QTRY_VERIFY(acquired.isFinished());
        QVERIFY(acquired.result());
        QVERIFY(awake.held());
        QCOMPARE(fake.active.size(), 1);
        // The list is not cleared between tests. first() and the count of 1 below hold because Qt
        // Test runs functions in declaration order and this one comes first.
        QCOMPARE(fake.calls.first(), QStringLiteral("Inhibit Lumivex casting"));
        // A second acquire does not stack another request.
        QVERIFY(awake.acquire(QStringLiteral("again")));
        QCOMPARE(fake.calls.size(), 1);
        awake.release();
        QVERIFY(!awake.held());
        QTRY_VERIFY(fake.active.isEmpty());
        awake.release();  // harmless
    }

    void releasedWhenDestroyed()
    {
        {
            // The block ends the object's life with the request still held, so only its destructor
            // can give the cookie back.
            platform::KeepAwake awake;
            auto acquired = QtConcurrent::run([&] { return awake.acquire(QStringLiteral("x")); });
            QTRY_VERIFY(acquired.isFinished());
            QVERIFY(acquired.result());
            QCOMPARE(fake.active.size(), 1);
        }
        QTRY_VERIFY(fake.active.isEmpty());
    }

    void noBusFailsHonestly()
    {
        // A new process has the dead addresses in its environment from the start, whatever
        // connections this one already has.
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/session"));
        env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/system"));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--try-acquire")});
        QVERIFY(child.waitForFinished(10000));
        QCOMPARE(child.exitCode(), 3);  // acquire() said no, and nothing is held
    }
};

int main(int argc, char** argv)
{
    // Tested before qExec(), which would read the argument as an option of its own.
    if (argc > 1 && qstrcmp(argv[1], "--try-acquire") == 0) {
        QCoreApplication app(argc, argv);
        platform::KeepAwake awake;
        const bool ok = awake.acquire(QStringLiteral("probe"));
        // 1 means granted, 2 refused while held() is still true, 3 refused and not held.
        return ok ? 1 : (awake.held() ? 2 : 3);
    }
    QCoreApplication app(argc, argv);
    TestKeepAwake test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_keepawake.moc"
