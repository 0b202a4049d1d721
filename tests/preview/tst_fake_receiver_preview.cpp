// The fake-receiver program's preview side, in a namespace of its own
// beside this one: pictures answered through the discovery sockets on both
// ports, event texts reported by their grammar, and the screenshot service.
#include "fake_receiver/screencap_responder.h"
#include "link/desktop_eventhelper.h"
#include "link/fake_receiver_process.h"
#include "link/imageloader.h"
#include "ui/windows/desktop_screenshot.h"

#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QWidget>
#include <QtTest>

// Drives the client's own classes against one fake receiver process in a peer network namespace,
// and checks both what comes back to the client and what the process prints. initTestCase starts
// that process once, and the tests share it together with its growing list of printed lines.
// pictures and events therefore note the line count before they act and pass it to waitFor, so
// that a line left by an earlier test or row can't satisfy them.
class FakeReceiverPreviewTest : public QObject {
    Q_OBJECT
private:
    FakeReceiverProcess peer;
    QString ip;

private slots:
    void initTestCase()
    {
        ip = qEnvironmentVariable("LUMIVEX_IP_PEER");
        QVERIFY2(!ip.isEmpty(), "needs the namespace harness");
        // The picture sizes and seeds have to match the pattern calls in pictures and screenshot,
        // which rebuild the same bytes for comparison.
        QVERIFY2(peer.start({"--address", ip, "--screencap", "pattern:640:360:21,pattern:640:360:22", "--http",
                            "picture", "--http-picture", "pattern:1280:720:5"},
                           qEnvironmentVariable("LUMIVEX_NS_PEER")), qPrintable(peer.failure()));
    }

    void pictures_data()
    {
        QTest::addColumn<int>("versionCode");
        QTest::addColumn<int>("port");
        QTest::newRow("without version code") << 0 << 48689;
        QTest::newRow("with version code") << 2 << 48695;
    }

    void pictures()
    {
        QFETCH(int, versionCode);
        QFETCH(int, port);
        const QList<QByteArray> served{ScreenCapResponder::pattern(640, 360, 21),
                                       ScreenCapResponder::pattern(640, 360, 22)};
        QList<QByteArray> got;
        const int from = peer.lines.size();
        ImageLoader loader(ip);
        loader.setServerVersionCode(versionCode);
        connect(&loader, &ImageLoader::imageLoadSuccess, this, [&got](QByteArray b) { got << b; });
        loader.startThread();
        // Only two patterns are served, so a third picture means that one of them came twice: the
        // loader has to keep asking after the first answers.
        QTRY_VERIFY_WITH_TIMEOUT(got.size() >= 3, 5000);
        loader.stop();
        for (const QByteArray& b : got)
            QVERIFY(served.contains(b));
        const int request = peer.waitFor(QStringLiteral("screencap-request %1 ").arg(port), 1000, from);
        QVERIFY(request >= 0);
        // Discovery keeps answering probes beside it.
        QVERIFY(peer.linesStartingWith(QStringLiteral("error")).isEmpty());
    }

    void events()
    {
        QWidget w;
        w.resize(960, 540);
        const int from = peer.lines.size();
        desktop_eventhelper touch(ip);
        touch.startThread();
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(480, 270), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        touch.sendTouchPress(&w, &press);
        touch.sendKeyEvent(3);
        touch.stop();
        // Created after touch.stop() has returned, so the connections come in a fixed order: the
        // touch texts are reported as event 0, these as event 1.
        AnnoSender anno(ip);
        anno.startThread();
        anno.sendPenStyle(int(QColor(Qt::red).rgba()), 3);
        anno.sendClear();
        anno.sendDrawState(false);
        anno.stop();
        // (480,270) in a 960x540 widget becomes 480 * 1280 / 960 = 640 and 270 * 720 / 540 = 360.
        QVERIFY(peer.waitFor(QStringLiteral("event 0 MIRRORTOUCHEVENT 0 640 360"), 3000, from) >= 0);
        QVERIFY(peer.waitFor(QStringLiteral("event 0 KEYEVENT 3"), 3000, from) >= 0);
        // Opaque red is 0xFFFF0000, which is -65536 as a signed 32-bit int.
        QVERIFY(peer.waitFor(QStringLiteral("event 1 PEN_STYLE -65536 3"), 3000, from) >= 0);
        QVERIFY(peer.waitFor(QStringLiteral("event 1 CLEAR"), 3000, from) >= 0);
        QVERIFY(peer.waitFor(QStringLiteral("event 1 DRAW 0"), 3000, from) >= 0);
        QVERIFY(peer.linesStartingWith(QStringLiteral("event 0 malformed")).isEmpty());
        QVERIFY(peer.linesStartingWith(QStringLiteral("request")).isEmpty());
    }

    void screenshot()
    {
        QWidget preview;
        preview.resize(960, 540);
        auto* shot = new desktop_screenshot(&preview);
        shot->setReceiverAddress(ip);
        // The spy has to exist before the click, or a signal sent during it would be missed.
        QSignalSpy done(shot, &desktop_screenshot::screenShotFinished);
        shot->button()->click();
        QVERIFY(done.wait(5000));
        QVERIFY(done.at(0).at(0).toBool());
        QFile f(done.at(0).at(1).toString());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), ScreenCapResponder::pattern(1280, 720, 5));
        QVERIFY(peer.waitFor(QStringLiteral("http GET /remote/screencapture"), 1000) >= 0);
    }
};

QTEST_MAIN(FakeReceiverPreviewTest)
#include "tst_fake_receiver_preview.moc"
