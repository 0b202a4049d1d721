// Translucent shadow margins on desktops with and without a compositing
// manager: without one the device-name dialog and the main window draw no
// margin (it would show as a black frame); with one (xcompmgr) the shadow
// shows what lies behind. Checked on the X server's own pixels over a grey
// backdrop.
#include "app/settings.h"
#include "app/startup.h"
#include "platform/x11compositing.h"
#include "ui/main/dialogchangename.h"
#include "ui/main/ui_dialogchangename.h"
#include "window_test_support.h"

#include <QApplication>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTranslator>
#include <QtTest>
#include <memory>

using namespace windowtest;

namespace {
// Mid grey lies clear of both limits used below: at 128 it is not near black (under 60) and not a
// light panel edge (over 180).
const QColor kBackdrop(128, 128, 128);

// Polls every 50 ms for up to 5 seconds, in either direction. The state is read once more at the
// end, so a change just at the deadline still counts.
bool waitForCompositing(bool running)
{
    QElapsedTimer t;
    t.start();
    while (platform::translucentWindowsComposed() != running && t.elapsed() < 5000)
        QTest::qWait(50);
    return platform::translucentWindowsComposed() == running;
}

// What the X server shows at the window's place.
QImage onScreen(QWidget& w)
{
    // Gives the X server and a compositor time to paint before the grab.
    QTest::qWait(300);
    QApplication::processEvents();
    const QRect g = w.frameGeometry();
    // Window 0 is the whole screen, so the grab includes whatever shows through the margin; a
    // render of the widget alone would miss it.
    return QGuiApplication::primaryScreen()->grabWindow(0, g.x(), g.y(), g.width(), g.height()).toImage();
}

// Pixels in the outer band of the given width that are near black.
int blackInBand(const QImage& image, int band)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // One test covers all four sides, so a corner pixel counts once. A 100x50 image with
            // band 10 has 5000 - 80*30 = 2600 pixels in the band.
            const bool inBand = x < band || y < band || x >= image.width() - band || y >= image.height() - band;
            const QColor c = image.pixelColor(x, y);
            // The brightest channel decides, so a dark but saturated colour such as (0, 0, 200) is
            // not taken for black.
            if (inBand && qMax(c.red(), qMax(c.green(), c.blue())) < 60)
                ++count;
        }
    return count;
}

// The mean grey of the outermost ring of pixels.
int edgeMean(const QImage& image)
{
    qint64 sum = 0;
    int n = 0;
    // Reads the top and bottom rows across the full width.
    for (int x = 0; x < image.width(); ++x)
        for (int y : {0, image.height() - 1}) {
            sum += qGray(image.pixel(x, y));
            ++n;
        }
    // An empty grab gives 0 instead of dividing by zero, and 0 fails both edge checks in
    // checkDialog. blackInBand also gives 0 there, which would pass on its own.
    return int(sum / qMax(1, n));
}
}  // namespace

class TestWindowCompositing : public QObject {
    Q_OBJECT
    QTranslator english;
    QWidget backdrop;
    // Shared by the test slots, which Qt Test runs in the order they are declared: off for the
    // first, started by the second, still running when the third begins.
    QProcess compositor;

    // A failed QVERIFY leaves just this helper; the caller goes on, with the test already marked
    // failed.
    void showOnBackdrop(QWidget& w)
    {
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The backdrop covers the whole screen, so the window has to be above it before its pixels
        // are grabbed.
        w.raise();
    }

    void checkDialog(bool composited, const QString& shot)
    {
        DialogChangeName dialog;
        dialog.loadName();
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        showOnBackdrop(dialog);
        // Centred after the show, because showing decides whether there is a margin and so how
        // large the dialog is.
        dialog.move(screen.center() - dialog.rect().center());
        const QImage pixels = onScreen(dialog);
        // Saved ahead of the checks, so a failing run still leaves its picture.
        pixels.save(screenshotDir() + QLatin1Char('/') + shot + QStringLiteral(".png"));
        QCOMPARE(blackInBand(pixels, 10), 0);
        QCOMPARE(dialog.drawsShadow(), composited);
        // The margin is 10 pixels a side, the same as the band above. A full size of 500x300
        // becomes 480x280 without it, and the panel is 480 wide both ways.
        const QSize full = DialogChangeName::sizeForLongerSide(qMax(screen.width(), screen.height()));
        // The panel keeps its size; only the margin goes.
        QCOMPARE(dialog.size(), composited ? full : full - QSize(20, 20));
        QCOMPARE(dialog.form()->widget_main->width(), full.width() - 20);
        if (composited) {
            // The margin shows the backdrop through a faint shadow.
            QVERIFY2(qAbs(edgeMean(pixels) - kBackdrop.red()) < 12, qPrintable(QString::number(edgeMean(pixels))));
        } else {
            // With no margin the outermost pixels belong to the light panel; the backdrop's 128
            // would fail here.
            QVERIFY2(edgeMean(pixels) > 180, qPrintable(QString::number(edgeMean(pixels))));
        }
    }

    void checkMainWindow(bool composited, const QString& shot)
    {
        Halvu_MainWindow w;
        showOnBackdrop(w);
        const QImage pixels = onScreen(w);
        pixels.save(screenshotDir() + QLatin1Char('/') + shot + QStringLiteral(".png"));
        QCOMPARE(blackInBand(pixels, 19), 0);
        QCOMPARE(w.drawsShadow(), composited);
        // Without a shadow the panel fills the window exactly; with one it must not.
        QCOMPARE(w.form()->widget_main->geometry() == w.rect(), !composited);
        // A single pixel at the middle of the bottom edge is sampled, and greys from 104 to 152
        // pass.
        if (composited)
            QVERIFY2(qAbs(qGray(pixels.pixel(pixels.width() / 2, pixels.height() - 1)) - kBackdrop.red()) < 25,
                     "the bottom margin shows the backdrop");
    }

private slots:
    void initTestCase()
    {
        saveDeviceName(QStringLiteral("Compositing"));
        loadStyleSheet(QStringLiteral("blue"));
        QVERIFY(english.load(QStringLiteral(":/res/res/en.qm")));
        qApp->installTranslator(&english);
        // A failure here skips the test slots, so a missing tool is reported once, up front.
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("xcompmgr")).isEmpty(),
                 "xcompmgr is missing (tools/install-deps.sh installs it)");
        QVERIFY2(!platform::translucentWindowsComposed(), "the test X server starts without a compositor");
        backdrop.setWindowFlags(Qt::FramelessWindowHint);
        backdrop.setAutoFillBackground(true);
        QPalette p = backdrop.palette();
        p.setColor(QPalette::Window, kBackdrop);
        backdrop.setPalette(p);
        // The same grey as kBackdrop (0x80 is 128), set here too because an application style
        // sheet can override the palette. Change both together.
        backdrop.setStyleSheet(QStringLiteral("background:#808080;"));
        backdrop.setGeometry(QGuiApplication::primaryScreen()->geometry());
        backdrop.show();
        QVERIFY(QTest::qWaitForWindowExposed(&backdrop));
    }

    void cleanupTestCase()
    {
        // Still running if a test stopped early; the last test otherwise ends it itself.
        if (compositor.state() != QProcess::NotRunning) {
            compositor.terminate();
            compositor.waitForFinished(3000);
        }
    }

    void withoutCompositorNoMargin()
    {
        checkDialog(false, QStringLiteral("compositing-off-name-dialog"));
        checkMainWindow(false, QStringLiteral("compositing-off-window"));
    }

    void withCompositorShadow()
    {
        // Left running on purpose: the next slot expects a compositor from its first line.
        compositor.start(QStringLiteral("xcompmgr"), QStringList());
        QVERIFY(compositor.waitForStarted(3000));
        // A started process has not necessarily taken the selection yet, so that is awaited
        // separately.
        QVERIFY2(waitForCompositing(true), "xcompmgr did not take the compositing selection");
        checkDialog(true, QStringLiteral("compositing-on-name-dialog"));
        checkMainWindow(true, QStringLiteral("compositing-on-window"));
    }

    // A dialog made while a compositor ran follows the desktop when it shows
    // again after the compositor has gone, and back.
    void followsTheDesktopAtEachShow()
    {
        DialogChangeName dialog;
        dialog.loadName();
        showOnBackdrop(dialog);
        QVERIFY(dialog.drawsShadow());
        // Both windows are hidden while the compositor still runs, so only their next show can
        // pick up the change.
        dialog.hide();
        Halvu_MainWindow window;
        showOnBackdrop(window);
        QVERIFY(window.drawsShadow());
        window.hide();  // to the tray
        compositor.terminate();
        QVERIFY(compositor.waitForFinished(3000));
        QVERIFY(waitForCompositing(false));
        showOnBackdrop(window);
        QVERIFY(!window.drawsShadow());
        QCOMPARE(blackInBand(onScreen(window), 19), 0);
        window.hide();
        showOnBackdrop(dialog);
        QVERIFY(!dialog.drawsShadow());
        QCOMPARE(blackInBand(onScreen(dialog), 10), 0);
        dialog.hide();
        compositor.start(QStringLiteral("xcompmgr"), QStringList());
        QVERIFY(compositor.waitForStarted(3000));
        QVERIFY(waitForCompositing(true));
        showOnBackdrop(dialog);
        QVERIFY(dialog.drawsShadow());
        QCOMPARE(blackInBand(onScreen(dialog), 10), 0);
        // Not rebuilt while it shows.
        compositor.terminate();
        QVERIFY(compositor.waitForFinished(3000));
        QVERIFY(waitForCompositing(false));
        // The dialog is already visible, so this call does not count as a new show and the shadow
        // stays, though the compositor is gone.
        dialog.show();
        QVERIFY(dialog.drawsShadow());
    }
};

QTEST_MAIN(TestWindowCompositing)
#include "tst_window_compositing.moc"
