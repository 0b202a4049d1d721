// The cursor-position sender against a UDP listener on its own loopback
// address: the 32 bytes, the 30 ms pace, pause, hidden cursor, a screen of
// no size, and bounded start and stop.
#include "legacy/desktop_mouse.h"

#include <QCursor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QNetworkDatagram>
#include <QScreen>
#include <QUdpSocket>
#include <QtEndian>
#include <QtTest>
#include <atomic>

namespace {
const QString kPeer = QStringLiteral("127.0.14.71");

// The time counts in milliseconds from the start of the listen() call that caught the datagram, so
// times from two calls cannot be compared.
struct Received {
    qint64 at;
    QByteArray bytes;
};

// Collects datagrams for `ms` milliseconds.
QList<Received> listen(QUdpSocket& s, int ms)
{
    QList<Received> out;
    QElapsedTimer t;
    t.start();
    // The wait lasts at most 10 ms, so the limit is checked often even when nothing arrives. The
    // inner loop empties the queue because one wake-up can stand for several datagrams. The call
    // takes the full time even if data comes early, which lets the tests use it as a pause that
    // also discards.
    while (t.elapsed() < ms) {
        s.waitForReadyRead(10);
        while (s.hasPendingDatagrams())
            out << Received{t.elapsed(), s.receiveDatagram().data()};
    }
    return out;
}

struct Fields {
    quint32 magic, visible;
    qint32 x, y;
    bool zeroTail;
};
// Reads four little-endian words at offsets 0, 4, 8 and 12, so the datagram must hold at least 16
// bytes. zeroTail is true only when exactly 16 zero bytes follow, which also fixes the length at
// 32.
Fields fields(const QByteArray& d)
{
    const auto* p = reinterpret_cast<const uchar*>(d.constData());
    return {qFromLittleEndian<quint32>(p), qFromLittleEndian<quint32>(p + 4), qFromLittleEndian<qint32>(p + 8),
            qFromLittleEndian<qint32>(p + 12), d.mid(16) == QByteArray(16, '\0')};
}
}  // namespace

class TestLegacyCursor : public QObject {
    Q_OBJECT
    QUdpSocket listener;

private slots:
    void initTestCase()
    {
        QVERIFY2(listener.bind(QHostAddress(kPeer), desktop_mouse::kPort), qPrintable(listener.errorString()));
    }
    // The listener is shared by all tests, so datagrams left over from the previous one are thrown
    // away before the next begins.
    void init() { listen(listener, 50); }

    void datagramBytes()
    {
        const QByteArray d = CursorDatagram::build(true, 960, -1);
        QCOMPARE(d.size(), 32);
        // 960 is 0x3c0 and goes out as c0 03 00 00; -1 goes out as four ff bytes, so positions
        // left of or above the screen survive as signed numbers.
        QCOMPARE(d.toHex(), QByteArray("29290000" "01000000" "c0030000" "ffffffff" "00000000000000000000000000000000"));
    }

    void scaling_data()
    {
        QTest::addColumn<int>("pos");
        QTest::addColumn<int>("target");
        QTest::addColumn<int>("screen");
        QTest::addColumn<int>("expected");
        QTest::newRow("centre x") << 960 << 1920 << 1920 << 960;
        QTest::newRow("centre y") << 540 << 1080 << 1080 << 540;
        // The result is pos * target / screen plus 0.5, cut toward zero: 1279 * 1920 / 1280 =
        // 1918.5, plus 0.5 gives 1919.
        QTest::newRow("small screen x") << 1279 << 1920 << 1280 << 1919;
        QTest::newRow("small screen y") << 1023 << 1080 << 1024 << 1079;
        // Cutting toward zero makes negatives uneven: -1 + 0.5 = -0.5 becomes 0, and -2 + 0.5 =
        // -1.5 becomes -1.
        QTest::newRow("left by one") << -1 << 1920 << 1920 << 0;
        QTest::newRow("left by two") << -2 << 1920 << 1920 << -1;
    }
    void scaling()
    {
        QFETCH(int, pos);
        QFETCH(int, target);
        QFETCH(int, screen);
        QFETCH(int, expected);
        // The odd start value makes sure that a match below was really written by scale().
        qint32 out = 12345;
        QVERIFY(desktop_mouse::scale(pos, target, screen, &out));
        QCOMPARE(out, expected);
        QVERIFY(!desktop_mouse::scale(pos, target, 0, &out));
    }

    // Pace, pause and resume, hidden cursor keeping its last place.
    void sendsPacedDatagrams()
    {
        // The source is called while this thread sits in listen(), so the value it shares with the
        // test is atomic. It is declared before the sender because the lambda holds a reference to
        // it and must not outlive it.
        std::atomic<int> showing{1};
        desktop_mouse m(kPeer);
        m.setCursorSource([&] { return CursorSample{showing != 0, 1279, 1023, 1280, 1024}; });
        m.startSendMouse();
        QVERIFY(m.isRunning());
        const QList<Received> got = listen(listener, 600);
        // 600 ms at a 30 ms pace gives about 20 datagrams; the range leaves room for a slow
        // machine but not for a sender without a pace.
        QVERIFY2(got.size() >= 14 && got.size() <= 22, qPrintable(QString::number(got.size())));
        for (const Received& r : got) {
            QCOMPARE(r.bytes.size(), 32);
            const Fields f = fields(r.bytes);
            QCOMPARE(f.magic, 0x2929u);
            QCOMPARE(f.visible, 1u);
            QCOMPARE(f.x, 1919);
            QCOMPARE(f.y, 1079);
            QVERIFY(f.zeroTail);
        }
        // n datagrams have n - 1 gaps between them, hence the divisor. The average evens out the
        // jitter of single arrivals.
        const double mean = double(got.last().at - got.first().at) / (got.size() - 1);
        QVERIFY2(mean >= 28 && mean <= 40, qPrintable(QString::number(mean)));

        m.pauseSendMouse(true);
        // A datagram may already be under way when the pause is set, so 60 ms are discarded before
        // silence is demanded.
        listen(listener, 60);
        QVERIFY(listen(listener, 300).isEmpty());
        // The change is made while paused, so the datagrams after the resume carry the hidden
        // state. The first must come within 80 ms.
        showing = 0;
        m.pauseSendMouse(false);
        const QList<Received> hidden = listen(listener, 200);
        QVERIFY(!hidden.isEmpty());
        QVERIFY(hidden.first().at < 80);
        const Fields f = fields(hidden.last().bytes);
        QCOMPARE(f.visible, 0u);
        QCOMPARE(f.x, 1919);
        QCOMPARE(f.y, 1079);

        QElapsedTimer t;
        t.start();
        m.stopSendMouse();
        QVERIFY(t.elapsed() < 500);
        QVERIFY(!m.isRunning());
        listen(listener, 50);
        QVERIFY(listen(listener, 150).isEmpty());
    }

    // A screen of no size never divides by zero: hidden, last place kept.
    void zeroSizedScreen()
    {
        std::atomic<int> width{1920};
        desktop_mouse m(kPeer);
        m.setCursorSource([&] { return CursorSample{true, 960, 540, width, 1080}; });
        m.startSendMouse();
        listen(listener, 100);
        width = 0;
        // Two periods and more are discarded, so that what follows was sent after the width became
        // 0. The expected 960 is the position from the earlier, valid samples.
        listen(listener, 70);
        const QList<Received> got = listen(listener, 150);
        m.stopSendMouse();
        QVERIFY(!got.isEmpty());
        const Fields f = fields(got.last().bytes);
        QCOMPARE(f.visible, 0u);
        QCOMPARE(f.x, 960);
        QCOMPARE(f.y, 540);
    }

    void startStopBounds()
    {
        desktop_mouse m(kPeer);
        m.setCursorSource([] { return CursorSample{}; });
        // Stop with nothing running returns at once.
        QElapsedTimer t;
        t.start();
        m.stopSendMouse();
        QVERIFY(t.elapsed() < 50);
        // Stop right after start: the loop ended, at least 50 ms after it began.
        t.restart();
        m.startSendMouse();
        m.stopSendMouse();
        QVERIFY(t.elapsed() >= 50);
        QVERIFY(t.elapsed() < 1000);
        // And it can run again.
        m.startSendMouse();
        QVERIFY(m.isRunning());
        QVERIFY(!listen(listener, 150).isEmpty());
        m.stopSendMouse();
    }

    // The real source on the test's X display.
    void readsTheX11Cursor()
    {
        // No cursor source is set in this test, so the built-in one is used. The 50 ms give the
        // display time to move the pointer before it is read.
        QCursor::setPos(QGuiApplication::primaryScreen(), 640, 360);
        QTest::qWait(50);
        desktop_mouse m(kPeer);
        m.startSendMouse();
        const QList<Received> got = listen(listener, 200);
        m.stopSendMouse();
        QVERIFY(!got.isEmpty());
        const Fields f = fields(got.last().bytes);
        QCOMPARE(f.visible, 1u);
        const QSize screen = QGuiApplication::primaryScreen()->size();
        // The expected place is worked out from the real screen size, so the test does not depend
        // on one resolution. On a 1920 x 1080 screen it is 640 and 360 again.
        QCOMPARE(f.x, qint32(float(640 * 1920) / screen.width() + 0.5f));
        QCOMPARE(f.y, qint32(float(360 * 1080) / screen.height() + 0.5f));
    }
};

// A GUI application is needed for the screen and cursor calls, so this test must run with a
// display.
QTEST_MAIN(TestLegacyCursor)
#include "tst_legacy_cursor.moc"
