// The window layer against a real X server with a window manager: which
// windows can be shared, their titles, icons and state, and the window
// grabber with another window over it. Windows of another program come
// from the scene helper; they vanish, resize and lie about their icons.
#include "capture/desktop_namager.h"
#include "capture/desktop_pwcapture.h"
#include "fake_receiver/video_sink.h"
#include "platform/x11windows.h"
#include "sources/scene.h"

#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QtTest>

#include <xcb/xcb.h>

#include <algorithm>
#include <csignal>

using platform::WindowId;

namespace {

std::vector<WindowId> listedAmong(const std::vector<WindowId>& ours)
{
    std::vector<WindowId> out;
    for (const platform::WindowInfo& w : platform::shareableWindows(0))
        if (std::find(ours.begin(), ours.end(), w.id) != ours.end())
            out.push_back(w.id);
    return out;
}

QImage frameOf(desktop_pwcapture& g, const QSize& size)
{
    const unsigned char* px = g.capture();
    if (!px)
        return QImage();
    return QImage(px, size.width(), size.height(), size.width() * 4, QImage::Format_RGB32).copy();
}

// The openbox of this test's display (0 when there is none).
qint64 windowManagerPid()
{
    const QByteArray display = "DISPLAY=" + qgetenv("DISPLAY");
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
        QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "openbox"
            && environ.open(QIODevice::ReadOnly) && environ.readAll().split('\0').contains(display))
            return pid.toLongLong();
    }
    return 0;
}

// Holds the window manager still for `ms`: requests wait until it goes on,
// as on a loaded machine. Another process lets it go, so that it does even
// while this thread waits; so does the end of the scope.
struct SlowWindowManager {
    qint64 pid = 0;
    explicit SlowWindowManager(int ms)
    {
        if (ms <= 0 || (pid = windowManagerPid()) <= 0)
            return;
        ::kill(pid_t(pid), SIGSTOP);
        QProcess::startDetached(QStringLiteral("sh"),
                                {QStringLiteral("-c"), QStringLiteral("sleep %1; kill -CONT %2").arg(ms / 1000.0).arg(pid)});
    }
    ~SlowWindowManager()
    {
        if (pid > 0)
            ::kill(pid_t(pid), SIGCONT);
    }
};

} // namespace

class TestSourcesWindows : public QObject {
    Q_OBJECT
private slots:
    void listsExactlyTheShareableWindows();
    void titlesAndIcons();
    void iconData_data();
    void iconData();
    void minimiseAndBringBack_data();
    void minimiseAndBringBack();
    void coveredWindowIsCaptured();
    void vanishingAndOddSizes();
    void castSurvivesOddWindows();
};

void TestSourcesWindows::listsExactlyTheShareableWindows()
{
    Scene s;
    QVERIFY(s.isReady());
    const WindowId a = s.make("Alpha", "normal", QRect(100, 100, 400, 300), "c03030");
    const WindowId b = s.make("Beta", "normal", QRect(600, 100, 400, 300), "30c030");
    const WindowId dock = s.make("Dock", "dock", QRect(0, 1040, 1920, 40), "303030");
    const WindowId dialog = s.make("Dialog", "dialog:Alpha", QRect(150, 150, 200, 100), "3030c0");
    const WindowId mini = s.make("Mini", "minimised", QRect(300, 500, 300, 200), "c0c030");
    QVERIFY(a && b && dock && dialog && mini);
    const std::vector<WindowId> ours {a, b, dock, dialog, mini};
    QTRY_VERIFY_WITH_TIMEOUT(listedAmong(ours).size() == 3, 5000);
    std::vector<WindowId> listed = listedAmong(ours);
    std::sort(listed.begin(), listed.end());
    std::vector<WindowId> expected {a, b, mini};
    std::sort(expected.begin(), expected.end());
    QCOMPARE(listed, expected);
    QVERIFY(platform::windowMinimized(mini));
    QVERIFY(!platform::windowMinimized(a));

    // Topmost first: the one raised last leads.
    s.send("raise Alpha");
    QTRY_VERIFY_WITH_TIMEOUT(listedAmong({a, b}).front() == a, 3000);
    s.send("raise Beta");
    QTRY_VERIFY_WITH_TIMEOUT(listedAmong({a, b}).front() == b, 3000);
    // The excluded window is left out.
    for (const platform::WindowInfo& w : platform::shareableWindows(a))
        QVERIFY(w.id != a);
}

void TestSourcesWindows::titlesAndIcons()
{
    Scene s;
    QVERIFY(s.isReady());
    const WindowId a = s.make("Plain", "normal", QRect(100, 100, 300, 200), "808080");
    QVERIFY(a);
    QTRY_COMPARE_WITH_TIMEOUT(platform::windowTitle(a), QStringLiteral("Plain"), 3000);

    s.send("longtitle Plain 10000");
    QTRY_COMPARE_WITH_TIMEOUT(platform::windowTitle(a).size(), 10000, 3000);
    // Bytes that are not UTF-8 read as replacement characters, the rest stays.
    s.send("title Plain ff41fe42c3");
    QTRY_VERIFY_WITH_TIMEOUT(platform::windowTitle(a).contains(QLatin1Char('A')), 3000);
    QCOMPARE(platform::windowTitle(a),
             QString(QChar(QChar::ReplacementCharacter)) + "A" + QChar(QChar::ReplacementCharacter) + "B"
                 + QChar(QChar::ReplacementCharacter));

    s.send("icon Plain 16 16 00ff00");
    QTRY_COMPARE_WITH_TIMEOUT(platform::windowIcon(a, 25).size(), QSize(16, 16), 3000);
    QCOMPARE(platform::windowIcon(a, 25).pixel(3, 3), 0xff00ff00u);
    s.send("lyingicon Plain");
    s.send("sync");
    QTest::qWait(300);
    // Never the 1000 x 1000 the data claims (the window manager may put an
    // icon of its own in place of a broken one).
    const QImage lying = platform::windowIcon(a, 25);
    QVERIFY2(lying.isNull() || (lying.width() < 1000 && lying.pixel(0, 0) != 0xff00ff00u),
             qPrintable(QStringLiteral("%1x%2").arg(lying.width()).arg(lying.height())));
    bool listed = false;
    for (const platform::WindowInfo& w : platform::shareableWindows(0))
        listed = listed || w.id == a;
    QVERIFY(listed);
}

void TestSourcesWindows::iconData_data()
{
    QTest::addColumn<QVector<uint32_t>>("data");
    QTest::addColumn<QSize>("picked");
    auto icon = [](uint32_t w, uint32_t h) {
        QVector<uint32_t> v {w, h};
        v.resize(int(2 + w * h));
        return v;
    };
    QTest::newRow("one entry") << icon(16, 16) << QSize(16, 16);
    QTest::newRow("nearest not below 25") << icon(16, 16) + icon(32, 32) + icon(64, 64) << QSize(32, 32);
    QTest::newRow("largest when all are small") << icon(8, 8) + icon(16, 16) << QSize(16, 16);
    QTest::newRow("size beyond the data") << QVector<uint32_t> {64, 64, 1, 2, 3} << QSize();
    QTest::newRow("good entry, then a lying one") << icon(16, 16) + QVector<uint32_t> {4000, 4000, 7} << QSize(16, 16);
    QTest::newRow("overflowing product") << QVector<uint32_t> {0xffffffffu, 0xffffffffu, 0} << QSize();
    QTest::newRow("zero size") << QVector<uint32_t> {0, 16} << QSize();
    QTest::newRow("only a width") << QVector<uint32_t> {16} << QSize();
    QTest::newRow("empty") << QVector<uint32_t>() << QSize();
}

void TestSourcesWindows::iconData()
{
    QFETCH(QVector<uint32_t>, data);
    QFETCH(QSize, picked);
    const QImage img = platform::iconFromNetWmIcon(data.constData(), size_t(data.size()), 25);
    QCOMPARE(img.size(), picked.isValid() ? picked : QSize(0, 0));
}

void TestSourcesWindows::minimiseAndBringBack_data()
{
    QTest::addColumn<int>("wmDelayMs");
    QTest::newRow("window manager at once") << 0;
    QTest::newRow("window manager late") << 600;
}

// Brought back means back when the call returns: a cast started right after
// it must not find the window still minimised.
void TestSourcesWindows::minimiseAndBringBack()
{
    QFETCH(int, wmDelayMs);
    Scene s;
    QVERIFY(s.isReady());
    const WindowId a = s.make("Gamma", "normal", QRect(200, 200, 300, 200), "4080c0");
    QVERIFY(a);
    QTRY_VERIFY_WITH_TIMEOUT(!platform::windowFrameRect(a).isEmpty(), 3000);
    QVERIFY(!platform::windowMinimized(a));
    s.send("iconify Gamma");
    QTRY_VERIFY_WITH_TIMEOUT(platform::windowMinimized(a), 3000);
    {
        SlowWindowManager slow(wmDelayMs);
        QVERIFY(wmDelayMs == 0 || slow.pid > 0);
        QVERIFY(platform::activateWindow(a));
        QVERIFY(!platform::windowMinimized(a));
    }
    QVERIFY(!platform::activateWindow(0x7ffffff)); // no such window
}

void TestSourcesWindows::coveredWindowIsCaptured()
{
    Scene s;
    QVERIFY(s.isReady());
    const WindowId a = s.make("Shared", "normal", QRect(100, 100, 640, 360), "d04020");
    QVERIFY(a);
    QTRY_VERIFY_WITH_TIMEOUT(!platform::windowFrameRect(a).isEmpty() && !platform::windowMinimized(a), 3000);
    // Another window over the left half of it.
    QVERIFY(s.make("Cover", "normal", QRect(60, 60, 400, 500), "2040d0"));
    s.send("raise Cover");
    QTest::qWait(500);
    const QRect frame = platform::windowFrameRect(a);
    const QPoint inside = clientOffset(a);
    desktop_pwcapture g(a);
    QCOMPARE(g.bufferSize(), frame.width() * frame.height() * 4);
    g.setDrawCursor(false);
    QImage img;
    QTRY_VERIFY_WITH_TIMEOUT(!(img = frameOf(g, frame.size())).isNull(), 3000);
    const QImage client = img.copy(QRect(inside, QSize(640, 360)));
    const double db = VideoSink::psnr(client, scenePicture(640, 360, 0xd04020));
    QVERIFY2(db > 40, qPrintable(QString::number(db)));
    img.save(qEnvironmentVariable("LUMIVEX_BINARY_DIR") + "/screenshots/sources-covered-window.png");
}

void TestSourcesWindows::vanishingAndOddSizes()
{
    Scene s;
    QVERIFY(s.isReady());
    const WindowId a = s.make("Odd", "normal", QRect(100, 100, 320, 240), "20a0a0");
    QVERIFY(a);
    QTRY_VERIFY_WITH_TIMEOUT(!platform::windowFrameRect(a).isEmpty(), 3000);
    // X has no empty windows: the request is refused, nothing else happens.
    QVERIFY(s.send("resize Odd 0 0").startsWith(QLatin1String("error")));
    // Far larger than any screen: not captured, no buffer of a gigabyte.
    s.send("resize Odd 16384 16384");
    QTest::qWait(300);
    {
        desktop_pwcapture big(a);
        if (platform::windowFrameRect(a).width() > kMaxWindowSide) {
            QCOMPARE(big.bufferSize(), 0);
            QVERIFY(big.capture() == nullptr);
        }
    }
    s.send("resize Odd 320 240");
    QTRY_COMPARE_WITH_TIMEOUT(platform::windowFrameRect(a).width() < 1000, true, 3000);

    // Gone while a grabber holds it: frames stop, the process goes on.
    desktop_pwcapture g(a);
    QVERIFY(g.bufferSize() > 0);
    s.send("destroy Odd");
    s.send("sync");
    QTRY_VERIFY_WITH_TIMEOUT(platform::windowFrameRect(a).isEmpty(), 3000);
    // The window manager's frame may outlive the window for a moment.
    QTRY_VERIFY_WITH_TIMEOUT(g.capture() == nullptr, 3000);
    QVERIFY(!platform::windowMinimized(a));
    QVERIFY(platform::windowTitle(a).isEmpty());
    QVERIFY(platform::windowIcon(a, 25).isNull());

    // Windows that come and go while the list is read.
    Scene churn;
    QVERIFY(churn.isReady());
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < 30; ++i) {
        churn.make(QStringLiteral("C%1").arg(i), "normal", QRect(10 * i, 10 * i, 100, 80), "808080");
        platform::shareableWindows(0);
        if (i % 2)
            churn.send(QStringLiteral("destroy C%1").arg(i - 1));
    }
    churn.kill(); // every remaining window goes at once
    for (int i = 0; i < 10; ++i)
        platform::shareableWindows(0);
    QVERIFY(t.elapsed() < 20000);
}

// A shared window grows past any screen, shrinks again and disappears while
// the capture worker runs: no crash, no hang, the stream follows it.
void TestSourcesWindows::castSurvivesOddWindows()
{
    Scene s;
    QVERIFY(s.isReady());
    const WindowId w = s.make("Odd", "normal", QRect(100, 100, 320, 240), "20a0a0");
    QVERIFY(w);
    QTRY_VERIFY_WITH_TIMEOUT(!platform::windowFrameRect(w).isEmpty(), 3000);
    VideoSink sink;
    QVERIFY2(sink.listen(QHostAddress(QStringLiteral("127.0.13.50"))), qPrintable(sink.errorString()));
    desktop_namager sender(QStringLiteral("127.0.13.50"), true, w);
    sender.startMirror();
    QTRY_VERIFY_WITH_TIMEOUT(sink.decodedFrames() >= 3, 5000);

    s.send("resize Odd 16384 16384");
    QTest::qWait(1000);
    s.send("resize Odd 400 300");
    QTRY_VERIFY_WITH_TIMEOUT(platform::windowFrameRect(w).width() < 1000, 3000);
    const QRect r = platform::windowFrameRect(w);
    QTRY_VERIFY_WITH_TIMEOUT(sink.lastFrame().size() == QSize((r.width() + 1) & ~1, (r.height() + 1) & ~1), 8000);
    QCOMPARE(sink.problems(), QStringList());

    s.send("destroy Odd");
    QTest::qWait(500);
    QCOMPARE(sender.status.load(), 0); // waiting for a window size, not failed
    QElapsedTimer t;
    t.start();
    sender.stopMirror();
    QVERIFY(t.elapsed() < 2000);
    delete sender.fpsText;
}

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QDir().mkpath(qEnvironmentVariable("LUMIVEX_BINARY_DIR") + "/screenshots");
    TestSourcesWindows t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_sources_windows.moc"
