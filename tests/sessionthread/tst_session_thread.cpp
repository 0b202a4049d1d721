// Whole casts with the session thread against the fake receiver's session
// peer, video sink and sound sink on a loopback address of their own.
#include "capture/desktop_namager.h"
#include "fake_receiver/rtp_sink.h"
#include "fake_receiver/session_peer.h"
#include "fake_receiver/video_sink.h"
#include "link/desktop_rtsp.h"

#include <QDBusConnection>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// Stand-in for the desktop's screen saver service, answering on its own bus
// connection while the session thread calls it.
class FakeScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    // Cookies handed out and not yet given back. Its size is the number of inhibitions in force at
    // the moment.
    QSet<uint> active;
    int inhibits = 0;
    // Raised before use, so the first cookie is 8 and no two calls get the same one.
    uint next = 7;
public slots:
    // Qt delivers the bus call in the thread this object lives in, the test's main thread. It is
    // answered only while that thread processes events, as the QTRY macros do.
    uint Inhibit(const QString&, const QString&)
    {
        ++inhibits;
        active.insert(++next);
        return next;
    }
    void UnInhibit(uint cookie) { active.remove(cookie); }
};

namespace {
const char* const kPeer = "127.0.0.71";

// Reduces the recorded requests to their kinds in order of arrival. It is a snapshot, and a
// running cast may add to the peer's list right after it.
QStringList kinds(const SessionPeer& peer)
{
    QStringList out;
    for (const SessionPeerRequest& r : peer.requests())
        out << r.kind;
    return out;
}

// A port that never completes a connection: its accept queue is full, so
// the kernel drops further connection requests.
struct SilentPort {
    // Stays -1 until open() has made a socket, which tells the destructor whether there is one to
    // close.
    int listener = -1;
    QVector<int> fillers;
    bool open(const char* address, quint16 port)
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        inet_pton(AF_INET, address, &a.sin_addr);
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        // A backlog of 0 keeps the accept queue as short as the kernel allows, and nothing ever
        // calls accept(), so a few connections fill it.
        if (::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener, 0) != 0)
            return false;
        for (int i = 0; i < 3; ++i) {
            // Non-blocking, because a connect that no longer fits into the queue would otherwise
            // hold up the test itself. The result is not checked, since a connection in progress
            // is reported as an error.
            int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
            fillers << c;
        }
        // Gives the kernel time to finish the handshakes, so that the queue is full before the
        // session thread tries the port.
        QThread::msleep(100);
        return true;
    }
    ~SilentPort()
    {
        for (int c : fillers)
            ::close(c);
        if (listener >= 0)
            ::close(listener);
    }
};

// Owns the session thread and a spy on its status codes. A failed check returns from the test
// function at once, and the destructor then still ends the cast.
struct Cast {
    desktop_rtsp* rtsp;
    QSignalSpy* status;
    explicit Cast(const char* host)
    {
        rtsp = new desktop_rtsp(host, false, 0);
        rtsp->startReverseControl = false;  // no port 52020 here; it has tests of its own
        rtsp->setUnusedFlag(true);
        // The spy is attached before any test calls startRTSP(), so even the first status code is
        // recorded.
        status = new QSignalSpy(rtsp, SIGNAL(notifyStatus(int)));
    }
    ~Cast()
    {
        // The order matters: the thread is stopped first, so that it no longer emits when the spy
        // and then the sender are deleted.
        rtsp->stopRTSP();
        delete status;
        delete rtsp;
    }
    // Status codes in the order they were emitted. The tests compare the whole list, so an extra
    // or repeated code fails them too.
    QList<int> codes() const
    {
        QList<int> out;
        for (const QList<QVariant>& args : *status)
            out << args.first().toInt();
        return out;
    }
};
}  // namespace

class TestSessionThread : public QObject {
    Q_OBJECT
    QProcess bus;
    FakeScreenSaver screenSaver;

private slots:
    void initTestCase()
    {
        // The application name is part of the data path that aspectRatioChangeSendsParameter()
        // writes to, so it is set before any test runs.
        QCoreApplication::setApplicationName(QStringLiteral("Lumivex"));
        bus.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        // The daemon prints its address as one line once it is ready. trimmed() below removes the
        // line end, which would otherwise become part of the address.
        QVERIFY(bus.waitForReadyRead(5000));
        const QByteArray address = bus.readLine().trimmed();
        // Qt opens its shared session bus connection once and keeps it, so the variable must point
        // to the private bus before anything in this process uses that connection.
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        QDBusConnection service = QDBusConnection::connectToBus(QString::fromLatin1(address), QStringLiteral("saver"));
        // The object is registered before the service name, so whoever finds the name on the bus
        // also finds the object behind it.
        QVERIFY(service.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &screenSaver,
                                       QDBusConnection::ExportAllSlots));
        QVERIFY(service.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));
    }
    void cleanupTestCase()
    {
        bus.kill();
        bus.waitForFinished(2000);
    }

    void keptAwakeExactlyWhileCasting_data()
    {
        QTest::addColumn<bool>("reachable");
        QTest::newRow("cast") << true;
        QTest::newRow("session port refused") << false;
    }
    void keptAwakeExactlyWhileCasting()
    {
        QFETCH(bool, reachable);
        SessionPeer peer(QHostAddress(QString::fromLatin1(kPeer)));
        peer.setPorts(0, 0);
        VideoSink video;
        if (reachable) {
            QVERIFY2(peer.start(), qPrintable(peer.errorString()));
            QVERIFY2(video.listen(QHostAddress(QString::fromLatin1(kPeer))), qPrintable(video.errorString()));
        }
        // The fake service lives through all tests and its counter is never reset, so only the
        // difference made by this cast is meaningful.
        const int before = screenSaver.inhibits;
        Cast cast(kPeer);
        cast.rtsp->startRTSP();
        if (reachable) {
            QTRY_COMPARE_WITH_TIMEOUT(cast.codes(), QList<int>{0}, 10000);
            QCOMPARE(screenSaver.active.size(), 1);
            cast.rtsp->stopRTSP();
        } else {
            // Neither the peer nor the video sink was started in this row, so the session port
            // refuses the connection and the cast reports 256 without a 0 before it.
            QTRY_COMPARE_WITH_TIMEOUT(cast.codes(), QList<int>{256}, 10000);
            QTRY_VERIFY(!cast.rtsp->isRunning());
        }
        // Holds for both rows: a cast that never connects also asks for one inhibition, and it
        // must give that one back.
        QCOMPARE(screenSaver.inhibits, before + 1);
        // The release arrives as a bus call that needs the event loop, so it may come in after the
        // thread has ended.
        QTRY_VERIFY(screenSaver.active.isEmpty());
    }

    void normalCastThenUserStop()
    {
        SessionPeer peer(QHostAddress(QString::fromLatin1(kPeer)));
        RtpSink sound(QHostAddress(QString::fromLatin1(kPeer)));
        QVERIFY2(sound.start(), qPrintable(sound.errorString()));
        // The peer announces these ports in its answer to the audio SETUP, which is how the thread
        // learns to send its sound to this sink.
        peer.setPorts(sound.port(), sound.port() + 1);
        QVERIFY2(peer.start(), qPrintable(peer.errorString()));
        VideoSink video;
        QVERIFY2(video.listen(QHostAddress(QString::fromLatin1(kPeer))), qPrintable(video.errorString()));

        Cast cast(kPeer);
        QElapsedTimer t;
        t.start();
        cast.rtsp->startRTSP();
        QVERIFY(cast.rtsp->isRunning());
        QTRY_COMPARE_WITH_TIMEOUT(cast.codes(), QList<int>{0}, 10000);
        // Video and sound flow; heartbeats about once a second.
        QTRY_VERIFY_WITH_TIMEOUT(video.decodedFrames() >= 5, 10000);
        // Leaves time for several heartbeats. The check below wants at least four requests, that
        // is both SETUPs and two OPTIONS.
        QTest::qWait(2600);
        QVERIFY(sound.waitForDatagrams(10, 5000));
        const QStringList seen = kinds(peer);
        QVERIFY2(seen.size() >= 4, qPrintable(seen.join(',')));
        QCOMPARE(seen.mid(0, 3), (QStringList{"SETUP video", "SETUP audio", "OPTIONS"}));
        const int heartbeats = seen.count(QStringLiteral("OPTIONS"));
        const double seconds = t.elapsed() / 1000.0;
        // The clock also covers connecting and setup, and waits are not exact, hence the margin of
        // two. After 6.4 s, for example, 4 to 8 heartbeats pass.
        QVERIFY2(heartbeats >= int(seconds) - 2 && heartbeats <= int(seconds) + 2,
                 qPrintable(QStringLiteral("%1 heartbeats in %2 s").arg(heartbeats).arg(seconds)));

        cast.rtsp->stopRTSP();
        // Checked without waiting: stopRTSP() must not return before the thread has ended.
        QVERIFY(!cast.rtsp->isRunning());
        // A heartbeat may still have gone out between the snapshot and the
        // stop: wait for the farewell itself.
        QVERIFY(peer.waitForRequests(seen.size() + 1, 3000));
        QTRY_COMPARE_WITH_TIMEOUT(kinds(peer).last(), QStringLiteral("TEARDOWN"), 3000);
        QCOMPARE(cast.codes(), QList<int>{0});  // exactly one status 0, nothing else
        QVERIFY2(video.problems().isEmpty(), qPrintable(video.problems().join('\n')));
        QCOMPARE(sound.headerFaults(), 0);
        // A second stop after the end returns at once.
        QElapsedTimer s;
        s.start();
        cast.rtsp->stopRTSP();
        QVERIFY(s.elapsed() < 100);
    }

    void receiverEndsTheCast_data()
    {
        QTest::addColumn<int>("how");
        QTest::newRow("session connection closed") << 0;
        QTest::newRow("video connection closed") << 1;
    }
    void receiverEndsTheCast()
    {
        QFETCH(int, how);
        auto peer = std::make_unique<SessionPeer>(QHostAddress(QString::fromLatin1(kPeer)));
        peer->setPorts(0, 0);  // no data port: video only
        QVERIFY(peer->start());
        VideoSink video;
        QVERIFY2(video.listen(QHostAddress(QString::fromLatin1(kPeer))), qPrintable(video.errorString()));
        Cast cast(kPeer);
        cast.rtsp->startRTSP();
        QTRY_COMPARE_WITH_TIMEOUT(cast.codes(), QList<int>{0}, 10000);
        // The first three requests are the two SETUPs and a heartbeat, so the connection is cut in
        // a cast that is fully running.
        QVERIFY(peer->waitForRequests(3, 3000));
        if (how == 0) {
            peer->stop();
        } else {
            video.closeConnection();
        }
        // 259 has to follow the 0 of the successful start exactly once, whichever of the two
        // connections was closed.
        QTRY_COMPARE_WITH_TIMEOUT(cast.codes(), (QList<int>{0, 259}), 8000);
        QTRY_VERIFY_WITH_TIMEOUT(!cast.rtsp->isRunning(), 8000);
        // The farewell belongs to a stop by the user. When the receiver ends the cast, none may be
        // sent.
        QVERIFY(!kinds(*peer).contains(QStringLiteral("TEARDOWN")));
    }

    void videoPortRefused()
    {
        SessionPeer peer(QHostAddress(QString::fromLatin1(kPeer)));
        peer.setPorts(0, 0);
        QVERIFY2(peer.start(), qPrintable(peer.errorString()));
        Cast cast(kPeer);  // nobody listens on the video port
        QElapsedTimer t;
        t.start();
        cast.rtsp->startRTSP();
        // The session peer does answer here, so 260 stands for the video connection alone, in
        // contrast to 256 for the session port. No 0 comes first, because the cast never got
        // going.
        QTRY_COMPARE_WITH_TIMEOUT(cast.codes(), QList<int>{260}, 10000);
        // A refusal is final at once here; only a silent port takes the 3 s.
        QVERIFY2(t.elapsed() < 8000, qPrintable(QString::number(t.elapsed())));
        QTRY_VERIFY_WITH_TIMEOUT(!cast.rtsp->isRunning(), 8000);
        QVERIFY(!kinds(peer).contains(QStringLiteral("TEARDOWN")));
    }

    void sessionPortFailures_data()
    {
        QTest::addColumn<int>("how");
        QTest::addColumn<int>("minMs");
        QTest::addColumn<int>("maxMs");
        QTest::newRow("refused") << 0 << 30 << 2000;
        // No refusal comes back from this port, so the thread has to wait out its own time limit.
        // The lower bound shows that it does not give up early.
        QTest::newRow("silent") << 1 << 5500 << 9000;
        QTest::newRow("not an address") << 2 << 30 << 2000;
    }
    void sessionPortFailures()
    {
        QFETCH(int, how);
        QFETCH(int, minMs);
        QFETCH(int, maxMs);
        SilentPort silent;
        if (how == 1)
            QVERIFY(silent.open("127.0.0.72", 51040));
        const char* host = how == 0 ? "127.0.0.73" : how == 1 ? "127.0.0.72" : "receiver.invalid";
        Cast cast(host);
        QElapsedTimer t;
        t.start();
        cast.rtsp->startRTSP();
        // The wait is longer than the largest maxMs of 9000, so a slow failure is judged by the
        // time check below.
        QTRY_COMPARE_WITH_TIMEOUT(cast.codes(), QList<int>{256}, 10000);
        QVERIFY2(t.elapsed() >= minMs && t.elapsed() <= maxMs, qPrintable(QString::number(t.elapsed())));
        QTRY_VERIFY(!cast.rtsp->isRunning());
    }

    void aspectRatioChangeSendsParameter()
    {
        SessionPeer peer(QHostAddress(QString::fromLatin1(kPeer)));
        peer.setPorts(0, 0);
        QVERIFY2(peer.start(), qPrintable(peer.errorString()));
        VideoSink video;
        QVERIFY2(video.listen(QHostAddress(QString::fromLatin1(kPeer))), qPrintable(video.errorString()));
        Cast cast(kPeer);
        cast.rtsp->startRTSP();
        QTRY_COMPARE_WITH_TIMEOUT(cast.codes(), QList<int>{0}, 10000);
        {
            // The inner block ends the life of the QSettings object, which writes the file before
            // the wait begins. The running cast has to notice the new value by itself.
            QSettings s(QStandardPaths::writableLocation(QStandardPaths::DataLocation) + "/Trelvo.ini",
                        QSettings::IniFormat);
            s.setValue(QStringLiteral("AspectRatio"), 3);
        }
        QTRY_VERIFY_WITH_TIMEOUT(kinds(peer).contains(QStringLiteral("SET_PARAMETER")), 4000);
        int found = 0;
        for (const SessionPeerRequest& r : peer.requests())
            if (r.kind == QLatin1String("SET_PARAMETER"))
                ++found;
        // One change of the setting leads to one request. A repeated SET_PARAMETER seen by now
        // would fail here.
        QCOMPARE(found, 1);
        cast.rtsp->stopRTSP();
    }

    void pauseWithoutSound()
    {
        SessionPeer peer(QHostAddress(QString::fromLatin1(kPeer)));
        peer.setPorts(0, 0);
        QVERIFY2(peer.start(), qPrintable(peer.errorString()));
        VideoSink video;
        QVERIFY2(video.listen(QHostAddress(QString::fromLatin1(kPeer))), qPrintable(video.errorString()));
        Cast cast(kPeer);
        QVERIFY(!cast.rtsp->isMirrorPaused());  // nothing to pause yet
        // A pause before the start must not keep the cast from coming up: status 0 is still
        // expected below.
        cast.rtsp->pauseMirror();
        cast.rtsp->startRTSP();
        QTRY_COMPARE_WITH_TIMEOUT(cast.codes(), QList<int>{0}, 10000);
        cast.rtsp->pauseMirror();
        QVERIFY(cast.rtsp->isMirrorPaused());
        cast.rtsp->resumeMirror();
        QVERIFY(!cast.rtsp->isMirrorPaused());
        cast.rtsp->stopRTSP();
        QVERIFY(!cast.rtsp->isMirrorPaused());
    }
};

// The application object made here supplies the event loop that the QTRY waits and the fake screen
// saver's bus calls depend on.
QTEST_MAIN(TestSessionThread)
#include "tst_session_thread.moc"
