// The main job end to end, on a namespaced network: the window finds the
// fake receiver, connects, casts the Xvfb screen and the sound of a private
// PulseAudio sink, stops, and reconnects after a lost stream unless the
// receiver said it stopped the cast. The extended desktop plugs the
// (recording) virtual monitor in and out.
#include "app/settings.h"
#include "app/startup.h"
#include "fake_receiver/video_sink.h"
#include "link/desktop_rtsp.h"
#include "link/fake_receiver_process.h"
#include "platform/virtualdisplay.h"
#include "ui/main/connectingdialog.h"
#include "ui/main/devitem.h"
#include "ui/main/keyboardnav.h"
#include "ui/windows/qwidgetmaincontrol.h"
#include "ui/main/ui_devitem.h"
#include "window/window_test_support.h"
#include "window/end_to_end_setup.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>
#include <cmath>
#include <unistd.h>

using namespace windowtest;

namespace {
// A full-screen picture with shapes and colours a codec has to keep apart.
class Pattern : public QWidget {
public:
    // Without a frame, the geometry set in initTestCase() is covered by the picture alone.
    Pattern() : QWidget(nullptr, Qt::FramelessWindowHint) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QColor colours[] = {Qt::white, Qt::yellow, Qt::cyan, Qt::green, Qt::magenta, Qt::red, Qt::blue};
        const int n = 7;
        // Multiplying before dividing keeps rounding errors from adding up, and the extra pixel
        // closes the gaps. At a width of 1920 a bar is 274 wide, but bar 3 starts at 822 and bar 4
        // at 1097, so column 1096 would stay unpainted without it.
        for (int i = 0; i < n; ++i)
            p.fillRect(width() * i / n, 0, width() / n + 1, height() * 2 / 3, colours[i]);
        p.fillRect(0, height() * 2 / 3, width(), height() / 3, QColor(30, 30, 40));
        p.setPen(Qt::white);
        QFont f = font();
        f.setPixelSize(90);
        p.setFont(f);
        p.drawText(QRect(0, height() * 2 / 3, width(), height() / 3), Qt::AlignCenter, QStringLiteral("LUMIVEX 1234"));
    }
};

// A 1000 Hz tone played into the default sink for `seconds`.
class Tone {
public:
    explicit Tone(int seconds)
    {
        // One frame takes 4 bytes, a 16-bit sample for each of two channels, so 30 seconds need
        // 5292000 bytes.
        QByteArray pcm(seconds * 44100 * 4, '\0');
        auto* s = reinterpret_cast<int16_t*>(pcm.data());
        for (int i = 0; i < seconds * 44100; ++i) {
            // A peak of 8000 stays well inside the 16-bit range of 32767, so the sine is not
            // clipped; clipping would add other frequencies.
            const int16_t v = int16_t(8000 * std::sin(2 * M_PI * 1000.0 * i / 44100));
            s[2 * i] = v;
            s[2 * i + 1] = v;
        }
        player.start(QStringLiteral("pacat"), {QStringLiteral("--format=s16le"), QStringLiteral("--rate=44100"),
                                               QStringLiteral("--channels=2"), QStringLiteral("--latency-msec=50")});
        player.waitForStarted(3000);
        // QProcess queues the whole tone and passes it on while events are processed, so the waits
        // in the test keep the sound going. The channel closes after the last queued byte.
        player.write(pcm);
        player.closeWriteChannel();
    }
    ~Tone()
    {
        // The tone may be longer than the test. Waiting after the kill means the QProcess is not
        // destroyed while its program still runs.
        player.kill();
        player.waitForFinished(3000);
    }

private:
    QProcess player;
};

// Callers first wait until the list holds one device.
devItem* firstRow(Halvu_MainWindow& w)
{
    return w.form()->listWidget_deviceList->rowWidget(0);
}

// Reduces the record to its order of commands: "extend 1920x1080" becomes "extend". A missing file
// gives an empty list.
QStringList recorded(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList out;
    for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        out << line.section(QLatin1Char(' '), 0, 0);  // the command, without the identity block
    return out;
}
}  // namespace

// Each test starts its own receiver and its own window, then usually goes through connectTo() and
// startCast() in that order, since the mirror button is used from the connected page. The test
// pattern, the namespace and the temporary directory are shared by the whole class, so a saved
// frame from one test can still be there in the next.
class TestCastE2E : public QObject {
    Q_OBJECT
    QTranslator english;
    // Network namespace in which the receivers are started; initTestCase() stops the run if it is
    // empty.
    QString peerNs;
    QTemporaryDir tmp;
    QString recordPath;
    // Stays on the screen from initTestCase() on, so that once the window is minimised the cast
    // has a known, still picture.
    Pattern pattern;

    // The name "Room 9" is repeated in the tray, page and notice texts that the tests compare, so
    // a change here has to be made there too. Extra options go after the common ones.
    QStringList peerArgs(const QStringList& extra = {}) const
    {
        return QStringList{"--name", "Room 9", "--features", "0", "--save-frame", tmp.path() + "/frame.png"} + extra;
    }

    // Window connected to the receiver, on the connected page.
    void connectTo(Halvu_MainWindow& w)
    {
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Exactly one device must be found; the row clicked next exists only after this wait.
        QTRY_COMPARE_WITH_TIMEOUT(w.form()->listWidget_deviceList->count(), 1, 6000);
        QTest::mouseClick(firstRow(w)->form()->btn_connect, Qt::LeftButton);
        // The click merely begins the connection, so the page is polled until it changes.
        QTRY_COMPARE_WITH_TIMEOUT(w.currentPage(), int(PAGE_CONNECTED), 10000);
    }

    // Needs a window that connectTo() has brought to the connected page. On return the window is
    // minimised, so a test that goes on to use its buttons has to restore it first.
    void startCast(Halvu_MainWindow& w, FakeReceiverProcess& peer)
    {
        QTest::mouseClick(w.form()->btn_mirror, Qt::LeftButton);
        // The session object exists as soon as the click returns, before the receiver has seen any
        // request.
        QVERIFY(w.session() != nullptr);
        QVERIFY(peer.waitFor(QStringLiteral("session SETUP video"), 8000) >= 0);
        // The window steps aside once the first frame is out.
        QTRY_VERIFY_WITH_TIMEOUT(w.isMinimized(), 10000);
    }

    // Tab until the focus reaches target; every stop shows the ring round
    // the focused control, and no stop presses anything.
    bool tabTo(Halvu_MainWindow& w, QWidget* target, const QString& shot)
    {
        const int page = w.currentPage();
        // The limit of 25 presses turns a target that Tab cannot reach into a failure instead of
        // an endless loop.
        for (int i = 0; i < 25; ++i) {
            // With no widget given, QTest sends the key to the focused widget or else the active
            // window, as a real keyboard would. The window must therefore be active before this
            // helper is called.
            QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Tab);
            QWidget* f = QApplication::focusWidget();
            FocusRing* ring = KeyboardNavigation::ringFor(&w);
            // Checked before the comparison with the target, so the target itself must also carry
            // the ring.
            if (!f || !ring || !ring->isVisible() || ring->target() != f) {
                qWarning() << "no ring round" << (f ? f->objectName() : QStringLiteral("nothing"));
                return false;
            }
            // A changed page means that Tab did more than move the focus.
            if (w.currentPage() != page) {
                qWarning() << "Tab changed the page";
                return false;
            }
            if (f == target) {
                // Taken while the focus is still on the target; the caller presses the activating
                // key afterwards.
                screenshot(w, shot);
                return true;
            }
        }
        return false;
    }

    // Returns what follows the first line break of the tooltip. Without a line break the result is
    // empty.
    QString trayLine(const Halvu_MainWindow& w) const { return w.tray()->toolTip().section(QLatin1Char('\n'), 1); }

private slots:
    void initTestCase()
    {
        peerNs = windowtest::startEndToEnd(english);
        QVERIFY(!peerNs.isEmpty());
        // Skips the seven characters of "record:", the prefix main() writes before the path.
        recordPath = qEnvironmentVariable("LUMIVEX_VIRTUAL_DISPLAY").mid(7);
        // The picture has to fill the screen, because the cast test compares the received frame
        // with a grab of the whole screen.
        pattern.setGeometry(QGuiApplication::primaryScreen()->geometry());
        pattern.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pattern));
    }

    void castScreenAndSoundThenStop()
    {
        FakeReceiverProcess peer;
        QVERIFY2(peer.start(peerArgs(), peerNs), qPrintable(peer.failure()));
        // Started ahead of the window, so sound is already playing when the cast begins.
        Tone tone(30);
        Halvu_MainWindow w;
        connectTo(w);
        startCast(w, peer);

        // Sound: the receiver decodes the tone.
        QElapsedTimer t;
        t.start();
        bool heard = false;
        // Each pass reads again through the "rtp" lines reported so far and stops at the first
        // that fits. A fitting line has at least six fields, "0" in field 3 and a value from 985
        // to 1015 in field 5; text that is no number converts to 0 and does not fit.
        while (!heard && t.elapsed() < 15000) {
            for (const auto& line : peer.linesStartingWith(QStringLiteral("rtp "))) {
                const QStringList f = line.text.split(QLatin1Char(' '));
                if (f.size() >= 6 && f.at(3) == QLatin1String("0") && qAbs(f.at(5).toInt() - 1000) <= 15)
                    heard = true;
            }
            // Events are processed during this wait, which both the cast and the reading of the
            // receiver's output depend on.
            QTest::qWait(100);
        }
        QVERIFY2(heard, qPrintable(peer.linesStartingWith(QStringLiteral("rtp ")).isEmpty()
                                       ? QStringLiteral("no sound arrived")
                                       : peer.linesStartingWith(QStringLiteral("rtp ")).last().text));

        // Picture: what the receiver decoded matches what the screen shows.
        const QString framePath = tmp.path() + "/frame.png";
        // An older frame may still show the program's own window. Deleting the file makes the test
        // wait for one saved after the window stepped aside.
        QFile::remove(framePath);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(framePath), 10000);
        const QImage frame(framePath);
        QVERIFY(!frame.isNull());
        const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        // The decoded frame need not have the size of the screen, and a comparison pixel by pixel
        // needs equal sizes.
        const QImage expected = screen.scaled(frame.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const double db = VideoSink::psnr(frame, expected);
        // Exact equality is not possible after a lossy codec. For 8-bit samples 28 dB corresponds
        // to a root mean square error of about 10 levels out of 255.
        QVERIFY2(db > 28.0, qPrintable(QStringLiteral("PSNR %1 dB").arg(db)));

        // Pause and resume: the switch acts at least 1000 ms after a start or
        // resume; a resume right after a pause is taken at once.
        w.showNormal();
        QTest::qWait(1100);
        QTest::mouseClick(w.form()->pushButton_mirrorSwitch, Qt::LeftButton);
        QVERIFY(w.session()->isMirrorPaused());
        // The icon shows what the next click does, not the present state: "start" while paused,
        // "pause" while running.
        QVERIFY(w.form()->pushButton_mirrorSwitch->styleSheet().contains(QStringLiteral("ic_start_normal")));
        QTest::mouseClick(w.form()->pushButton_mirrorSwitch, Qt::LeftButton);
        QVERIFY(!w.session()->isMirrorPaused());
        QVERIFY(w.form()->pushButton_mirrorSwitch->styleSheet().contains(QStringLiteral("ic_pause_normal")));
        QTest::mouseClick(w.form()->pushButton_mirrorSwitch, Qt::LeftButton);  // too soon after the resume
        QVERIFY(!w.session()->isMirrorPaused());

        // Stop: TEARDOWN reaches the receiver, nothing else is reported.
        QTest::mouseClick(w.form()->pushButton_mirrorStop, Qt::LeftButton);
        // The session is gone as soon as the click returns, while TEARDOWN needs time to travel
        // and is waited for.
        QVERIFY(w.session() == nullptr);
        QVERIFY(peer.waitFor(QStringLiteral("session TEARDOWN"), 5000) >= 0);
        QCOMPARE(w.form()->stackedWidget_mirrorBtns->currentIndex(), 0);

        // Disconnect: the farewell arrives.
        QTest::mouseClick(w.form()->btn_disconnect_small, Qt::LeftButton);
        // The receiver prints the payload in hex, so the word is searched for in hex as well:
        // "sayByebye" is 736179427965627965. The check for an empty list must come first, because
        // last() may not be called on one.
        QTRY_VERIFY_WITH_TIMEOUT(!peer.linesStartingWith(QStringLiteral("command-closed")).isEmpty() &&
                                     peer.linesStartingWith(QStringLiteral("command-closed")).last().text.contains(
                                         QString::fromLatin1(QByteArray("sayByebye").toHex())),
                                 5000);
    }

    // From the list to a cast and back with the keyboard alone (Tab, Enter,
    // Space, Escape), the focus visible at every step; on the way the tray
    // and the casting page say what runs where.
    void keyboardWalkAndCastState()
    {
        FakeReceiverProcess peer;
        QVERIFY(peer.start(peerArgs(), peerNs));
        Halvu_MainWindow w;
        w.show();
        // The keys below go to whatever has the focus, so this window has to be the active one
        // before the walk starts.
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QTRY_COMPARE_WITH_TIMEOUT(w.form()->listWidget_deviceList->count(), 1, 6000);
        auto* ui = w.form();
        QCOMPARE(trayLine(w), QStringLiteral("Not connected"));

        // Escape leaves the PIN page the keyboard opened.
        QVERIFY(tabTo(w, ui->pushButton_pinCode, QStringLiteral("walk-0-pin-button")));
        QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Return);
        QCOMPARE(w.currentPage(), int(PAGE_PIN));
        QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Escape);
        QCOMPARE(w.currentPage(), int(PAGE_DEVICE_LIST));

        QVERIFY(tabTo(w, firstRow(w)->form()->btn_connect, QStringLiteral("walk-1-connect")));
        QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(w.currentPage(), int(PAGE_CONNECTED), 10000);
        QCOMPARE(trayLine(w), QStringLiteral("Connected to Room 9"));

        QVERIFY(tabTo(w, ui->btn_mirror, QStringLiteral("walk-2-start")));
        // Moving the focus to the button must not have started the cast; only the Space below
        // does.
        QVERIFY(w.session() == nullptr);
        QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Space);
        QVERIFY(w.session() != nullptr);
        QVERIFY(peer.waitFor(QStringLiteral("session SETUP video"), 8000) >= 0);
        QTRY_VERIFY_WITH_TIMEOUT(w.isMinimized(), 10000);

        // Minimised while casting: the tray says so, in its casting look.
        QCOMPARE(w.castState(), Halvu_MainWindow::CastState::Casting);
        QCOMPARE(trayLine(w), QStringLiteral("Sharing the screen with Room 9"));
        const QImage trayShown = w.tray()->icon().pixmap(64, 64).toImage();
        // QIcon offers no comparison, so both icons are rendered at the same size and their pixels
        // compared.
        QCOMPARE(trayShown, QIcon(QStringLiteral(":/res/res/icon_casting.png")).pixmap(64, 64).toImage());
        trayShown.save(screenshotDir() + QStringLiteral("/cast-tray-icon.png"));
        {
            // The enclosing block ends the life of the file object, which writes out the text and
            // closes the file.
            QFile tip(screenshotDir() + QStringLiteral("/cast-tray-tooltip.txt"));
            QVERIFY(tip.open(QIODevice::WriteOnly));
            tip.write(w.tray()->toolTip().toUtf8());
        }
        // The first click on the tray brings the window back.
        QVERIFY(QMetaObject::invokeMethod(&w, "systemTrayIconActivated",
                                          Q_ARG(QSystemTrayIcon::ActivationReason, QSystemTrayIcon::Trigger)));
        QTRY_VERIFY(w.isVisible() && !w.isMinimized());
        // The window lost the keyboard when it was minimised. Without this wait the next Tab could
        // go elsewhere.
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QCOMPARE(ui->label_castInfo->text(), QStringLiteral("Sharing the whole screen with Room 9"));
        QVERIFY(ui->label_castInfo->isVisible());
        screenshot(w, QStringLiteral("cast-page"));

        // Pause and resume by Space, stop by Enter.
        QTest::qWait(1100);
        QVERIFY(tabTo(w, ui->pushButton_mirrorSwitch, QStringLiteral("walk-3-pause")));
        QCOMPARE(ui->pushButton_mirrorSwitch->toolTip(), QStringLiteral("Pause sharing"));
        QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Space);
        // The paused state has to agree in three places: the session, the tray line and the
        // button's tooltip, which names the next action.
        QVERIFY(w.session()->isMirrorPaused());
        QCOMPARE(trayLine(w), QStringLiteral("Sharing with Room 9 is paused"));
        QCOMPARE(ui->pushButton_mirrorSwitch->toolTip(), QStringLiteral("Resume sharing"));
        QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Space);
        QVERIFY(!w.session()->isMirrorPaused());
        QVERIFY(tabTo(w, ui->pushButton_mirrorStop, QStringLiteral("walk-4-stop")));
        QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Return);
        QVERIFY(w.session() == nullptr);
        QVERIFY(peer.waitFor(QStringLiteral("session TEARDOWN"), 5000) >= 0);
        QCOMPARE(trayLine(w), QStringLiteral("Connected to Room 9"));
        QCOMPARE(w.tray()->icon().pixmap(64, 64).toImage(),
                 QIcon(QStringLiteral(":/res/res/icon.png")).pixmap(64, 64).toImage());
        // The line on the casting page is cleared along with the session, so it cannot name a cast
        // that has ended.
        QVERIFY(ui->label_castInfo->text().isEmpty());

        // And back to the list.
        QWidget* disconnect = ui->btn_disconnect_small->isVisible() ? ui->btn_disconnect_small : ui->btn_disconnect;
        // The walk takes whichever of the two buttons is visible, since a hidden one cannot
        // receive the focus and tabTo() would give up.
        QVERIFY(tabTo(w, disconnect, QStringLiteral("walk-5-disconnect")));
        QCOMPARE(w.currentPage(), int(PAGE_CONNECTED));
        QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Space);
        QTRY_COMPARE(w.currentPage(), int(PAGE_DEVICE_LIST));
        QCOMPARE(trayLine(w), QStringLiteral("Not connected"));
    }

    // The channel list given to the receiver has no video in it, so SETUP arrives but the cast
    // does not come about. startCast() cannot be used here, because it waits for the window to
    // minimise, which must not happen.
    void videoRefusedEndsTheCastQuietly()
    {
        FakeReceiverProcess peer;
        QVERIFY2(peer.start(peerArgs({"--channels", "discovery,command,state,reverse,session"}), peerNs),
                 qPrintable(peer.failure()));
        Halvu_MainWindow w;
        connectTo(w);
        QTest::mouseClick(w.form()->btn_mirror, Qt::LeftButton);
        QVERIFY(peer.waitFor(QStringLiteral("session SETUP video"), 8000) >= 0);
        QTRY_VERIFY_WITH_TIMEOUT(w.session() == nullptr, 8000);
        // The checks below are about things that must not happen, so a late dialog or a late
        // minimise gets half a second to show itself.
        QTest::qWait(500);
        QVERIFY(!w.isMinimized());
        QVERIFY(!w.reconnectDialog()->isVisible());
        QVERIFY(peer.linesStartingWith(QStringLiteral("session TEARDOWN")).isEmpty());
        QCOMPARE(w.form()->stackedWidget_mirrorBtns->currentIndex(), 0);  // the mirror button again
    }

    // The stream drops here just as in lostStreamReconnects(), but STOP_MIRROR was sent before it.
    // That message alone decides that no reconnect series starts, so the receiver is stopped only
    // after it has reported sending it.
    void receiverStopsTheCast()
    {
        FakeReceiverProcess peer;
        QVERIFY2(peer.start(peerArgs({"--stop-mirror", "2500"}), peerNs), qPrintable(peer.failure()));
        Halvu_MainWindow w;
        connectTo(w);
        startCast(w, peer);
        QVERIFY(peer.waitFor(QStringLiteral("state-sent STOP_MIRROR"), 8000) >= 0);
        peer.stop();  // and the stream drops
        QTRY_VERIFY_WITH_TIMEOUT(w.session() == nullptr, 8000);
        // Long enough for a first reconnect attempt to become visible if a series had started.
        QTest::qWait(1500);
        QVERIFY(!w.reconnectDialog()->isReconnecting());
        QVERIFY(!w.reconnectDialog()->isVisible());
        QCOMPARE(w.form()->stackedWidget_mirrorBtns->currentIndex(), 0);
        QVERIFY(w.session() == nullptr);
    }

    void lostStreamReconnects()
    {
        // Held by pointer so that the receiver can be taken away in the middle of the test.
        auto peer = std::make_unique<FakeReceiverProcess>();
        QVERIFY2(peer->start(peerArgs(), peerNs), qPrintable(peer->failure()));
        Halvu_MainWindow w;
        connectTo(w);
        startCast(w, *peer);

        // While the series runs the dialog is modal: watch it from a timer.
        QList<qint64> attemptTimes;
        QElapsedTimer clock;
        clock.start();
        int lastAttempt = 0;
        // Declared before the timer and therefore destroyed after it; the timer's handler refers
        // to it.
        std::unique_ptr<FakeReceiverProcess> back;
        QTimer watch;
        connect(&watch, &QTimer::timeout, this, [&] {
            ConnectingDialog* d = w.reconnectDialog();
            // The handler runs every 50 ms but notes a time only when the attempt number has
            // changed, which gives one entry for each attempt it sees.
            if (d->attempt() != lastAttempt && d->isReconnecting()) {
                lastAttempt = d->attempt();
                attemptTimes << clock.elapsed();
                QVERIFY(d->isVisible());
            }
            if (lastAttempt >= 3 && !back) {
                // With the timer stopped, this handler cannot be entered again if starting the
                // receiver processes events.
                watch.stop();
                back = std::make_unique<FakeReceiverProcess>();
                back->start(peerArgs(), peerNs);
                watch.start(50);
            }
        });
        watch.start(50);
        peer.reset();  // the receiver goes away without a word
        // The three conditions together mean success: the receiver is back, the first frame has
        // minimised the window again, and the dialog has closed.
        QTRY_VERIFY_WITH_TIMEOUT(back && w.isMinimized() && !w.reconnectDialog()->isVisible(), 30000);
        watch.stop();
        QVERIFY(w.session() != nullptr);
        // A minimised window alone does not show that the picture arrives, so the new receiver
        // must report video too.
        QVERIFY(back->waitFor(QStringLiteral("video "), 8000) >= 0);
        QVERIFY2(attemptTimes.size() >= 3, qPrintable(QString::number(attemptTimes.size())));
        // The margin allows for the polling. With attempts at 1000 and 2000 ms, noticed at 1049
        // and 2001, the measured gap is 952 ms.
        for (int i = 1; i < attemptTimes.size(); ++i)
            QVERIFY2(attemptTimes[i] - attemptTimes[i - 1] >= 900,
                     qPrintable(QStringLiteral("attempts %1 ms apart").arg(attemptTimes[i] - attemptTimes[i - 1])));
        // The window is minimised at this point and has to be restored before its stop button can
        // be clicked.
        w.showNormal();
        QTest::mouseClick(w.form()->pushButton_mirrorStop, Qt::LeftButton);
        QVERIFY(back->waitFor(QStringLiteral("session TEARDOWN"), 5000) >= 0);
    }

    void reconnectGivesUpAfterTwentyAttempts()
    {
        auto peer = std::make_unique<FakeReceiverProcess>();
        QVERIFY2(peer->start(peerArgs(), peerNs), qPrintable(peer->failure()));
        Halvu_MainWindow w;
        connectTo(w);
        startCast(w, *peer);
        int highest = 0;
        QTimer watch;
        // Keeps the highest number seen, so the result does not depend on what the counter shows
        // once the series is over.
        connect(&watch, &QTimer::timeout, this,
                [&] { highest = qMax(highest, w.reconnectDialog()->attempt()); });
        watch.start(50);
        QElapsedTimer t;
        t.start();
        peer.reset();
        // The series opens, counts to 20 and closes by itself.
        QTRY_VERIFY_WITH_TIMEOUT(highest >= 1, 5000);
        // Valid only after the wait above: before the series opens, the dialog is also hidden and
        // this condition would hold at once.
        QTRY_VERIFY_WITH_TIMEOUT(!w.reconnectDialog()->isVisible() && !w.reconnectDialog()->isReconnecting(),
                                 40000);
        watch.stop();
        QCOMPARE(highest, 20);
        // Twenty attempts have 19 gaps between them, so a spacing of one second takes at least
        // 19000 ms.
        QVERIFY2(t.elapsed() >= 19000, qPrintable(QString::number(t.elapsed())));
        QVERIFY(w.session() == nullptr);
        QCOMPARE(w.form()->stackedWidget_mirrorBtns->currentIndex(), 0);
        // It ends with a word: which receiver, and what to check.
        QTRY_VERIFY(w.notice()->isVisible());
        QCOMPARE(w.notice()->noticeText(),
                 QStringLiteral("The connection to Room 9 could not be restored after 20 attempts. Check that the "
                                "receiver is switched on and on the same network, then press Start again."));
        // The cast had minimised the window; it must be back in view for the notice to be read.
        QVERIFY(w.isVisible() && !w.isMinimized());
        screenshot(*w.notice(), QStringLiteral("cast-reconnect-ended"));
        w.notice()->hideNotice();
    }

    void extendedDesktopPlugsTheVirtualMonitor()
    {
        // The comparison at the end covers the whole record, so it has to start out empty.
        QFile::remove(recordPath);
        FakeReceiverProcess peer;
        QVERIFY2(peer.start(peerArgs(), peerNs), qPrintable(peer.failure()));
        QCOMPARE(platform::monitorCount(), 1);
        auto w = std::make_unique<Halvu_MainWindow>();
        connectTo(*w);
        QList<QAction*> modes = w->shareSourceMenu()->actions();
        QCOMPARE(modes.size(), 3);
        QVERIFY(modes.at(1)->isVisible());

        modes.at(1)->trigger();  // extended desktop
        // The stored setting and the number of monitors are checked together after each switch,
        // because the mode is kept in both.
        QCOMPARE(readExtendScreenEnable(), 1);
        QCOMPARE(platform::monitorCount(), 2);
        QCOMPARE(w->form()->btn_mirror_select_text->text(), QStringLiteral("Extended screen"));
        modes.at(0)->trigger();  // back to the whole desktop
        QCOMPARE(readExtendScreenEnable(), 0);
        QCOMPARE(platform::monitorCount(), 1);
        modes.at(1)->trigger();
        modes.at(1)->trigger();  // already two monitors: nothing more is plugged
        QCOMPARE(platform::monitorCount(), 2);
        w->close();  // leaving the program switches the extended screen off
        QCOMPARE(readExtendScreenEnable(), 0);
        QCOMPARE(platform::monitorCount(), 1);
        // Two rounds of nine entries: five for plugging in, four for plugging out. The repeated
        // choice of the extended desktop adds none, and the last four come from closing the
        // window.
        QCOMPARE(recorded(recordPath), (QStringList{"open", "plugin", "close", "query", "extend", "open", "plugout",
                                                    "close", "apply", "open", "plugin", "close", "query", "extend",
                                                    "open", "plugout", "close", "apply"}));
    }
};

int main(int argc, char** argv)
{
    // The recording stand-in for the virtual display driver.
    const QString record = QDir::tempPath() + QStringLiteral("/lumivex-cast-vd-%1.txt").arg(getpid());
    // Set before the test object runs, since initTestCase() takes the record path from this
    // variable.
    qputenv("LUMIVEX_VIRTUAL_DISPLAY", ("record:" + record).toLocal8Bit());
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Lumivex"));
    // Its members include a widget, which needs an existing QApplication. Declared after it, the
    // test is also destroyed before it.
    TestCastE2E test;
    const int rc = QTest::qExec(&test, argc, argv);
    QFile::remove(record);
    return rc;
}
#include "tst_cast_e2e.moc"
