// The window on the screen it runs on (registered for 1920x1080, 1366x768,
// 1280x1024 and 1080x1920): elements that are square in the design come out
// square, on screens of every shape, in the widgets and in the pixels.
#include "app/settings.h"
#include "app/startup.h"
#include "ui/main/dialogchangename.h"
#include "ui/main/ui_dialogchangename.h"
#include "window_test_support.h"

#include <QApplication>
#include <QScreen>
#include <QTranslator>
#include <QtTest>

using namespace windowtest;

namespace {
// Goes into failure messages and picture names, so runs on different screens can be told apart and
// keep separate pictures.
QString screenTag()
{
    const QSize s = QGuiApplication::primaryScreen()->geometry().size();
    return QStringLiteral("%1x%2").arg(s.width()).arg(s.height());
}

// Bounding box of the pixels inside rect that differ clearly from the pixel
// at rect's top-left corner (the background the element is drawn on).
QRect drawnBox(const QImage& image, const QRect& rect)
{
    // The corner pixel must lie outside the drawn shape. If the element painted its own corner,
    // that colour would be taken for the background and the box would be wrong.
    const QColor background = image.pixelColor(rect.topLeft());
    QRect box;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The distance is the sum over three channels, 0 to 765. A shift of 20 in each gives
            // 60 and still counts as background; 21 in each gives 63 and counts as drawn, so faint
            // edge pixels are left out.
            const int d = qAbs(c.red() - background.red()) + qAbs(c.green() - background.green()) +
                          qAbs(c.blue() - background.blue());
            if (d > 60)
                box |= QRect(x, y, 1, 1);
        }
    return box;
}

// A failed check returns from this helper only, not from the test that called it: the caller's
// loop goes on to the next widget, and the test is still marked as failed.
void verifySquare(QWidget* w)
{
    QVERIFY2(w->width() == w->height(), qPrintable(QStringLiteral("%1 is %2x%3 on %4")
                                                       .arg(w->objectName())
                                                       .arg(w->width())
                                                       .arg(w->height())
                                                       .arg(screenTag())));
}

void verifyDrawnSquare(const QImage& shot, QWidget* root, QWidget* w)
{
    // Widget positions are in logical units and the picture is in device pixels, so corner and
    // size are both scaled by the picture's own ratio.
    const QRect r(w->mapTo(root, QPoint(0, 0)) * shot.devicePixelRatio(), w->size() * shot.devicePixelRatio());
    const QRect box = drawnBox(shot, r);
    // An empty box is 0x0 and would pass as square, so a widget that drew nothing has to fail here
    // first.
    QVERIFY2(!box.isEmpty(), qPrintable(w->objectName()));
    QVERIFY2(qAbs(box.width() - box.height()) <= 1, qPrintable(QStringLiteral("%1 drawn %2x%3 on %4")
                                                                   .arg(w->objectName())
                                                                   .arg(box.width())
                                                                   .arg(box.height())
                                                                   .arg(screenTag())));
}
}  // namespace

class TestWindowScreens : public QObject {
    Q_OBJECT
    QTranslator english;
private slots:
    void initTestCase()
    {
        // No first-start name dialog over the window.
        saveDeviceName(QStringLiteral("Screens"));
        loadStyleSheet(QStringLiteral("blue"));
        // The translator is a member because the application holds only a pointer to it; a local
        // one would be destroyed, and so removed, when this function ends.
        QVERIFY(english.load(QStringLiteral(":/res/res/en.qm")));
        qApp->installTranslator(&english);
    }

    // The rule itself, for screens of several shapes: 16:9 keeps the sizes
    // it always had; other shapes get one factor, no larger than the
    // window's own scale.
    void squareSizes_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<int>("design");
        QTest::addColumn<int>("windowHeight");
        QTest::addColumn<int>("side");
        QTest::newRow("1920x1080 PIN") << QSize(1920, 1080) << 43 << 648 << 43;
        QTest::newRow("1920x1080 close") << QSize(1920, 1080) << 24 << 648 << 24;
        // 43 * 1366 / 1920 is 30.59, and 30 is expected: sides are cut, not rounded.
        QTest::newRow("1366x768 PIN") << QSize(1366, 768) << 43 << 646 << 30;
        QTest::newRow("1280x720 refresh") << QSize(1280, 720) << 30 << 646 << 20;
        QTest::newRow("3840x2160 PIN") << QSize(3840, 2160) << 43 << 1296 << 86;
        // Width alone would give 43 * 1280 / 1920 = 28.7 and height alone 43 * 1024 / 1080 = 40.8.
        // The expected 34 lies between them, one side for both directions.
        QTest::newRow("1280x1024 PIN") << QSize(1280, 1024) << 43 << 646 << 34;
        QTest::newRow("1280x1024 close") << QSize(1280, 1024) << 24 << 646 << 19;
        QTest::newRow("1080x1920 PIN") << QSize(1080, 1920) << 43 << 661 << 43;
        QTest::newRow("1080x1920 close") << QSize(1080, 1920) << 24 << 661 << 24;
        QTest::newRow("1080x1920 refresh") << QSize(1080, 1920) << 30 << 661 << 30;
        // Width alone would give 57 here. The window is no taller than on 1920x1080, 648 in both
        // rows, so the side may not pass 43 either.
        QTest::newRow("2560x1080 PIN, held to the window") << QSize(2560, 1080) << 43 << 648 << 43;
        QTest::newRow("1024x768 PIN") << QSize(1024, 768) << 43 << 646 << 26;
    }

    void squareSizes()
    {
        QFETCH(QSize, screen);
        QFETCH(int, design);
        QFETCH(int, windowHeight);
        QFETCH(int, side);
        QCOMPARE(scaledSquare(screen.width(), screen.height(), design, windowHeight), QSize(side, side));
    }

    void mainWindowSquaresOnThisScreen()
    {
        Halvu_MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
        auto* ui = w.form();
        const QList<QWidget*> squares{ui->btn_close, ui->btn_min, ui->pushButton_refresh, ui->label_wifi_3,
                                      ui->lineEdit_01, ui->lineEdit_02, ui->lineEdit_03, ui->lineEdit_04,
                                      ui->lineEdit_05, ui->lineEdit_06};
        for (QWidget* s : squares)
            verifySquare(s);
        // On 16:9 screens the sizes are the rule's, unchanged.
        if (screen.width() * 9 == screen.height() * 16) {
            // The condition above is an exact cross product: 1920 * 9 and 1080 * 16 are both
            // 17280, so 1920x1080 enters. 1366 * 9 is 12294 and 768 * 16 is 12288, so 1366x768 is
            // held to squareness only.
            QCOMPARE(ui->lineEdit_01->width(), screen.width() * 43 / 1920);
            QCOMPARE(ui->pushButton_refresh->width(), screen.width() * 30 / 1920);
            QCOMPARE(ui->btn_close->width(), screen.width() * 24 / 1920);
        }

        const QImage list = QImage(screenshot(w, QStringLiteral("screen-%1-list").arg(screenTag())));
        QVERIFY(!list.isNull());
        verifyDrawnSquare(list, &w, ui->btn_close);
        verifyDrawnSquare(list, &w, ui->pushButton_refresh);

        // The slot is called by its name, and the direct connection runs it before this line
        // returns, so the page can be checked at once. It comes after the list picture, which
        // needs the first page still showing.
        QMetaObject::invokeMethod(&w, "on_pushButton_pinCode_clicked", Qt::DirectConnection);
        QCOMPARE(w.currentPage(), int(PAGE_PIN));
        QVERIFY(layoutProblems(ui->page_2).isEmpty());
        screenshot(w, QStringLiteral("screen-%1-pin").arg(screenTag()));
    }

    void nameDialogCrossOnThisScreen()
    {
        DialogChangeName dialog;
        dialog.loadName();
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QWidget* cross = dialog.form()->btn_close;
        verifySquare(cross);
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        const int longer = qMax(screen.width(), screen.height());
        // The expected base is 0.156 of the longer side, at least 300. At 1920 that is 299, raised
        // to 300, and the cross is 26; at 3840 it is 599, and the cross is 599 * 26 / 300 = 51.
        const int base = qMax(300, int(longer * 0.156));
        QCOMPARE(cross->width(), base * 26 / 300);
        QVERIFY(cross->width() >= 26);
        const QImage shot = QImage(screenshot(dialog, QStringLiteral("screen-%1-name-dialog").arg(screenTag())));
        verifyDrawnSquare(shot, &dialog, cross);
        // The cross stays inside the panel, clear of the picture below.
        QVERIFY(!cross->geometry().translated(cross->parentWidget()->mapTo(&dialog, QPoint(0, 0)))
                     .intersects(QRect(dialog.form()->label_pic->mapTo(&dialog, QPoint(0, 0)),
                                       dialog.form()->label_pic->size())));
    }
};

QTEST_MAIN(TestWindowScreens)
#include "tst_window_screens.moc"
