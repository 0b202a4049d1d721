// The chooser and its rows on their own, with windows of another program on
// an X server without a window manager: form and sizes, titles (cut,
// broken, very long), the stand-in icon, preselection, the choice that
// confirm, cancel and close report, and windows that vanish.
#include "app/displaytext.h"
#include "app/startup.h"
#include "link/receiver_list.h"
#include "platform/x11windows.h"
#include "sources/scene.h"
#include "ui/windows/applistview.h"
#include "ui/windows/applistwidget.h"

#include <QApplication>
#include <QButtonGroup>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTranslator>
#include <QtTest>

namespace {

AppListView* rowsOf(ApplistWidget& c)
{
    return c.findChild<AppListView*>(QStringLiteral("listWidget"));
}

AppItem* row(ApplistWidget& c, int i)
{
    AppListView* l = rowsOf(c);
    return static_cast<AppItem*>(l->itemWidget(l->item(i)));
}

int rowOf(ApplistWidget& c, WId w)
{
    for (int i = 0; i < rowsOf(c)->count(); ++i)
        if (c.windowAt(i) == w)
            return i;
    return -1;
}

void clickRow(ApplistWidget& c, int i)
{
    QRadioButton* b = row(c, i)->radioButton();
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(8, b->height() / 2));
}

} // namespace

class TestSourcesChooser : public QObject {
    Q_OBJECT
    QTranslator english;
    QWidget owner; // stands for the main window: the groups' parent, never listed
    Scene* scene = nullptr;
    WId alpha = 0, beta = 0, gamma = 0;

    QButtonGroup* group() { return new QButtonGroup(&owner); }

private slots:
    void initTestCase()
    {
        QVERIFY(english.load(QStringLiteral(":/res/res/en.qm")));
        qApp->installTranslator(&english);
        loadStyleSheet(QStringLiteral("blue"));
        owner.setWindowTitle(QStringLiteral("Owner"));
        owner.resize(300, 200);
        owner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&owner));
        scene = new Scene;
        QVERIFY(scene->isReady());
        alpha = scene->make("Alpha", "normal", QRect(100, 100, 300, 200), "c03030");
        beta = scene->make("Beta", "normal", QRect(500, 100, 300, 200), "30c030");
        gamma = scene->make("Gamma", "normal", QRect(900, 100, 300, 200), "3030c0");
        QVERIFY(alpha && beta && gamma);
        scene->send("longtitle Beta 10000");
        scene->send("title Gamma 476dff6d61"); // "Gm", a byte that is not UTF-8, "ma"
        scene->send("sync");
    }

    void cleanupTestCase() { delete scene; }

    void rowHeights_data()
    {
        QTest::addColumn<int>("side");
        QTest::addColumn<int>("height");
        QTest::newRow("1920") << 1920 << 60;
        QTest::newRow("2560") << 2560 << 80;
        QTest::newRow("3840") << 3840 << 120;
        QTest::newRow("1366") << 1366 << 42;
        QTest::newRow("1024") << 1024 << 32;
        QTest::newRow("960") << 960 << 60;
        QTest::newRow("961") << 961 << 30;
    }

    void rowHeights()
    {
        QFETCH(int, side);
        QFETCH(int, height);
        QCOMPARE(AppListView::rowHeightFor(side), height);
    }

    void formAndRows()
    {
        ApplistWidget c;
        QCOMPARE(c.size(), QSize(490, 334));
        const Qt::WindowFlags want = Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                                     | Qt::WindowStaysOnTopHint;
        QCOMPARE(int(c.windowFlags() & ~Qt::WindowType_Mask), int(want));
        QCOMPARE(int(want), 0x46800);
        QCOMPARE(c.windowTitle(), QStringLiteral("Lumivex"));
        auto* title = c.findChild<QLabel*>(QStringLiteral("applist_label_title"));
        QCOMPARE(title->text(), QStringLiteral("Select app window"));
        QCOMPARE(title->font().pixelSize(), 21);
        QCOMPARE(c.findChild<QPushButton*>(QStringLiteral("confirmButton"))->text(), QStringLiteral("Confirm"));
        QCOMPARE(c.findChild<QPushButton*>(QStringLiteral("cancelButton"))->text(), QStringLiteral("Cancel"));
        QCOMPARE(c.findChild<QPushButton*>(QStringLiteral("cancelButton"))->font().pixelSize(), 16);

        c.refreshChooser(group());
        QCOMPARE(rowsOf(c)->count(), 3);
        QVERIFY(rowOf(c, owner.winId()) < 0);
        const int a = rowOf(c, alpha), b = rowOf(c, beta), g = rowOf(c, gamma);
        QVERIFY(a >= 0 && b >= 0 && g >= 0);
        QCOMPARE(row(c, a)->radioButton()->text(), QStringLiteral("Alpha"));
        QCOMPARE(row(c, b)->radioButton()->text(), QString(31, QLatin1Char('W')) + QChar(0x2026));
        QCOMPARE(row(c, g)->radioButton()->text(), QStringLiteral("Gm") + QChar(QChar::ReplacementCharacter) + "ma");
        QCOMPARE(row(c, a)->size(), QSize(416, 43));
        QCOMPARE(row(c, a)->radioButton()->font().pixelSize(), 18);
        QCOMPARE(rowsOf(c)->item(a)->sizeHint(), QSize(rowsOf(c)->rowHeight(), rowsOf(c)->rowHeight()));
        // No icon of its own: the stand-in picture.
        auto* icon = row(c, a)->findChild<QLabel*>(QStringLiteral("label_icon"));
        QCOMPARE(icon->size(), QSize(41, 41));
        QCOMPARE(icon->pixmap(Qt::ReturnByValue).size(), QSize(25, 25));
        QCOMPARE(c.windowAt(-1), WId(platform::desktopWindow()));
        QCOMPARE(c.windowAt(3), WId(platform::desktopWindow()));
        QCOMPARE(getWindowTitle(platform::desktopWindow()), QStringLiteral("Desktop"));
        c.show();
        QVERIFY(QTest::qWaitForWindowExposed(&c));
        c.grab().save(qEnvironmentVariable("LUMIVEX_BINARY_DIR") + "/screenshots/sources-chooser-rows.png");
    }

    // Titles other programs choose, set as raw _NET_WM_NAME bytes: each row
    // shows them by the rule for receivers' names, on one line, in the
    // order written, cut to the row's length.
    void hostileTitles()
    {
        struct Case {
            const char* window;
            QByteArray title;
            QString shown;
        };
        QByteArray huge;
        while (huge.size() < 65536 - 16)
            huge += "\xE2\x80\xAE" "ab\r\n\x1b";  // override, text, CR/LF, ESC
        // 31 characters, the last pair cut in half, then the ellipsis.
        const QString hugeShown = QStringLiteral("ab") + QStringLiteral(" ab").repeated(9) + " a" + QChar(0x2026);
        const Case cases[] = {
            {"Override", "\xE2\x80\xAE" "EVIL", QStringLiteral("EVIL")},
            {"Rows", "two\r\nrows\nthree", QStringLiteral("two rows three")},
            {"Controls", "a\x01\x07\x1b[31mb\x7f\xC2\x9B", QStringLiteral("a[31mb")},
            {"Isolates", "\xE2\x81\xA7" "abc\xE2\x81\xA9\xE2\x80\xAB" "def\xE2\x80\xAC\xE2\x80\x8F",
             QStringLiteral("abcdef")},
            {"Huge", huge, hugeShown},
        };
        QVector<WId> ids;
        for (const Case& k : cases) {
            const WId w = scene->make(k.window, "normal", QRect(100, 400, 200, 100), "808080");
            QVERIFY(w);
            QVERIFY(scene->send(QStringLiteral("title %1 %2").arg(k.window, QString::fromLatin1(k.title.toHex())),
                                10000)
                        .startsWith(QLatin1String("ok")));
            ids << w;
        }
        QCOMPARE(scene->send("sync"), QStringLiteral("ok sync"));

        ApplistWidget c;
        c.refreshChooser(group());
        c.show();
        QVERIFY(QTest::qWaitForWindowExposed(&c));
        const int plainHeight = row(c, rowOf(c, alpha))->radioButton()->sizeHint().height();
        for (int i = 0; i < ids.size(); ++i) {
            const Case& k = cases[i];
            const int r = rowOf(c, ids.at(i));
            QVERIFY2(r >= 0, k.window);
            QRadioButton* b = row(c, r)->radioButton();
            QCOMPARE(b->text(), k.shown);
            QCOMPARE(b->sizeHint().height(), plainHeight);  // one line
            // The same rule as for receivers' names, cut to the row's length.
            const QString raw = QString::fromUtf8(k.title);
            QCOMPARE(displayText(raw, 31), k.shown);
            if (!k.shown.endsWith(QChar(0x2026)))
                QCOMPARE(displayName(raw), k.shown);
        }
        c.grab().save(qEnvironmentVariable("LUMIVEX_BINARY_DIR") + "/screenshots/sources-chooser-hostile.png");
        for (const Case& k : cases)
            scene->send(QStringLiteral("destroy %1").arg(k.window));
        scene->send("sync");
    }

    void choices()
    {
        ApplistWidget c;
        QSignalSpy confirmed(&c, &ApplistWidget::sendMainWindChosedWnd);
        QSignalSpy closed(&c, &ApplistWidget::sendMainWindClose);
        QSignalSpy chosen(rowsOf(c), &AppListView::sendChoseApplicationWnd);

        // Nothing preselected, nothing clicked: confirm reports no window.
        c.refreshChooser(group(), 0);
        QCOMPARE(chosen.count(), 0);
        c.show();
        c.clickConfirmButton();
        QCOMPARE(confirmed.count(), 1);
        QCOMPARE(confirmed.takeFirst().at(0).value<WId>(), WId(0));
        QVERIFY(!c.isVisible());

        // The preselected window is checked and reported while the list is built.
        c.refreshChooser(group(), beta);
        QCOMPARE(chosen.count(), 1);
        QVERIFY(row(c, rowOf(c, beta))->radioButton()->isChecked());
        QCOMPARE(c.choice(), beta);
        c.show();
        c.clickConfirmButton();
        QCOMPARE(confirmed.takeFirst().at(0).value<WId>(), beta);
        QCOMPARE(c.choice(), WId(0));

        // Two clicks: the last counts; cancel reports it through close.
        c.refreshChooser(group(), 0);
        c.show();
        QVERIFY(QTest::qWaitForWindowExposed(&c));
        clickRow(c, rowOf(c, alpha));
        clickRow(c, rowOf(c, gamma));
        QCOMPARE(c.choice(), gamma);
        QTest::mouseClick(c.findChild<QPushButton*>(QStringLiteral("cancelButton")), Qt::LeftButton);
        QCOMPARE(closed.count(), 1);
        QCOMPARE(closed.takeFirst().at(0).value<WId>(), gamma);
        QCOMPARE(confirmed.count(), 0);

        // A close that does not come from the chooser's buttons says nothing
        // and keeps the choice for the next showing.
        c.refreshChooser(group(), 0);
        c.show();
        QVERIFY(QTest::qWaitForWindowExposed(&c));
        clickRow(c, rowOf(c, alpha));
        c.close();
        QCOMPARE(closed.count(), 0);
        QCOMPARE(confirmed.count(), 0);
        QCOMPARE(c.choice(), alpha);

        // The close button acts as cancel.
        c.show();
        QVERIFY(QTest::qWaitForWindowExposed(&c));
        QTest::mouseClick(c.findChild<QPushButton*>(QStringLiteral("applist_btn_close")), Qt::LeftButton);
        QCOMPARE(closed.takeFirst().at(0).value<WId>(), alpha);
    }

    void vanishingWindows()
    {
        Scene gone;
        QVERIFY(gone.isReady());
        const WId w = gone.make("Brief", "normal", QRect(200, 600, 200, 100), "808080");
        gone.send("sync");
        ApplistWidget c;
        c.refreshChooser(group());
        const int r = rowOf(c, w);
        QVERIFY(r >= 0);
        c.show();
        QVERIFY(QTest::qWaitForWindowExposed(&c));
        gone.kill(); // the window goes while its row is shown
        QTest::qWait(200);
        clickRow(c, r);
        QCOMPARE(c.choice(), w); // chosen all the same; the cast start finds it gone
        c.refreshChooser(group());
        QCOMPARE(rowOf(c, w), -1);
        QVERIFY(!platform::windowExists(w));
    }
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    qRegisterMetaType<WId>("WId");
    QDir().mkpath(qEnvironmentVariable("LUMIVEX_BINARY_DIR") + "/screenshots");
    TestSourcesChooser t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_sources_chooser.moc"
