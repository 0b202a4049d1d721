// The capture worker end to end under Xvfb: a known picture on the screen is
// grabbed, encoded, framed and sent to the fake receiver, which checks every
// packet and decodes the stream.
#include "app/settings.h"
#include "capture/IScreenGrabber.h"
#include "capture/capturebackends.h"
#include "capture/desktop_namager.h"
#include "capture/uacframes.h"
#include "fake_receiver/video_sink.h"
#include "screen_fixture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QtTest>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace screenfixture;

namespace {

// Every test has its own loopback address, so a late packet of one test can
// never reach the next one's receiver.
QString address(int n)
{
    return QStringLiteral("127.0.4.%1").arg(n);
}

// Binds a listening TCP socket on ip:port (SO_REUSEADDR) on `fd`; the
// reason when it cannot.
QString listenOn(int fd, const QString& ip, quint16 port, int backlog)
{
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, ip.toLatin1().constData(), &a.sin_addr);
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, backlog) != 0)
        return QStringLiteral("cannot listen on %1:%2: %3").arg(ip).arg(port).arg(QString::fromLocal8Bit(strerror(errno)));
    return QString();
}

// The fake receiver and a sender aimed at it. A receiver that cannot listen
// leaves `failure` saying why; the test checks it before it casts.
struct Cast {
    VideoSink sink;
    desktop_namager* sender = nullptr;
    QString failure;

    explicit Cast(int n, bool listen = true)
    {
        if (listen && !sink.listen(QHostAddress(address(n))))
            failure = sink.errorString();
        sender = new desktop_namager(address(n), false, 0);
        sender->setDrawCursor(true);
    }
    ~Cast()
    {
        sender->stopMirror();
        delete sender->fpsText;
        delete sender;
    }
    int frames() const { return sink.count(VIDEO_PACKET_FRAME); }
};

// A listening socket whose queue is already full: connection attempts get
// no answer at all, as from a receiver that does not respond.
struct SilentPort {
    int listener = -1;
    int fillers[2] = {-1, -1};
    QString failure;
    explicit SilentPort(const QString& ip)
    {
        listener = socket(AF_INET, SOCK_STREAM, 0);
        failure = listenOn(listener, ip, PORT_VIDEO, 0);
        if (!failure.isEmpty())
            return;
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_port = htons(PORT_VIDEO);
        inet_pton(AF_INET, ip.toLatin1().constData(), &a.sin_addr);
        for (int& f : fillers) {
            f = socket(AF_INET, SOCK_STREAM, 0);
            fcntl(f, F_SETFL, O_NONBLOCK);
            ::connect(f, reinterpret_cast<sockaddr*>(&a), sizeof a);
        }
        QThread::msleep(100);
    }
    ~SilentPort()
    {
        for (int f : fillers) {
            if (f >= 0)
                close(f);
        }
        close(listener);
    }
};

} // namespace

class TestVideoCast : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void knownPictureArrives();
    void restartSendsParameterSetsAndKeyFrame();
    void connectFailure_data();
    void connectFailure();
    void takenPortIsReported_data();
    void takenPortIsReported();
    void receiverClosesMidCast();
    void stopWhileReceiverStalls();
    void pauseSendsNothingUntilResume();
    void secureDesktop_data();
    void secureDesktop();
    void bitrateFromSettings_data();
    void bitrateFromSettings();
    void extendSwitchWithOneMonitor();
    void failedDuplicationFallsBackForGood();
    void cleanupTestCase();

private:
    QImage picture;
    PatternWindow* window = nullptr;
};

void TestVideoCast::initTestCase()
{
    picture = pattern(1920, 1080);
    window = new PatternWindow(picture);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QTest::qWait(300);
}

void TestVideoCast::cleanupTestCase()
{
    delete window;
}

void TestVideoCast::knownPictureArrives()
{
    // The plain grabber sends every interval; duplication repeats a still
    // screen only every 200 ms (its own test covers it).
    const CaptureBackends saved = captureBackends();
    captureBackends().duplicationAvailable = nullptr;
    struct Restore {
        const CaptureBackends& b;
        ~Restore() { captureBackends() = b; }
    } restore{saved};
    const QPoint pointer(800, 500);
    QCursor::setPos(pointer);
    Cast cast(1);
    QVERIFY2(cast.failure.isEmpty(), qPrintable(cast.failure));
    cast.sender->startMirror();
    QTRY_VERIFY_WITH_TIMEOUT(cast.sink.decodedFrames() >= 25, 10000);
    QCOMPARE(cast.sender->status.load(), 0);
    QVERIFY(cast.sender->isConnectSuccess.load());

    const auto& packets = cast.sink.packets();
    QCOMPARE(packets[0].type, uint16_t(VIDEO_PACKET_CONFIG));
    QCOMPARE(packets[1].type, uint16_t(VIDEO_PACKET_FRAME));
    QVERIFY(packets[1].keyFrame);
    QCOMPARE(cast.sink.count(VIDEO_PACKET_CONFIG), 1);
    QCOMPARE(cast.sink.problems(), QStringList());

    const QImage frame = cast.sink.lastFrame();
    QCOMPARE(frame.size(), QSize(1920, 1080));
    const QImage expected = withCursor(picture, pointer);
    const double whole = VideoSink::psnr(frame, expected);
    QVERIFY2(whole > 35, qPrintable(QString::number(whole)));
    // The pointer is in the picture, where it is on the screen: the inside
    // of the marker square (its edges blur with the colour subsampling).
    const QRect inside(pointer - QPoint(kHotX, kHotY) + QPoint(3, 3), QSize(kCursorSize - 6, kCursorSize - 6));
    const double withPointer = VideoSink::psnr(frame, expected, inside);
    const double withoutPointer = VideoSink::psnr(frame, picture, inside);
    QVERIFY2(withPointer > 25 && withoutPointer < 12,
             qPrintable(QStringLiteral("%1 / %2").arg(withPointer).arg(withoutPointer)));

    // About 20 frames a second, and the statistics text says so.
    // The first window also holds the connection and the first key frame: use a later one.
    QTRY_VERIFY_WITH_TIMEOUT(!cast.sender->fpsTextCopy().isEmpty(), 3000);
    const QString first = cast.sender->fpsTextCopy();
    QTRY_VERIFY_WITH_TIMEOUT(cast.sender->fpsTextCopy() != first, 3000);
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("^(\\d+) FPS (\\d+) KB/S (\\d+)/(-?\\d+) ms$"))
                                          .match(cast.sender->fpsTextCopy());
    QVERIFY2(m.hasMatch(), qPrintable(cast.sender->fpsTextCopy()));
    QVERIFY2(m.captured(1).toInt() >= 15 && m.captured(1).toInt() <= 22, qPrintable(m.captured(0)));

    QElapsedTimer t;
    t.start();
    cast.sender->stopMirror();
    QVERIFY(t.elapsed() < 1500);
    QTRY_VERIFY_WITH_TIMEOUT(!cast.sink.isConnected(), 3000);
    QCOMPARE(cast.sink.problems(), QStringList());
}

// A cast stopped and started again on the same worker is a new connection
// with the same encoder: the receiver still gets parameter sets first and a
// key frame right after them.
void TestVideoCast::restartSendsParameterSetsAndKeyFrame()
{
    Cast cast(2);
    QVERIFY2(cast.failure.isEmpty(), qPrintable(cast.failure));
    cast.sender->startMirror();
    QTRY_VERIFY_WITH_TIMEOUT(cast.frames() >= 10, 5000);
    cast.sender->stopMirror();
    const int before = cast.sink.packets().size();
    cast.sender->startMirror();
    QTRY_VERIFY_WITH_TIMEOUT(cast.sink.packets().size() >= before + 6, 5000);
    QCOMPARE(cast.sink.connections(), 2);
    const auto& p = cast.sink.packets();
    QCOMPARE(p[before].type, uint16_t(VIDEO_PACKET_CONFIG));
    QCOMPARE(p[before].connection, 2);
    QVERIFY(p[before + 1].keyFrame);
    QCOMPARE(cast.sink.problems(), QStringList());
    QCOMPARE(cast.sender->status.load(), 0);
}

void TestVideoCast::connectFailure_data()
{
    QTest::addColumn<int>("host");
    QTest::addColumn<bool>("silent");
    QTest::addColumn<int>("minMs");
    QTest::addColumn<int>("maxMs");
    // Linux answers a closed port at once; a receiver that does not answer
    // at all is given up after the 3 s connect limit.
    QTest::newRow("port refused") << 3 << false << 0 << 1000;
    QTest::newRow("no answer") << 4 << true << 2900 << 4500;
}

void TestVideoCast::connectFailure()
{
    QFETCH(int, host);
    QFETCH(bool, silent);
    QFETCH(int, minMs);
    QFETCH(int, maxMs);
    std::unique_ptr<SilentPort> port(silent ? new SilentPort(address(host)) : nullptr);
    QVERIFY2(!port || port->failure.isEmpty(), qPrintable(port ? port->failure : QString()));
    Cast cast(host, false);
    QElapsedTimer t;
    t.start();
    cast.sender->startMirror();
    QTRY_COMPARE_WITH_TIMEOUT(cast.sender->status.load(), int(desktop_namager::STATUS_ERROR_CONNECT_H264), 6000);
    const qint64 ms = t.elapsed();
    QVERIFY2(ms >= minMs && ms <= maxMs, qPrintable(QString::number(ms)));
    QVERIFY(!cast.sender->isConnectSuccess.load());
    // The loop is over: stopping returns at once.
    t.restart();
    cast.sender->stopMirror();
    QVERIFY(t.elapsed() < 200);
}

void TestVideoCast::takenPortIsReported_data()
{
    QTest::addColumn<bool>("silent");
    QTest::newRow("receiver") << false;
    QTest::newRow("silent port") << true;
}

// A fixture whose port is already taken does not start, and says where and
// why, so that its test fails with that reason.
void TestVideoCast::takenPortIsReported()
{
    QFETCH(bool, silent);
    QTcpServer holder;
    QVERIFY2(holder.listen(QHostAddress(address(14)), PORT_VIDEO), qPrintable(holder.errorString()));
    QString failure;
    if (silent) {
        SilentPort port(address(14));
        failure = port.failure;
    } else {
        Cast cast(14);
        failure = cast.failure;
    }
    QVERIFY2(failure.contains(QStringLiteral("127.0.4.14:51030")), qPrintable(failure));
    QVERIFY2(failure.contains(QStringLiteral("already in use")), qPrintable(failure));
}

void TestVideoCast::receiverClosesMidCast()
{
    Cast cast(5);
    QVERIFY2(cast.failure.isEmpty(), qPrintable(cast.failure));
    cast.sender->startMirror();
    QTRY_VERIFY_WITH_TIMEOUT(cast.frames() >= 10, 5000);
    cast.sink.closeConnection();
    QTRY_COMPARE_WITH_TIMEOUT(cast.sender->status.load(), int(desktop_namager::STATUS_ERROR_STREAM_H264), 5000);
    QVERIFY(cast.sender->isConnectSuccess.load());
    QElapsedTimer t;
    t.start();
    cast.sender->stopMirror();
    QVERIFY(t.elapsed() < 200);
}

// A receiver that takes no more bytes holds the sender inside a packet; a
// stop still ends the loop at once, with the rest of the packet unsent.
void TestVideoCast::stopWhileReceiverStalls()
{
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    struct Closer {
        int fd;
        ~Closer() { close(fd); }
    } closeListener{listener};
    const int small = 4096;
    setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &small, sizeof small); // the accepted socket inherits it
    const QString failure = listenOn(listener, address(11), PORT_VIDEO, 1);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));

    Cast cast(11, false);
    cast.sender->startMirror();
    const int peer = accept(listener, nullptr, nullptr); // and never read
    QVERIFY(peer >= 0);
    QTest::qWait(1000); // the key frame alone is far more than the buffers hold
    QVERIFY(!cast.sender->isConnectSuccess.load());
    QElapsedTimer t;
    t.start();
    cast.sender->stopMirror();
    QVERIFY2(t.elapsed() < 500, qPrintable(QString::number(t.elapsed())));
    QCOMPARE(cast.sender->status.load(), 0);
    close(peer);
}

void TestVideoCast::pauseSendsNothingUntilResume()
{
    Cast cast(6);
    QVERIFY2(cast.failure.isEmpty(), qPrintable(cast.failure));
    cast.sender->startMirror();
    QTRY_VERIFY_WITH_TIMEOUT(cast.frames() >= 5, 5000);
    cast.sender->pauseMirror();
    QVERIFY(cast.sender->isMirrorPaused());
    QTest::qWait(300); // a frame already on its way may still land
    const int paused = cast.frames();
    window->setPicture(pattern(1920, 1080, 40)); // changes that would be sent
    QTest::qWait(1200);
    QCOMPARE(cast.frames(), paused);
    cast.sender->resumeMirror();
    QVERIFY(!cast.sender->isMirrorPaused());
    QTRY_VERIFY_WITH_TIMEOUT(cast.frames() >= paused + 10, 3000);
    QCOMPARE(cast.sink.problems(), QStringList());
    const double db = VideoSink::psnr(cast.sink.lastFrame(), pattern(1920, 1080, 40), QRect(0, 360, 1920, 360));
    window->setPicture(picture);
    QVERIFY2(db > 30, qPrintable(QString::number(db)));
}

void TestVideoCast::secureDesktop_data()
{
    QTest::addColumn<QSize>("block");
    QTest::addColumn<bool>("shown");
    QTest::newRow("block of the screen's size") << QSize(1920, 1080) << true;
    QTest::newRow("block of another size") << QSize(1280, 720) << false;
}

// While the companion says the secure desktop shows, its frames replace the
// grab; a block of the wrong size means no frames at all; once it is gone,
// the screen is sent again.
void TestVideoCast::secureDesktop()
{
    QFETCH(QSize, block);
    QFETCH(bool, shown);
    QCursor::setPos(10, 1000);
    Cast cast(7);
    QVERIFY2(cast.failure.isEmpty(), qPrintable(cast.failure));
    cast.sender->startMirror();
    QTRY_VERIFY_WITH_TIMEOUT(cast.frames() >= 5, 5000);

    QProcess publisher;
    publisher.start(qEnvironmentVariable("LUMIVEX_BINARY_DIR") + QStringLiteral("/tests/lumivex-uac-publisher"),
                    {"--width", QString::number(block.width()), "--height", QString::number(block.height()),
                     "--color", "ff8000", "--seconds", "20"});
    QVERIFY(publisher.waitForReadyRead(5000));
    QCOMPARE(publisher.readLine().trimmed(), QByteArray("ready"));
    QTest::qWait(300);
    const int before = cast.frames();
    QTest::qWait(1000);
    QImage orange(1920, 1080, QImage::Format_RGB32);
    orange.fill(QColor(255, 128, 0));
    if (shown) {
        QVERIFY(cast.frames() > before + 10);
        const double db = VideoSink::psnr(cast.sink.lastFrame(), orange);
        QVERIFY2(db > 35, qPrintable(QString::number(db)));
    } else {
        QCOMPARE(cast.frames(), before);
    }
    publisher.closeWriteChannel();
    QVERIFY(publisher.waitForFinished(5000));
    const int after = cast.frames();
    QTRY_VERIFY_WITH_TIMEOUT(cast.frames() >= after + 10, 3000);
    const double db = VideoSink::psnr(cast.sink.lastFrame(), picture, QRect(0, 0, 1920, 900));
    QVERIFY2(db > 35, qPrintable(QString::number(db)));
    QCOMPARE(cast.sink.problems(), QStringList());
    QVERIFY2(!QFile::exists(uacVisibleKey()), "the segments go with their publisher");
}

void TestVideoCast::bitrateFromSettings_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<int>("bitrate");
    QTest::newRow("default on full HD") << QByteArray() << 5767168;
    QTest::newRow("2 bit per pixel") << QByteArray("[Video]\nbitrate=2\n") << 4147200;
    QTest::newRow("1e9 per pixel is clamped") << QByteArray("[Video]\nbitrate=1e9\n") << kMaxVideoBitrate;
}

void TestVideoCast::bitrateFromSettings()
{
    QFETCH(QByteArray, ini);
    QFETCH(int, bitrate);
    QFile f(QStringLiteral("Trelvo.ini"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(ini);
    f.close();
    desktop_namager sender(address(8), false, 0);
    QFile::remove(QStringLiteral("Trelvo.ini"));
    QCOMPARE(int(sender.settings().bitrate), bitrate);
    QCOMPARE(sender.settings().fps, 20);
    QCOMPARE(sender.videoPort(), uint16_t(51030));
    delete sender.fpsText;
}

void TestVideoCast::extendSwitchWithOneMonitor()
{
    saveExtendScreenEnable(1);
    desktop_namager sender(address(9), false, 0);
    QCOMPARE(sender.currentCaptureMode(), 1);
    QCOMPARE(sender.captureWidth(), 1920);
    QCOMPARE(sender.captureHeight(), 1080);
    saveExtendScreenEnable(0);
    delete sender.fpsText;
}

namespace {
std::atomic<int> duplicationGrabbers{0};

// A duplication grabber that never gets a frame.
class DeadGrabber : public IScreenGrabber {
public:
    DeadGrabber() { ++duplicationGrabbers; }
    const unsigned char* capture() override { return nullptr; }
    unsigned char* frameBuffer() override { return nullptr; }
    int bufferSize() override { return 0; }
    void setDrawCursor(bool) override {}
};
} // namespace

// Desktop duplication is preferred where it can run; one that fails before
// its first frame leaves the plain grabber for the rest of the process.
// (Last in this program: the fallback is process-wide.)
void TestVideoCast::failedDuplicationFallsBackForGood()
{
    captureBackends().duplicationAvailable = [] { return true; };
    captureBackends().createDuplicationGrabber = [](int) -> IScreenGrabber* { return new DeadGrabber; };
    QCursor::setPos(1900, 20);
    {
        Cast cast(12);
        QVERIFY2(cast.failure.isEmpty(), qPrintable(cast.failure));
        cast.sender->startMirror();
        QTRY_VERIFY_WITH_TIMEOUT(cast.sink.decodedFrames() >= 5, 5000);
        QVERIFY(VideoSink::psnr(cast.sink.lastFrame(), withCursor(picture, QPoint(1900, 20))) > 35);
        QCOMPARE(cast.sink.problems(), QStringList());
    }
    QCOMPARE(duplicationGrabbers.load(), 1);
    {
        Cast cast(13);
        QVERIFY2(cast.failure.isEmpty(), qPrintable(cast.failure));
        cast.sender->startMirror();
        QTRY_VERIFY_WITH_TIMEOUT(cast.sink.decodedFrames() >= 2, 5000);
    }
    QCOMPARE(duplicationGrabbers.load(), 1);
    captureBackends() = CaptureBackends();
}

QTEST_MAIN(TestVideoCast)
#include "tst_video_cast.moc"
