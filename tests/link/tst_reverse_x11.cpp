// Reverse control injecting into a real X server (the test's own Xvfb):
// the pointer lands where the receiver pointed, clicks reach a window, and
// typed keys and characters arrive as text.
#include "fake_receiver/reverse_writer.h"
#include "link/pointercontrl.h"
#include "sources/pointer_state.h"

#include <QApplication>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtTest>
#include <X11/Xlib.h>

namespace {
const QString kPeer = QStringLiteral("127.0.61.31");
using W = ReverseWriter;
using screentest::pointer;

// Keys down (keycodes) and mouse buttons down, as the X server sees them.
struct XHeld {
    QList<int> keys;
    unsigned buttons = 0;
};
XHeld xHeld()
{
    XHeld out;
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return out;
    char map[32] = {};
    XQueryKeymap(d, map);
    for (int i = 0; i < 256; ++i) {
        if (map[i / 8] & (1 << (i % 8)))
            out.keys << i;
    }
    Window root = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    XQueryPointer(d, DefaultRootWindow(d), &root, &child, &rx, &ry, &wx, &wy, &mask);
    out.buttons = mask & (Button1Mask | Button2Mask | Button3Mask);
    XCloseDisplay(d);
    return out;
}

class WheelCounter : public QWidget {
public:
    int up = 0, down = 0;

protected:
    void wheelEvent(QWheelEvent* e) override
    {
        (e->angleDelta().y() > 0 ? up : down) += 1;
    }
};
}  // namespace

class TestReverseX11 : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void pointerLands_data();
    void pointerLands();
    void clickAndType();
    void wheel();
    void badStreamLeavesPointer();
    void nothingStaysHeld_data();
    void nothingStaysHeld();
    void wheelFlood();

private:
    void sendAndSettle(const QByteArray& bytes, int ms = 300)
    {
        writer->send(bytes);
        QTest::qWait(ms);
    }
    ReverseWriter* writer = nullptr;
    pointercontrl* control = nullptr;
};

void TestReverseX11::initTestCase()
{
    writer = new ReverseWriter(this);
    QVERIFY2(writer->listen(QHostAddress(kPeer)), qPrintable(writer->errorString()));
    pointercontrl::Backends b;
    b.serviceRunning = [] { return false; };
    control = new pointercontrl(kPeer, false, 0, b);
    QTRY_COMPARE(writer->clientCount(), 1);
}

void TestReverseX11::cleanupTestCase()
{
    delete control;
}

void TestReverseX11::pointerLands_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QPoint>("at");
    QTest::newRow("centre") << W::mouseBigEndian(3, 960, 540) << QPoint(960, 540);
    QTest::newRow("origin") << W::mouseBigEndian(3, 0, 0) << QPoint(0, 0);
    QTest::newRow("little-endian") << W::mouseLittleEndian(2, 1234, 567) << QPoint(1234, 567);
    QTest::newRow("last pixel") << W::mouseBigEndian(3, 1919, 1079) << QPoint(1919, 1079);
    QTest::newRow("beyond the edge stays on screen") << W::mouseBigEndian(3, 1920, 1080) << QPoint(1919, 1079);
}

void TestReverseX11::pointerLands()
{
    QFETCH(QByteArray, message);
    QFETCH(QPoint, at);
    sendAndSettle(W::mouseBigEndian(3, 10, 10));
    sendAndSettle(message);
    QTRY_COMPARE(pointer(), at);
}

void TestReverseX11::clickAndType()
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* button = new QPushButton(QStringLiteral("Press"));
    auto* edit = new QLineEdit;
    layout->addWidget(button);
    layout->addWidget(edit);
    window.setGeometry(400, 300, 400, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    int clicks = 0;
    connect(button, &QPushButton::clicked, this, [&clicks] { ++clicks; });

    // On a 1920 x 1080 screen receiver and screen coordinates coincide.
    const QPoint b = button->mapToGlobal(button->rect().center());
    sendAndSettle(W::mouseBigEndian(3, quint16(b.x()), quint16(b.y())) +
                  W::mouseBigEndian(5, quint16(b.x()), quint16(b.y())));
    QTRY_COMPARE(clicks, 1);

    // A press (action 1) and a release with move (action 0) focus the edit.
    const QPoint e = edit->mapToGlobal(edit->rect().center());
    sendAndSettle(W::mouseBigEndian(3, quint16(e.x()), quint16(e.y())) +
                  W::mouseBigEndian(1, quint16(e.x()), quint16(e.y())) +
                  W::mouseBigEndian(0, quint16(e.x()), quint16(e.y())));
    QTRY_VERIFY(edit->hasFocus());

    // Keys through the layout: h, i, x, BackSpace; Shift + a; then
    // characters typed by code, one inside the layout and two outside it.
    QByteArray keys;
    for (quint32 k : {0x68u, 0x69u, 0x78u, 0xFF08u})
        keys += W::key(true, k) + W::key(false, k);
    keys += W::key(true, 0xFFE1) + W::key(true, 0x61) + W::key(false, 0x61) + W::key(false, 0xFFE1);
    keys += W::unicode('!') + W::unicode(0x20AC) + W::unicode(0xE9);
    // A Latin-1 key the layout lacks is still typed.
    keys += W::key(true, 0xF1) + W::key(false, 0xF1);
    sendAndSettle(keys, 500);
    QTRY_COMPARE(edit->text(), QString::fromUtf8("hiA!\xe2\x82\xac\xc3\xa9\xc3\xb1"));
}

void TestReverseX11::wheel()
{
    WheelCounter w;
    w.setGeometry(100, 100, 300, 300);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QPoint c = w.mapToGlobal(w.rect().center());
    sendAndSettle(W::mouseBigEndian(3, quint16(c.x()), quint16(c.y())));
    // 25 per unit: 5 units make one notch forward, 10 units two notches back.
    sendAndSettle(W::mouseBigEndian(8, quint16(c.x()), quint16(c.y()), 5));
    QTRY_COMPARE(w.up, 1);
    sendAndSettle(W::mouseBigEndian(16, quint16(c.x()), quint16(c.y()), 10));
    QTRY_COMPARE(w.down, 2);
    QCOMPARE(w.up, 1);
}

void TestReverseX11::badStreamLeavesPointer()
{
    sendAndSettle(W::mouseBigEndian(3, 700, 500));
    QTRY_COMPARE(pointer(), QPoint(700, 500));
    QByteArray junk(8, char(0xff));
    junk[0] = 9;
    sendAndSettle(junk + W::mouseBigEndian(3, 10, 10).left(5));
    QCOMPARE(pointer(), QPoint(700, 500));
    // The rest of the cut message completes it.
    sendAndSettle(W::mouseBigEndian(3, 10, 10).mid(5));
    QTRY_COMPARE(pointer(), QPoint(10, 10));
}

void TestReverseX11::nothingStaysHeld_data()
{
    QTest::addColumn<bool>("closeChannel");
    QTest::newRow("the receiver closes the channel") << true;
    QTest::newRow("the cast stops") << false;
}

// A receiver presses Shift, Control and the left button and then goes away.
void TestReverseX11::nothingStaysHeld()
{
    QFETCH(bool, closeChannel);
    const QString peer = QStringLiteral("127.0.61.32");
    ReverseWriter w;
    QVERIFY2(w.listen(QHostAddress(peer)), qPrintable(w.errorString()));
    pointercontrl::Backends b;
    b.serviceRunning = [] { return false; };
    auto* c = new pointercontrl(peer, false, 0, b);
    QTRY_COMPARE(w.clientCount(), 1);
    QCOMPARE(xHeld().keys.size(), 0);
    w.send(W::key(true, 0xFFE1) + W::key(true, 0xFFE3) + W::key(true, 0x61) + W::mouseBigEndian(1, 50, 60));
    QTRY_COMPARE(xHeld().keys.size(), 3);
    QTRY_COMPARE(xHeld().buttons, unsigned(Button1Mask));
    if (closeChannel) {
        w.dropClients();
        QTRY_COMPARE(xHeld().keys, QList<int>());
        QTRY_COMPARE(xHeld().buttons, 0u);
        delete c;
    } else {
        delete c;
        QCOMPARE(xHeld().keys, QList<int>());
        QCOMPARE(xHeld().buttons, 0u);
    }
}

void TestReverseX11::wheelFlood()
{
    WheelCounter w;
    w.setGeometry(100, 100, 300, 300);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QPoint c = w.mapToGlobal(w.rect().center());
    sendAndSettle(W::mouseBigEndian(3, quint16(c.x()), quint16(c.y())));
    QElapsedTimer t;
    t.start();
    QByteArray flood;
    for (int i = 0; i < 3000; ++i)
        flood += W::mouseBigEndian(8, quint16(c.x()), quint16(c.y()), 0xFFFF);
    // A move after the flood: messages are handled in order, so once the
    // pointer is there the whole flood has been through the limiter, however
    // loaded the machine (a limiter that queued would take 50 s).
    const QPoint marker(1500, 900);
    writer->send(flood + W::mouseBigEndian(3, quint16(marker.x()), quint16(marker.y())));
    QTRY_COMPARE_WITH_TIMEOUT(QCursor::pos(), marker, 20000);
    const qint64 elapsed = t.elapsed();
    // The notches came before the move and are queued here by now: take
    // them in.
    int seen = -1;
    for (int round = 0; round < 100 && seen != w.up; ++round) {
        seen = w.up;
        QCursor::pos();
        QTest::qWait(50);
    }
    // What the limits allow: one second's worth at once, then the refill.
    const qint64 bound = WheelLimiter::kMaxNotchesPerSecond * (2 + elapsed / 1000);
    QVERIFY2(seen > 0 && seen <= bound, qPrintable(QStringLiteral("%1 notches, bound %2").arg(seen).arg(bound)));
    // And nothing keeps scrolling after the flood.
    QTest::qWait(1000);
    QCOMPARE(w.up, seen);
    QCOMPARE(w.down, 0);
}

QTEST_MAIN(TestReverseX11)
#include "tst_reverse_x11.moc"
