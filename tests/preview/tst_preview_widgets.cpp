// The preview window and the annotation tools on their own, driven by real
// pointer input under Xvfb with a compositing manager: side panel hints,
// annotation toolbar colours, width, clear, close and dragging, the drawing
// surface's strokes and fading, the preview's modes, pictures, side panel
// slide and full screen.
#include "link/desktop_eventhelper.h"
#include "link/imageloader.h"
#include "preview/preview_test_support.h"
#include "ui/windows/desktop_preview.h"
#include "ui/windows/desktop_preview_toolbar.h"
#include "ui/windows/drawcontroldialog.h"
#include "ui/windows/drawwindow.h"
#include "ui/windows/receiver_silence_notice.h"
#include "ui/windows/openwindow.h"
#include "ui/windows/scribblearea.h"
#include "platform/x11compositing.h"

#include <QBuffer>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QTranslator>
#include <QtTest>
#include <memory>

using namespace previewtest;

namespace {
// Empties the sender's queue and keeps the order in which popMessage hands the messages over.
// Ownership of each popped message passes to this loop, so it has to be deleted once copied; a
// null pointer means nothing is left. Because the queue ends up empty, a second call in the same
// test reports only what was queued since the first.
QList<QByteArray> drain(desktop_eventhelper* s)
{
    QList<QByteArray> out;
    while (QByteArray* m = s->popMessage()) {
        out << *m;
        delete m;
    }
    return out;
}

// Shortens messages to labels that a test can compare without caring about coordinates.
// "PAINT_MSG\r\n0 128 72\r\n\r\n" is split at the line feeds, trimmed of its carriage returns and
// becomes "PAINT_MSG 0": the digit is the first character of the second line and tells press (0),
// release (1) and move (2) apart. A message with too few lines yields empty parts rather than an
// index error.
QStringList kinds(const QList<QByteArray>& messages)
{
    QStringList out;
    for (const QByteArray& m : messages) {
        const QList<QByteArray> parts = m.split('\n');
        QString k = QString::fromLatin1(parts.value(0)).trimmed();
        if (k == QLatin1String("PAINT_MSG") || k == QLatin1String("MIRRORTOUCHEVENT"))
            k += QLatin1Char(' ') + QString::fromLatin1(parts.value(1)).trimmed().left(1);
        out << k;
    }
    return out;
}

// Counts by comparison with the surface's own empty value, so paint of any colour counts, whatever
// the pen. The comparison adds 0 or 1 per pixel, and an image without pixels gives 0.
int paintedPixels(const QImage& img)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += img.pixel(x, y) != ScribbleArea::emptyPixel;
    return n;
}

// Encodes in memory what a receiver would send as a picture. PNG is lossless, which is what lets
// the picture test demand exact equality after decoding.
QByteArray png(const QImage& img)
{
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "PNG");
    return bytes;
}

// Four differently coloured quarters show at one sampled pixel whether a picture is shifted,
// unscaled or mirrored. The right and lower quarters take the remainder (w - w / 2), so an odd
// size leaves no unpainted row or column in the uninitialised image.
QImage quarters(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    p.fillRect(0, 0, w / 2, h / 2, QColor(200, 30, 30));
    p.fillRect(w / 2, 0, w - w / 2, h / 2, QColor(30, 200, 30));
    p.fillRect(0, h / 2, w / 2, h - h / 2, QColor(30, 30, 200));
    p.fillRect(w / 2, h / 2, w - w / 2, h - h / 2, QColor(230, 230, 40));
    return img;
}

// Looks a widget up by object name at any depth below the parent. A wrong name or type gives null,
// and the warning puts that name in the test log, so a renamed widget can be traced.
template <typename T>
T* child(QObject* parent, const char* name)
{
    T* c = parent->findChild<T*>(QLatin1String(name));
    if (!c)
        qWarning("no child %s", name);
    return c;
}
}  // namespace

// Each test builds its own widgets on the stack, so the translator is the one thing they share.
// Tests can therefore run alone or in another order. Pointer coordinates are absolute screen
// positions in the end, which is why most tests place their window and wait for its exposure
// before they click.
class TestPreviewWidgets : public QObject {
    Q_OBJECT
    QTranslator english;

private slots:
    // Runs once before the tests, ahead of any widget, so that texts compared later, such as
    // "Loading...", come out in English. The translator is a member because the application only
    // refers to it and does not take ownership; a local one would be gone before the first test.
    void initTestCase()
    {
        QVERIFY(english.load(QStringLiteral(":/res/res/en.qm")));
        qApp->installTranslator(&english);
    }

    // ---- side panel --------------------------------------------------------
    void sidePanelButtonsEmitTheirHints_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("hint");
        QTest::newRow("close") << "btnClose" << 8;
        QTest::newRow("home") << "btnHome" << 2;
        QTest::newRow("back") << "btnBack" << 1;
    }
    // Clicks one button per row and expects exactly one signal carrying that row's number. The
    // numbers are a contract with whoever receives onMenuClicked, so renumbering them means
    // changing both sides.
    void sidePanelButtonsEmitTheirHints()
    {
        QFETCH(QString, button);
        QFETCH(int, hint);
        desktop_preview_toolbar bar;
        bar.move(100, 100);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        // On a panel standing alone these two buttons exist but stay hidden. The child lookup
        // would give null if they were removed, so the check needs them to remain in the form.
        QVERIFY(!child<QPushButton>(&bar, "btnMirror")->isVisible());
        QVERIFY(!child<QPushButton>(&bar, "btnBoardPage")->isVisible());
        QSignalSpy spy(&bar, &desktop_preview_toolbar::onMenuClicked);
        QVERIFY(click(child<QPushButton>(&bar, button.toLatin1())));
        QTRY_COMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toInt(), hint);
    }

    // ---- annotation toolbar -------------------------------------------------
    void annotationToolbarSizeFollowsTheScreen_data()
    {
        QTest::addColumn<int>("screenWidth");
        QTest::addColumn<QSize>("toolbar");
        QTest::addColumn<int>("reopen");
        // The expected sizes scale with the screen width down to a floor. From 1920 to 2560 the
        // factor is 4/3, so 300 becomes 400 and 72 becomes 96. At 1366 the same ratio would give
        // about 213 and 51, below the floor, hence 250 and 60, the same as at 1024.
        QTest::newRow("1920") << 1920 << QSize(300, 180) << 72;
        QTest::newRow("1366") << 1366 << QSize(250, 150) << 60;
        QTest::newRow("1024 floor") << 1024 << QSize(250, 150) << 60;
        QTest::newRow("2560") << 2560 << QSize(400, 240) << 96;
    }
    void annotationToolbarSizeFollowsTheScreen()
    {
        QFETCH(int, screenWidth);
        QFETCH(QSize, toolbar);
        QFETCH(int, reopen);
        // Both functions are static and take the width as a number, so screens other than the test
        // display's can be checked without opening a window.
        QCOMPARE(DrawControlDialog::sizeForScreenWidth(screenWidth), toolbar);
        QCOMPARE(OpenWindow::sideForScreenWidth(screenWidth), reopen);
    }

    // Checks the state a user meets before touching anything. The overlay is only the parent here
    // and is never shown; the toolbar must be able to appear without it.
    void annotationToolbarStartsInPenModeWithWidthThreeAndRed()
    {
        QWidget overlay;
        DrawControlDialog bar(&overlay);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        QCOMPARE(bar.size(), QSize(300, 180));  // the 1920-wide test screen
        QVERIFY(!child<QPushButton>(&bar, "btn_mouse")->isVisible());
        QCOMPARE(child<QSlider>(&bar, "horizontalSlider")->value(), 3);
        QCOMPARE(child<QLabel>(&bar, "label_slider")->text(), QStringLiteral("3"));
        QVERIFY(child<QLabel>(&bar, "color_current")->styleSheet().contains(QLatin1String("red")));
        // This highlight colour in the button's style sheet is how the tests recognise pen mode;
        // the close test looks for the same value. Changing the highlight means changing both.
        QVERIFY(child<QPushButton>(&bar, "btn_pen")->styleSheet().contains(QLatin1String("#1B89CA")));
        // The centre panel fills the toolbar, so every colour is inside it.
        for (int i = 1; i <= 10; ++i) {
            auto* b = child<QPushButton>(&bar, QStringLiteral("btn_color_%1").arg(i).toLatin1());
            // A button's own position is relative to its direct parent, which may be a nested
            // panel, so its corner is mapped into toolbar coordinates before the containment
            // check.
            QVERIFY2(b->isVisible() && QRect(QPoint(0, 0), bar.size()).contains(QRect(b->mapTo(&bar, QPoint(0, 0)), b->size())),
                     qPrintable(b->objectName()));
        }
    }

    void colourButtonsEmitTheirColourAndRecolourTheSwatch_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<int>("argb");
        QTest::addColumn<QString>("swatch");
        // The third column is the colour as a signed 32-bit ARGB number. Opaque black is
        // 0xFF000000, or 4278190080; less 2^32 that is -16777216. In the same way red, 0xFFFF0000,
        // is -65536 and white, all bits set, is -1.
        QTest::newRow("1") << 1 << QColor(Qt::black) << -16777216 << "black";
        QTest::newRow("2") << 2 << QColor(Qt::red) << -65536 << "red";
        QTest::newRow("3") << 3 << QColor(Qt::blue) << int(0xFF0000FF) << "blue";
        // The style sheet name "green" means the darker #008000, whereas Qt::green is #00ff00. The
        // expected colour is spelled out so that the emitted colour and the swatch agree.
        QTest::newRow("4") << 4 << QColor("#008000") << int(0xFF008000) << "green";
        QTest::newRow("5") << 5 << QColor("#ffA500") << int(0xFFFFA500) << "#ffA500";
        QTest::newRow("6") << 6 << QColor(Qt::yellow) << int(0xFFFFFF00) << "yellow";
        QTest::newRow("7") << 7 << QColor("#b22222") << int(0xFFB22222) << "#b22222";
        QTest::newRow("8") << 8 << QColor("#708090") << int(0xFF708090) << "#708090";
        QTest::newRow("9") << 9 << QColor(Qt::white) << -1 << "white";
        QTest::newRow("10") << 10 << QColor("#00ff7f") << int(0xFF00FF7F) << "#00ff7f";
    }
    void colourButtonsEmitTheirColourAndRecolourTheSwatch()
    {
        QFETCH(int, n);
        QFETCH(QColor, colour);
        QFETCH(int, argb);
        QFETCH(QString, swatch);
        QWidget overlay;
        DrawControlDialog bar(&overlay);
        bar.move(300, 300);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        QSignalSpy spy(&bar, &DrawControlDialog::SignalColor);
        QVERIFY(click(child<QPushButton>(&bar, QStringLiteral("btn_color_%1").arg(n).toLatin1())));
        QTRY_COMPARE(spy.count(), 1);
        const QColor got = spy.at(0).at(0).value<QColor>();
        QCOMPARE(got, colour);
        // The integer form is checked as well as the colour because it is what goes into the
        // PEN_STYLE message: the stroke test below expects blue there as -16776961. A lost alpha
        // byte would change the number.
        QCOMPARE(int(got.rgba()), argb);
        QVERIFY(child<QLabel>(&bar, "color_current")->styleSheet().contains(swatch));
    }

    // Drives the slider by clicks instead of setValue, so that the step size, the signal and the
    // label are tested along the path a user takes.
    void sliderSetsTheWidthAndItsText()
    {
        QWidget overlay;
        DrawControlDialog bar(&overlay);
        bar.move(300, 300);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        QSignalSpy spy(&bar, &DrawControlDialog::SignalValue);
        auto* slider = child<QSlider>(&bar, "horizontalSlider");
        // Clicks on the groove right of the handle step by the page step, 1.
        for (int i = 0; i < 4; ++i)
            QVERIFY(click(slider, QPoint(slider->width() - 3, slider->height() / 2)));
        // The slider starts at 3, and four clicks of one step each bring it to 7. Four signals
        // show that no step was skipped or reported twice; a larger page step would reach 7 with
        // fewer clicks or overshoot it.
        QTRY_COMPARE(slider->value(), 7);
        QCOMPARE(spy.count(), 4);
        QCOMPARE(spy.last().at(0).toInt(), 7);
        QCOMPARE(child<QLabel>(&bar, "label_slider")->text(), QStringLiteral("7"));
    }

    // The same button is clicked twice with only the overlay's visibility changed in between, so
    // the difference in signals can come from nothing else.
    void clearEmitsOnlyWhileTheOverlayShows()
    {
        QWidget overlay;
        overlay.resize(50, 50);
        DrawControlDialog bar(&overlay);
        bar.move(300, 300);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        QSignalSpy spy(&bar, &DrawControlDialog::SignalClear);
        auto* clear = child<QPushButton>(&bar, "btn_clear");
        QVERIFY(click(clear));
        // A count of zero proves nothing until the click has had time to arrive through the event
        // loop, hence the wait before the check. The later wait after the first signal serves to
        // catch an unwanted second one.
        QTest::qWait(100);
        QCOMPARE(spy.count(), 0);
        overlay.show();
        QVERIFY(QTest::qWaitForWindowExposed(&overlay));
        // The overlay has just been mapped and may lie above the toolbar; a real pointer click
        // would then hit the overlay instead of the button.
        bar.raise();
        QVERIFY(click(clear));
        QTRY_COMPARE(spy.count(), 1);
        QTest::qWait(100);
        QCOMPARE(spy.count(), 1);
    }

    void closeHidesTheToolbarInPenModeThenEmits()
    {
        QWidget overlay;
        DrawControlDialog bar(&overlay);
        bar.move(300, 300);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        bool hiddenFirst = false;
        int closes = 0;
        // The handler runs directly inside the emission, so isHidden reports the state at that
        // very moment. Looking after the click would not show whether the toolbar was hidden
        // before or after the signal.
        connect(&bar, &DrawControlDialog::SignalClose, this, [&] {
            hiddenFirst = bar.isHidden();
            ++closes;
        });
        QVERIFY(click(child<QPushButton>(&bar, "btn_hide")));
        QTRY_COMPARE(closes, 1);
        QVERIFY(hiddenFirst);
        QVERIFY(child<QPushButton>(&bar, "btn_pen")->styleSheet().contains(QLatin1String("#1B89CA")));
    }

    void toolbarIsDraggedByItsTitleAndIgnoresEscape()
    {
        QWidget overlay;
        DrawControlDialog bar(&overlay);
        bar.move(600, 400);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        const QPoint before = bar.pos();
        auto* title = child<QLabel>(&bar, "label_title");
        QVERIFY(drag(title, title->rect().center(), title->rect().center() + QPoint(-200, 120), 6));
        // The window must follow the pointer by the full distance: with a start at (600, 400), a
        // drag by (-200, 120) ends at (400, 520). The start is read back from the window because a
        // window manager may have placed it elsewhere.
        QTRY_COMPARE(bar.pos(), before + QPoint(-200, 120));
        // A press on a colour button is the button's, not a drag.
        const QPoint after = bar.pos();
        auto* colour = child<QPushButton>(&bar, "btn_color_3");
        QVERIFY(drag(colour, colour->rect().center(), colour->rect().center() + QPoint(60, 60), 3));
        QTest::qWait(100);
        QCOMPARE(bar.pos(), after);
        // In an ordinary QDialog, Escape rejects and hides the dialog and Return can press its
        // default button. Neither key may take the toolbar off the screen.
        QTest::keyClick(&bar, Qt::Key_Escape);
        QTest::keyClick(&bar, Qt::Key_Return);
        QVERIFY(bar.isVisible());
    }

    // ---- drawing surface ----------------------------------------------------
    void strokeIsPaintedAndQueuedInOrder()
    {
        // Follows one stroke through both of its outlets: the local layer that the user sees and
        // the queue of commands for the receiver. Colour, width and sender are set before the
        // press, because the style message is expected ahead of the first point.
        ScribbleArea area;
        area.setGeometry(200, 200, 640, 360);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        AnnoSender sender(QStringLiteral("127.0.0.120"));  // never started: the queue is read here
        area.setAnnoSender(&sender);
        area.setPenColor(Qt::blue);
        area.setPenWidth(5);
        QSignalSpy up(&area, &ScribbleArea::upScreenShotWidgetSignal);
        QVERIFY(drag(&area, QPoint(64, 36), QPoint(576, 324), 10));
        // The pointer events arrive through the event loop, so the queue is read only after the
        // pen-up signal has come and the stroke is finished. Draining earlier could miss the
        // release message.
        QTRY_VERIFY(!area.isScribbling() && up.count() == 1);
        const QList<QByteArray> sent = drain(&sender);
        const QStringList k = kinds(sent);
        // Four messages are the least a stroke with movement can give: style, press, one move and
        // release. The check also protects the indexed reads that follow.
        QVERIFY2(k.size() >= 4, qPrintable(k.join(QLatin1Char(','))));
        QCOMPARE(k.first(), QStringLiteral("PEN_STYLE"));
        QCOMPARE(sent.first(), QByteArray("PEN_STYLE\r\n-16776961\r\n5\r\n\r\n"));
        QCOMPARE(k.at(1), QStringLiteral("PAINT_MSG 0"));
        // Coordinates are sent scaled to 1280 x 720, not in widget pixels. On this 640 x 360
        // surface both factors are 2, so the press at (64, 36) goes out as 128 72 and the release
        // at (576, 324) as 1152 648.
        QCOMPARE(sent.at(1), QByteArray("PAINT_MSG\r\n0 128 72\r\n\r\n"));
        QCOMPARE(k.last(), QStringLiteral("PAINT_MSG 1"));
        QCOMPARE(sent.last(), QByteArray("PAINT_MSG\r\n1 1152 648\r\n\r\n"));
        QVERIFY(k.count(QStringLiteral("PAINT_MSG 2")) >= 1);
        for (int i = 2; i < k.size() - 1; ++i)
            QCOMPARE(k.at(i), QStringLiteral("PAINT_MSG 2"));
        // The stroke is on the layer, in the pen colour, along the diagonal.
        const QImage layer = area.layer();
        // (320, 180) is the midpoint between (64, 36) and (576, 324), so the line must cross it.
        // At the same x, y = 20 is 160 pixels above the line and must still be empty.
        QCOMPARE(QColor(layer.pixel(320, 180)), QColor(Qt::blue));
        QCOMPARE(layer.pixel(320, 20), ScribbleArea::emptyPixel);
    }

    // Covers the two kinds of input that must leave no trace either on the layer or in the queue:
    // a button other than the left one, and a release without a press on this surface.
    void otherButtonsAndStrayReleasesDoNothing()
    {
        ScribbleArea area;
        area.setGeometry(200, 200, 320, 180);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        AnnoSender sender(QStringLiteral("127.0.0.120"));
        area.setAnnoSender(&sender);
        QVERIFY(drag(&area, QPoint(20, 20), QPoint(200, 150), 5, 3));  // right button
        QTest::qWait(50);
        QCOMPARE(paintedPixels(area.layer()), 0);
        QVERIFY(drain(&sender).isEmpty());
        // A release whose press happened elsewhere.
        QVERIFY(moveTo(&area, QPoint(-30, -30)));
        // Press and release are issued separately here because the button has to go down outside
        // the surface, 30 pixels beyond its corner, and come up inside it.
        QVERIFY(xdo({QStringLiteral("mousedown"), QStringLiteral("1")}));
        QVERIFY(moveTo(&area, QPoint(100, 100)));
        QVERIFY(xdo({QStringLiteral("mouseup"), QStringLiteral("1")}));
        QTest::qWait(50);
        QCOMPARE(paintedPixels(area.layer()), 0);
        QVERIFY(drain(&sender).isEmpty());
    }

    // No pen is set here, so the dot shows the surface's initial red. The style message is still
    // expected before the press, and no move message may be made up for a stroke that stayed in
    // place.
    void clickWithoutMovePaintsADotAndQueuesPressAndRelease()
    {
        ScribbleArea area;
        area.setGeometry(200, 200, 320, 180);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        AnnoSender sender(QStringLiteral("127.0.0.120"));
        area.setAnnoSender(&sender);
        QVERIFY(click(&area, QPoint(160, 90)));
        QTRY_VERIFY(paintedPixels(area.layer()) > 0);
        QCOMPARE(QColor(area.layer().pixel(160, 90)), QColor(Qt::red));
        QCOMPARE(kinds(drain(&sender)), (QStringList{"PEN_STYLE", "PAINT_MSG 0", "PAINT_MSG 1"}));
    }

    void layerFadesThreeSecondsAfterTheLastPenUp()
    {
        ScribbleArea area;
        area.setGeometry(200, 200, 320, 180);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        // Pen-ups and the clear each raise the signal; note when.
        QElapsedTimer clock;
        clock.start();
        QList<qint64> ups;
        QList<int> painted;
        // Time and painted pixels are recorded within the signal itself. Three entries are
        // expected: two pen-ups and the clear. Read later, the layer would no longer tell what it
        // held at the second pen-up.
        connect(&area, &ScribbleArea::upScreenShotWidgetSignal, this, [&] {
            ups << clock.elapsed();
            painted << paintedPixels(area.layer());
        });
        QVERIFY(click(&area, QPoint(50, 50)));
        QTRY_COMPARE(ups.size(), 1);
        QTest::qWait(1500);
        QVERIFY(click(&area, QPoint(100, 100)));  // restarts the countdown
        QTRY_COMPARE(ups.size(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(ups.size(), 3, 4000);
        QVERIFY(painted.at(1) > 0);
        QCOMPARE(paintedPixels(area.layer()), 0);
        // The second click comes at least 1500 ms after the first. A countdown still running from
        // the first pen-up would end at most about 1500 ms after the second one, so a gap of 2950
        // ms or more shows that it was restarted.
        const qint64 afterSecond = ups.at(2) - ups.at(1);
        QVERIFY2(afterSecond >= 2950 && afterSecond < 3500, qPrintable(QString::number(afterSecond)));
    }

    void resizeKeepsTheTopLeftAndEmptySurfaceIsSafe()
    {
        ScribbleArea area;
        area.setGeometry(200, 200, 200, 100);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        // The dot at (150, 50) is chosen for both resizes: growing to 400 x 300 must keep it in
        // place with empty space around it, while shrinking to 100 x 100 cuts off x = 150 and must
        // leave nothing painted.
        QVERIFY(click(&area, QPoint(150, 50)));
        QTRY_VERIFY(paintedPixels(area.layer()) > 0);
        area.resize(400, 300);
        QTRY_COMPARE(area.layer().size(), QSize(400, 300));
        QCOMPARE(QColor(area.layer().pixel(150, 50)), QColor(Qt::red));
        QCOMPARE(area.layer().pixel(350, 250), ScribbleArea::emptyPixel);
        area.resize(100, 100);
        QTRY_COMPARE(area.layer().size(), QSize(100, 100));
        QCOMPARE(paintedPixels(area.layer()), 0);
        // No size at all: the sender must not divide by zero; it drops the
        // positioned commands.
        ScribbleArea empty;
        AnnoSender sender(QStringLiteral("127.0.0.120"));
        empty.setAnnoSender(&sender);
        empty.resize(0, 0);
        // A surface without extent cannot be hit by the pointer, so the events are built by hand
        // and sent straight to the widget. The style message carries no position and is therefore
        // the only one that remains in the queue.
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(0, 0), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(0, 0), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&empty, &press);
        QApplication::sendEvent(&empty, &release);
        QCOMPARE(kinds(drain(&sender)), (QStringList{"PEN_STYLE"}));
    }

    // ---- annotation layer ---------------------------------------------------
    void layerRefusesCloseAndClearsOnResize()
    {
        DrawWindow layer;
        layer.setGeometry(100, 100, 480, 270);
        layer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&layer));
        QVERIFY(click(layer.scribbleArea(), QPoint(100, 100)));
        QTRY_VERIFY(paintedPixels(layer.scribbleArea()->layer()) > 0);
        // close returns false when the widget ignores the close event. The layer's lifetime on
        // screen is thus in the hands of its owner, not of a window manager or a shortcut.
        QVERIFY(!layer.close());
        QVERIFY(layer.isVisible());
        layer.resize(500, 300);
        QTRY_COMPARE(layer.scribbleArea()->size(), QSize(500, 300));
        // Unlike the bare drawing surface, which keeps its top left part when resized, the layer
        // drops all strokes. They were drawn over a picture of another size and would no longer
        // lie where they were made.
        QCOMPARE(paintedPixels(layer.scribbleArea()->layer()), 0);
    }

    // ---- preview window ------------------------------------------------------
    void statusSignalFollowsTheModes()
    {
        // In the signal, 1 stands for the plain preview and 2 for the one with annotation; the
        // flag says whether that mode is on. Starting reports both modes, stopping reports only
        // the one that ran, and stopping while idle reports nothing.
        desktop_preview preview;
        QSignalSpy spy(&preview, &desktop_preview::previewOrPreviewWithAnnoStatusChangeSignal);
        // Returns the signals so far and clears the spy, so that each comparison covers just the
        // step before it. Without the clear, later expectations would have to repeat all earlier
        // signals.
        const auto take = [&spy] {
            QList<QPair<int, bool>> out;
            for (const auto& a : spy)
                out << qMakePair(a.at(0).toInt(), a.at(1).toBool());
            spy.clear();
            return out;
        };
        using L = QList<QPair<int, bool>>;
        preview.stopPreview();
        QCOMPARE(take(), L{});
        QVERIFY(preview.isHidden());
        preview.startPreview(QStringLiteral("127.0.0.120"), 0);
        QCOMPARE(take(), (L{{1, true}, {2, false}}));
        QVERIFY(preview.isPreviewing() && !preview.isPreviewingWithAnno() && preview.isPreviewRunning());
        ImageLoader* loader = preview.imageLoader();
        preview.startPreview(QStringLiteral("127.0.0.120"), 0);
        QCOMPARE(take(), (L{{1, true}, {2, false}}));
        // A repeated start announces its state again but must keep the running loader. A second
        // one would poll the same receiver alongside the first and deliver every picture twice.
        QCOMPARE(preview.imageLoader(), loader);  // still one loader
        preview.startPreviewWithAnno(QStringLiteral("127.0.0.120"), 0);
        QCOMPARE(take(), (L{{1, false}, {2, true}}));
        QVERIFY(!preview.isPreviewing() && preview.isPreviewingWithAnno());
        preview.stopPreview();
        QCOMPARE(take(), (L{{2, false}}));
        QVERIFY(!preview.isPreviewRunning() && preview.isHidden());
        QCOMPARE(preview.imageLabel()->text(), QStringLiteral("Loading..."));
    }

    void picturesAreShownStretchedAndBadOnesIgnored()
    {
        desktop_preview preview;
        preview.startPreview(QStringLiteral("127.0.0.120"), 0);
        QVERIFY(QTest::qWaitForWindowExposed(&preview));
        QCOMPARE(preview.size(), QSize(960, 540));
        const QImage sent = quarters(640, 480);  // 4:3, stretched to 16:9
        // Raising the loader's own signal puts a picture in at the point where a received one
        // would arrive, so the test needs no receiver and decides exactly which bytes come.
        emit preview.imageLoader()->imageLoadSuccess(png(sent));
        QTRY_VERIFY(!preview.imageLabel()->pixmap(Qt::ReturnByValue).isNull());
        // The label keeps the picture in its original 640 x 480; stretching happens only when it
        // is painted. Both sides are brought to one format because images of different formats
        // never compare equal.
        QCOMPARE(preview.imageLabel()->pixmap(Qt::ReturnByValue).toImage().convertToFormat(QImage::Format_RGB32),
                 sent);
        const QImage shown = preview.grab().toImage();
        QCOMPARE(QColor(shown.pixel(200, 100)), QColor(200, 30, 30));
        // This point tells stretching from plain placement. In the 960 x 540 window the left half
        // reaches to x = 480, so (400, 400) is blue; unscaled at the top left, the halves would
        // meet at 320 and the point would be yellow.
        QCOMPARE(QColor(shown.pixel(400, 400)), QColor(30, 30, 200));
        QCOMPARE(QColor(shown.pixel(700, 400)), QColor(230, 230, 40));
        // A corrupt picture and one that claims a huge size change nothing.
        QByteArray corrupt = png(quarters(64, 48));
        // Cutting the file in half leaves its start readable, so the damage shows only once the
        // pixel data runs out. The picture already on display must survive such a late failure.
        corrupt.truncate(corrupt.size() / 2);
        emit preview.imageLoader()->imageLoadSuccess(corrupt);
        QByteArray huge = png(QImage(8, 8, QImage::Format_RGB32));
        // Width and height of the PNG header set to 60000 x 60000.
        const QByteArray side = QByteArray::fromHex("0000EA60");
        // A PNG begins with an 8-byte signature, then the header chunk's length and name at 4
        // bytes each, so the width is at offset 16 and the height at 20, both big-endian.
        huge.replace(16, 4, side);
        huge.replace(20, 4, side);
        emit preview.imageLoader()->imageLoadSuccess(huge);
        emit preview.imageLoader()->imageLoadSuccess(QByteArray());
        QTest::qWait(50);
        QCOMPARE(preview.imageLabel()->pixmap(Qt::ReturnByValue).toImage().convertToFormat(QImage::Format_RGB32),
                 sent);
        // After a stop the text is back, and a new preview starts with it.
        preview.stopPreview();
        QCOMPARE(preview.imageLabel()->text(), QStringLiteral("Loading..."));
        preview.startPreview(QStringLiteral("127.0.0.120"), 0);
        QCOMPARE(preview.imageLabel()->text(), QStringLiteral("Loading..."));
        preview.stopPreview();
    }

    void sidePanelSlidesInAndOut()
    {
        desktop_preview preview;
        preview.startPreview(QStringLiteral("127.0.0.120"), 0);
        QVERIFY(QTest::qWaitForWindowExposed(&preview));
        desktop_preview_toolbar* bar = preview.toolBar();
        QCOMPARE(bar->size(), QSize(75, 365));
        QPushButton* arrow = preview.menuArrowButton();
        QTRY_VERIFY(arrow->isVisible());
        // The arrow sits flush with the right edge at x = 915 and is centred vertically: half of
        // 540 is 270, less 49 for half of its height of 99, gives 221. The panel likewise ends at
        // the edge, at x = 885 and y = 87.
        QCOMPARE(arrow->geometry(), QRect(960 - 45, 270 - 49, 45, 99));
        QCOMPARE(preview.toolBarShownPos(), QPoint(960 - 75, (540 - 365) / 2));
        QVERIFY(click(arrow));
        QTRY_COMPARE(bar->pos(), preview.toolBarShownPos());
        // Arrow and panel take turns: the arrow goes when the panel is out and comes back once it
        // has slid away. Both positions are awaited rather than compared at once, since the slide
        // takes time.
        QVERIFY(bar->isVisible() && !arrow->isVisible());
        saveScreen(preview.geometry(), QStringLiteral("preview-side-panel"));
        QVERIFY(click(child<QPushButton>(bar, "btnClose")));
        QTRY_COMPARE(bar->pos(), preview.toolBarHiddenPos());
        QTRY_VERIFY(arrow->isVisible());
        preview.stopPreview();
    }

    void fullScreenAndBackRestoresTheWindow()
    {
        if (qEnvironmentVariableIsEmpty("XVFB_WM"))
            QSKIP("full screen needs a window manager: see tst_preview_widgets_fullscreen");
        desktop_preview preview;
        preview.startPreview(QStringLiteral("127.0.0.120"), 0);
        QVERIFY(QTest::qWaitForWindowExposed(&preview));
        // The normal window is half the 1920 x 1080 screen in each direction and centred on it:
        // (1920 - 960) / 2 = 480 and (1080 - 540) / 2 = 270. Returning from full screen must
        // restore exactly this rectangle.
        QCOMPARE(preview.geometry(), desktop_preview::normalGeometry());
        QCOMPARE(desktop_preview::normalGeometry(), QRect(480, 270, 960, 540));
        QPushButton* resize = preview.resizeButton();
        QTRY_COMPARE(resize->pos(), QPoint(960 - 42, 10));
        // The icon shows the mode a click leads to, not the current one: the full screen icon in
        // the window, the normal icon in full screen.
        QVERIFY(resize->styleSheet().contains(QLatin1String("menu_fullscreen.png")));
        QVERIFY(click(resize));
        QTRY_COMPARE(preview.size(), QSize(1920, 1080));
        QVERIFY(preview.isFullScreenMode());
        QTRY_COMPARE(resize->pos(), QPoint(1920 - 42, 10));
        QVERIFY(resize->styleSheet().contains(QLatin1String("menu_normal.png")));
        // The annotation layer follows the size even though this preview runs without annotation,
        // so it already fits if annotation is turned on later.
        QCOMPARE(preview.drawWindow()->size(), QSize(1920, 1080));
        QVERIFY(click(resize));
        QTRY_COMPARE(preview.geometry(), QRect(480, 270, 960, 540));
        QVERIFY(!preview.isFullScreenMode());
        QTRY_COMPARE(resize->pos(), QPoint(960 - 42, 10));
        preview.stopPreview();
    }

    void annotatedPreviewLaysTheLayerAndToolbarOverIt()
    {
        desktop_preview preview;
        preview.startPreviewWithAnno(QStringLiteral("127.0.0.120"), 0);
        QVERIFY(QTest::qWaitForWindowExposed(&preview));
        DrawWindow* layer = preview.drawWindow();
        QTRY_VERIFY(layer->isVisible());
        QTRY_COMPARE(layer->geometry(), preview.geometry());
        QVERIFY(!preview.resizeButton()->isVisible());
        QVERIFY(!preview.menuArrowButton()->isVisible());
        DrawControlDialog* bar = layer->controlDialog();
        QVERIFY(bar->isVisible());
        // 1919 is the last pixel column of the 1920-wide screen. The toolbar starts at 1919 - 300
        // - 10 = 1609 and the reopen button at 1919 - 72 - 10 = 1837, so both end in column 1908
        // and share the top at 70: one can take the other's place.
        QCOMPARE(bar->pos(), QPoint(1919 - 300 - 10, 70));
        QCOMPARE(layer->openWindow()->geometry(), QRect(1919 - 72 - 10, 70, 72, 72));
        // The screenshot button waits for the first picture.
        QVERIFY(!preview.screenShotWindow()->isVisible());
        emit preview.imageLoader()->imageLoadSuccess(png(quarters(320, 180)));
        QTRY_VERIFY(preview.screenShotWindow()->isVisible());
        // The title-bar close stops the preview; the program goes on.
        QSignalSpy spy(&preview, &desktop_preview::previewOrPreviewWithAnnoStatusChangeSignal);
        preview.close();
        QVERIFY(preview.isHidden() && !layer->isVisible() && !bar->isVisible());
        // One signal is enough for a close: only the annotation mode was running, so only its end
        // is reported, just as with stopPreview.
        QCOMPARE(spy.count(), 1);
    }

    // With a compositing manager the layer is translucent; without one it
    // paints the picture itself. Either way the user sees the receiver's
    // screen under the strokes. (Run twice: with and without xcompmgr.)
    void pictureShowsUnderTheLayerWithOrWithoutCompositing()
    {
        const bool composed = !qEnvironmentVariableIsEmpty("XVFB_COMPOSITE");
        // The environment variable states how the display was set up, and the platform check has
        // to find the same by itself. If they disagree, everything below would be judged against
        // the wrong way of painting.
        QCOMPARE(platform::translucentWindowsComposed(), composed);
        desktop_preview preview;
        preview.startPreviewWithAnno(QStringLiteral("127.0.0.120"), 0);
        QVERIFY(QTest::qWaitForWindowExposed(&preview));
        DrawWindow* layer = preview.drawWindow();
        QVERIFY(QTest::qWaitForWindowExposed(layer));
        QCOMPARE(layer->isTranslucent(), composed);
        emit preview.imageLoader()->imageLoadSuccess(png(quarters(640, 360)));
        QTRY_VERIFY(!preview.imageLabel()->pixmap(Qt::ReturnByValue).isNull());
        QVERIFY(drag(layer->scribbleArea(), QPoint(100, 400), QPoint(860, 400), 6));
        QTest::qWait(200);
        // The picture is taken from the screen, not grabbed from a widget, because only there are
        // preview and layer combined. The 200 ms before it give the windows time to repaint and
        // are far shorter than the three seconds after which strokes fade.
        const QImage screen = screenRect(preview.geometry());
        saveScreen(preview.geometry(), composed ? QStringLiteral("preview-annotated-composed")
                                                : QStringLiteral("preview-annotated-opaque"));
        // Adds up the differences of the three channels and allows less than 40 in total, so
        // slight changes from blending pass while the quarters' colours remain clearly distinct.
        const auto near = [](QColor a, QColor b) {
            return qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue()) < 40;
        };
        QVERIFY2(near(screen.pixel(200, 100), QColor(200, 30, 30)), qPrintable(QColor(screen.pixel(200, 100)).name()));
        QVERIFY2(near(screen.pixel(700, 150), QColor(30, 200, 30)), qPrintable(QColor(screen.pixel(700, 150)).name()));
        QVERIFY2(near(screen.pixel(300, 300), QColor(30, 30, 200)), qPrintable(QColor(screen.pixel(300, 300)).name()));
        // The stroke runs along y = 400 from x = 100 to 860, so it covers (480, 400). The three
        // points before it lie away from the stroke, each in another quarter, and must show the
        // picture.
        QVERIFY2(near(screen.pixel(480, 400), QColor(Qt::red)), qPrintable(QColor(screen.pixel(480, 400)).name()));

        // No more pictures: the picture dims under the layer, with the
        // notice, composed or not; the next picture brings it back.
        ReceiverSilenceNotice* notice = preview.silenceNotice();
        QTRY_VERIFY_WITH_TIMEOUT(notice->isVisible(), ReceiverSilenceNotice::kSilenceMs + 1000);
        QTest::qWait(200);
        saveScreen(preview.geometry(), composed ? QStringLiteral("preview-annotated-silent-composed")
                                                : QStringLiteral("preview-annotated-silent-opaque"));
        const QColor dimmed = QColor(screenRect(preview.geometry()).pixel(700, 150));
        // darker(190) divides the brightness by 1.9, which takes the green of 200 to about 105.
        // The separate limit of 150 states plainly that the picture must have become darker,
        // whatever the exact shade.
        QVERIFY2(dimmed.green() < 150 && near(dimmed, QColor(30, 200, 30).darker(190)), qPrintable(dimmed.name()));
        emit preview.imageLoader()->imageLoadSuccess(png(quarters(640, 360)));
        QTRY_VERIFY(!notice->isVisible());
        QTest::qWait(200);
        const QColor lit = QColor(screenRect(preview.geometry()).pixel(700, 150));
        QVERIFY2(near(lit, QColor(30, 200, 30)), qPrintable(lit.name()));
        preview.stopPreview();
    }

    void closingTheAnnotationToolbarEndsThePreview()
    {
        desktop_preview preview;
        preview.startPreviewWithAnno(QStringLiteral("127.0.0.120"), 0);
        QVERIFY(QTest::qWaitForWindowExposed(&preview));
        DrawControlDialog* bar = preview.drawWindow()->controlDialog();
        QVERIFY(QTest::qWaitForWindowExposed(bar));
        QSignalSpy spy(&preview, &desktop_preview::previewOrPreviewWithAnnoStatusChangeSignal);
        // Despite its name, btn_hide inside a preview does more than hide the toolbar: its close
        // signal ends the whole annotated preview, with the same single report of mode 2 going off
        // as any other stop.
        QVERIFY(click(child<QPushButton>(bar, "btn_hide")));
        QTRY_COMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toInt(), 2);
        QCOMPARE(spy.at(0).at(1).toBool(), false);
        QVERIFY(preview.isHidden() && !preview.isPreviewRunning());
    }
};

// Creates the application object and runs the private slots in the order of their declaration. The
// generated moc source is included after it because the class with Q_OBJECT is defined in this
// source file, not in a header.
QTEST_MAIN(TestPreviewWidgets)
#include "tst_preview_widgets.moc"
