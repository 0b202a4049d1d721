// The touch, key and annotation senders: the exact bytes of every builder,
// the pacing of moves, the queue bound, and the texts as the fake receiver
// reads them on port 8121, including the two that a closing annotation
// toolbar queues just before it stops the sender.
#include "fake_receiver/command_peer.h"
#include "link/desktop_eventhelper.h"

#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWidget>
#include <QtTest>
#include <memory>

namespace {
const QHostAddress kReceiver(QStringLiteral("127.0.0.122"));

QMouseEvent mouse(QEvent::Type type, QPoint at)
{
    return QMouseEvent(type, QPointF(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
}

QByteArray takeAll(desktop_eventhelper* s)
{
    QByteArray out;
    while (QByteArray* m = s->popMessage()) {
        out += *m;
        delete m;
    }
    return out;
}
}  // namespace

class EventSendersTest : public QObject {
    Q_OBJECT
private slots:
    void texts_data()
    {
        QTest::addColumn<QString>("builder");
        QTest::addColumn<QSize>("widget");
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<QByteArray>("bytes");
        const QSize w(800, 600);
        QTest::newRow("touch press, centre") << "touchPress" << w << QPoint(400, 300)
                                             << QByteArray("MIRRORTOUCHEVENT\r\n0\r\n{640,360}\r\n");
        QTest::newRow("touch press, last pixel") << "touchPress" << w << QPoint(799, 599)
                                                 << QByteArray("MIRRORTOUCHEVENT\r\n0\r\n{1278,718}\r\n");
        QTest::newRow("touch release") << "touchRelease" << QSize(960, 540) << QPoint(0, 0)
                                       << QByteArray("MIRRORTOUCHEVENT\r\n1\r\n{0,0}\r\n");
        // Dragged out of the window: negative, truncated toward zero.
        QTest::newRow("touch release outside") << "touchRelease" << QSize(960, 540) << QPoint(-5, -1)
                                               << QByteArray("MIRRORTOUCHEVENT\r\n1\r\n{-6,-1}\r\n");
        QTest::newRow("touch release, odd size") << "touchRelease" << QSize(1000, 700) << QPoint(333, 699)
                                                 << QByteArray("MIRRORTOUCHEVENT\r\n1\r\n{426,718}\r\n");
        QTest::newRow("paint press, centre") << "paintPress" << w << QPoint(400, 300)
                                             << QByteArray("PAINT_MSG\r\n0 640 360\r\n\r\n");
        QTest::newRow("paint release") << "paintRelease" << QSize(1280, 720) << QPoint(1279, 1)
                                       << QByteArray("PAINT_MSG\r\n1 1279 1\r\n\r\n");
        QTest::newRow("paint release outside") << "paintRelease" << QSize(1280, 720) << QPoint(-3, 800)
                                               << QByteArray("PAINT_MSG\r\n1 -3 800\r\n\r\n");
        QTest::newRow("Back key") << "key4" << w << QPoint() << QByteArray("KEYEVENT\r\n4\r\n");
        QTest::newRow("Home key") << "key3" << w << QPoint() << QByteArray("KEYEVENT\r\n3\r\n");
        QTest::newRow("clear") << "clear" << w << QPoint() << QByteArray("CLEAR\r\ntrue\r\n\r\n");
        QTest::newRow("draw on") << "drawOn" << w << QPoint() << QByteArray("DRAW\r\n1\r\n\r\n");
        QTest::newRow("draw off") << "drawOff" << w << QPoint() << QByteArray("DRAW\r\n0\r\n\r\n");
        QTest::newRow("pen: opaque red, 3") << "penRed" << w << QPoint()
                                            << QByteArray("PEN_STYLE\r\n-65536\r\n3\r\n\r\n");
        QTest::newRow("pen: half blue, 12") << "penBlue" << w << QPoint()
                                            << QByteArray("PEN_STYLE\r\n2130706687\r\n12\r\n\r\n");
        // A widget without area gives no position: nothing is queued.
        QTest::newRow("empty widget") << "touchPress" << QSize(0, 0) << QPoint(0, 0) << QByteArray();
        QTest::newRow("no height") << "paintPress" << QSize(100, 0) << QPoint(3, 0) << QByteArray();
    }

    void texts()
    {
        QFETCH(QString, builder);
        QFETCH(QSize, widget);
        QFETCH(QPoint, at);
        QFETCH(QByteArray, bytes);
        QWidget w;
        w.resize(widget);
        QCOMPARE(w.size(), widget);
        AnnoSender s(kReceiver.toString());
        QMouseEvent press = mouse(QEvent::MouseButtonPress, at);
        QMouseEvent release = mouse(QEvent::MouseButtonRelease, at);
        if (builder == "touchPress")
            s.sendTouchPress(&w, &press);
        else if (builder == "touchRelease")
            s.sendTouchRelease(&w, &release);
        else if (builder == "paintPress")
            s.sendPaintPress(&w, &press);
        else if (builder == "paintRelease")
            s.sendPaintRelease(&w, &release);
        else if (builder == "key4")
            s.sendKeyEvent(4);
        else if (builder == "key3")
            s.sendKeyEvent(3);
        else if (builder == "clear")
            s.sendClear();
        else if (builder == "drawOn")
            s.sendDrawState(true);
        else if (builder == "drawOff")
            s.sendDrawState(false);
        else if (builder == "penRed")
            s.sendPenStyle(int(QColor(255, 0, 0).rgba()), 3);
        else if (builder == "penBlue")
            s.sendPenStyle(int(qRgba(0, 0, 255, 127)), 12);
        QCOMPARE(s.queuedCount(), bytes.isEmpty() ? 0 : 1);
        QCOMPARE(takeAll(&s), bytes);
    }

    // At most one move per 16 ms and kind; the first move of the program is
    // dropped (its clock starts with it); presses are never dropped.
    void movePacing()
    {
        QWidget w;
        w.resize(1280, 720);
        AnnoSender s(kReceiver.toString());
        QMouseEvent move = mouse(QEvent::MouseMove, QPoint(10, 20));
        s.sendTouchMove(&w, &move);
        QCOMPARE(s.queuedCount(), 0);
        QTest::qWait(20);
        s.sendTouchMove(&w, &move);
        QCOMPARE(takeAll(&s), QByteArray("MIRRORTOUCHEVENT\r\n2\r\n{10,20}\r\n"));
        s.sendTouchMove(&w, &move);  // at once: dropped
        QCOMPARE(s.queuedCount(), 0);
        // The paint clock is its own: its first move is dropped too.
        s.sendPaintMove(&w, &move);
        QCOMPARE(s.queuedCount(), 0);
        QTest::qWait(20);
        s.sendPaintMove(&w, &move);
        s.sendTouchMove(&w, &move);
        QCOMPARE(takeAll(&s), QByteArray("PAINT_MSG\r\n2 10 20\r\n\r\nMIRRORTOUCHEVENT\r\n2\r\n{10,20}\r\n"));
        // A drag of 200 ms at one event per millisecond: about 12 moves pass.
        QElapsedTimer t;
        t.start();
        int offered = 0;
        while (t.elapsed() < 200) {
            s.sendPaintMove(&w, &move);
            ++offered;
            QTest::qSleep(1);
        }
        const int passed = s.queuedCount();
        // Never more than one per 16 ms; on a busy machine fewer are offered.
        QVERIFY2(passed <= t.elapsed() / 16 + 1 && passed >= qMin(offered, 5),
                 qPrintable(QStringLiteral("%1 of %2 in %3 ms").arg(passed).arg(offered).arg(t.elapsed())));
        // The clocks belong to the program, not to one sender.
        takeAll(&s);
        AnnoSender other(kReceiver.toString());
        QTest::qWait(20);
        other.sendPaintMove(&w, &move);
        QCOMPARE(other.queuedCount(), 1);
    }

    // A sender that never connected keeps only the newest messages.
    void queueBound()
    {
        desktop_eventhelper s(QStringLiteral("127.0.0.1"));
        for (int i = 0; i < desktop_eventhelper::kMaxQueued + 500; ++i)
            s.sendKeyEvent(i);
        QCOMPARE(s.queuedCount(), int(desktop_eventhelper::kMaxQueued));
        std::unique_ptr<QByteArray> first(s.popMessage());
        QCOMPARE(*first, QByteArray("KEYEVENT\r\n500\r\n"));
    }

    // What the receiver reads, in order, over one connection.
    void sentInOrder()
    {
        CommandPeer peer;
        QVERIFY2(peer.listen(kReceiver, 8121), qPrintable(peer.errorString()));
        QWidget w;
        w.resize(960, 540);
        desktop_eventhelper s(kReceiver.toString());
        s.startThread();
        QMouseEvent press = mouse(QEvent::MouseButtonPress, QPoint(480, 270));
        QMouseEvent move = mouse(QEvent::MouseMove, QPoint(481, 271));
        QMouseEvent release = mouse(QEvent::MouseButtonRelease, QPoint(960, 540));
        s.sendTouchPress(&w, &press);
        for (int i = 0; i < 4; ++i) {
            QTest::qWait(20);
            s.sendTouchMove(&w, &move);
        }
        s.sendTouchRelease(&w, &release);
        s.sendKeyEvent(4);
        s.sendKeyEvent(3);
        QTRY_COMPARE(peer.events().size(), 8);
        QStringList got;
        for (const ReceivedEvent& e : peer.events()) {
            QVERIFY(e.wellFormed);
            got << e.summary();
        }
        QCOMPARE(got, (QStringList{"MIRRORTOUCHEVENT 0 640 360", "MIRRORTOUCHEVENT 2 641 361",
                                   "MIRRORTOUCHEVENT 2 641 361", "MIRRORTOUCHEVENT 2 641 361",
                                   "MIRRORTOUCHEVENT 2 641 361", "MIRRORTOUCHEVENT 1 1280 720", "KEYEVENT 4",
                                   "KEYEVENT 3"}));
        QCOMPARE(peer.connectionCount(), 1);
        QVERIFY(peer.requests().isEmpty());
        s.stop();
    }

    // Closing the annotation toolbar queues CLEAR and DRAW 0 and stops the
    // sender at once: both still arrive, and the stop is bounded.
    void drainOnStop_data()
    {
        QTest::addColumn<int>("settleMs");
        QTest::newRow("while connecting") << 0;
        QTest::newRow("connected") << 100;
    }

    void drainOnStop()
    {
        QFETCH(int, settleMs);
        CommandPeer peer;
        QVERIFY2(peer.listen(kReceiver, 8121), qPrintable(peer.errorString()));
        AnnoSender s(kReceiver.toString());
        s.startThread();
        s.sendDrawState(true);
        if (settleMs)
            QTest::qWait(settleMs);
        s.sendClear();
        s.sendDrawState(false);
        QElapsedTimer t;
        t.start();
        s.stop();
        QVERIFY2(t.elapsed() < desktop_eventhelper::kDrainTimeoutMs + 200, qPrintable(QString::number(t.elapsed())));
        QCOMPARE(s.queuedCount(), 0);
        QTRY_COMPARE(peer.events().size(), 3);
        QCOMPARE(peer.events().at(0).summary(), QStringLiteral("DRAW 1"));
        QCOMPARE(peer.events().at(1).summary(), QStringLiteral("CLEAR"));
        QCOMPARE(peer.events().at(2).summary(), QStringLiteral("DRAW 0"));
        // Started again, it connects again.
        s.startThread();
        s.sendDrawState(true);
        s.stop();
        QTRY_COMPARE(peer.events().size(), 4);
        QCOMPARE(peer.connectionCount(), 2);
    }

    // Nobody listens: the loop ends by itself, the builders keep queuing
    // (bounded) and stop returns at once.
    void noReceiver()
    {
        AnnoSender s(QStringLiteral("127.0.0.124"));
        QElapsedTimer t;
        t.start();
        s.startThread();
        QTest::qWait(300);
        s.sendClear();
        QCOMPARE(s.queuedCount(), 1);
        s.stop();
        QVERIFY(t.elapsed() < 1500);
        QCOMPARE(s.queuedCount(), 1);
    }

    // A host name is never looked up: only a dotted IPv4 address is dialled.
    void notAnAddress()
    {
        desktop_eventhelper s(QStringLiteral("localhost"));
        QTcpServer watch;
        QVERIFY2(watch.listen(QHostAddress(QStringLiteral("127.0.0.1")), 8121), qPrintable(watch.errorString()));
        s.startThread();
        s.sendKeyEvent(4);
        QTest::qWait(200);
        QVERIFY(!watch.hasPendingConnections());
        s.stop();
    }

    // A receiver that accepts and then never reads: memory stays bounded
    // and stop still returns within its limit.
    void receiverStopsReading()
    {
        QTcpServer server;
        QVERIFY2(server.listen(kReceiver, 8121), qPrintable(server.errorString()));
        desktop_eventhelper s(kReceiver.toString());
        s.startThread();
        QTRY_VERIFY(server.hasPendingConnections());
        std::unique_ptr<QTcpSocket> held(server.nextPendingConnection());
        held->setReadBufferSize(1);
        // About 26 MB offered; the socket buffers hold a few.
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < 2000000 && t.elapsed() < 3000; ++i) {
            s.sendKeyEvent(1000000000 + i);
            if (i % 1000 == 0)
                QVERIFY(s.queuedCount() <= desktop_eventhelper::kMaxQueued);
        }
        t.restart();
        s.stop();
        QVERIFY2(t.elapsed() < desktop_eventhelper::kDrainTimeoutMs + 400, qPrintable(QString::number(t.elapsed())));
    }
};

QTEST_MAIN(EventSendersTest)
#include "tst_event_senders.moc"
