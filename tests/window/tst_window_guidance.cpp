// What the window tells the user: the tray's word on the state, the first
// tray click, closing without a tray, failures that name the receiver and
// what to check (in English and in German, one of the longer languages),
// the PIN boxes, keys, and English for a language without a table.
#include "app/settings.h"
#include "app/startup.h"
#include "ui/main/connectingdialog.h"
#include "ui/main/devitem.h"
#include "ui/main/keyboardnav.h"
#include "ui/main/lineedit.h"
#include "ui/main/notice_bar.h"
#include "ui/main/ui_devitem.h"
#include "ui/windows/dialogmaincontrol.h"
#include "ui/windows/qwidgetmaincontrol.h"
#include "window_test_support.h"

#include <QApplication>
#include <QMenu>
#include <QTranslator>
#include <QtTest>

using namespace windowtest;

namespace {
// A receiver on this machine's loopback where nothing listens: every
// exchange with it fails at once.
desktop_device silentReceiver()
{
    // The expected tray texts and failure messages below contain this name, so changing it means
    // changing them as well.
    desktop_device d;
    d.name = QStringLiteral("Meeting Room");
    d.ip = QStringLiteral("127.0.0.1");
    d.sn = QStringLiteral("0");
    return d;
}

// Starts an attempt the way the tests need it: first the connecting state, then connectIP called
// by name through the meta-object system, where the argument type has to match the slot's exactly.
// The call returns before the failure is handled, so callers can check the PIN page first and then
// wait for the device list.
void connectTo(Halvu_MainWindow& w, desktop_device& d)
{
    status(w, ST_CONNECTING);
    QVERIFY(QMetaObject::invokeMethod(&w, "connectIP", Q_ARG(desktop_device*, &d)));
}

// QIcon has no comparison of its own, so both icons are drawn at the same size and compared pixel
// by pixel. The null check matters because two icons that both failed to load would otherwise
// count as equal.
bool sameImage(const QIcon& icon, const QString& file)
{
    const QImage shown = icon.pixmap(64, 64).toImage();
    const QImage expected = QIcon(file).pixmap(64, 64).toImage();
    return !shown.isNull() && shown == expected;
}
}  // namespace

// The English translator is a member and stays loaded for the whole run; tests only install and
// remove it. A test in another language calls useLanguage first and backToEnglish last, and keeps
// its window in an inner block between the two, so that the window is gone before the language
// changes again.
class TestWindowGuidance : public QObject {
    Q_OBJECT
    QTranslator english;

    void useLanguage(QTranslator& t, const QString& lang)
    {
        // English goes first: left installed, it would answer for texts the new language lacks,
        // and the gap would show as English instead of as a key. The translator t stays with the
        // caller and has to live until backToEnglish.
        qApp->removeTranslator(&english);
        QVERIFY(t.load(QStringLiteral(":/res/res/%1.qm").arg(lang)));
        qApp->installTranslator(&t);
    }
    void backToEnglish(QTranslator& t)
    {
        qApp->removeTranslator(&t);
        qApp->installTranslator(&english);
    }
    // A "lang" column with a row for each of the program's languages.
    static void everyLanguage()
    {
        // QtTest runs private slots as tests, so this helper stands outside that section and is
        // called from the _data functions, which name the columns and rows of their tests.
        QTest::addColumn<QString>("lang");
        for (const char* l : {"en", "de", "es", "fr", "ro", "ru", "tw", "zh"})
            QTest::newRow(l) << QString::fromLatin1(l);
    }

private slots:
    // QtTest calls this once before the first test and runs none of the tests if it fails, so each
    // of them can count on the English texts, the style sheet and the saved device name.
    void initTestCase()
    {
        QVERIFY(english.load(QStringLiteral(":/res/res/en.qm")));
        qApp->installTranslator(&english);
        loadStyleSheet(QStringLiteral("blue"));
        saveDeviceName(QStringLiteral("Office-PC"));
    }

    // ---- tray -------------------------------------------------------------

    void trayClickShowsWhatIsNotSeen_data()
    {
        // The minimised row is the special one: such a window is still visible to Qt, so the click
        // has to look at more than isVisible() to bring it back instead of hiding it.
        QTest::addColumn<QString>("before");
        QTest::addColumn<bool>("visibleAfter");
        QTest::newRow("shown: hides") << "shown" << false;
        QTest::newRow("minimised: first click shows") << "minimised" << true;
        QTest::newRow("hidden: shows") << "hidden" << true;
    }
    void trayClickShowsWhatIsNotSeen()
    {
        QFETCH(QString, before);
        QFETCH(bool, visibleAfter);
        Halvu_MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        if (before == QLatin1String("minimised")) {
            w.showMinimized();
            // The window system minimises in its own time, so the test waits for the state;
            // clicking earlier would test the shown case again.
            QTRY_VERIFY(w.isMinimized());
            QVERIFY(w.isVisible());  // what fooled the old test
        } else if (before == QLatin1String("hidden")) {
            w.hide();
        }
        // Calling the slot directly with the reason Trigger stands for a plain click and needs no
        // real tray on the machine that runs the test.
        QVERIFY(QMetaObject::invokeMethod(&w, "systemTrayIconActivated",
                                          Q_ARG(QSystemTrayIcon::ActivationReason, QSystemTrayIcon::Trigger)));
        // Visible and not minimised together mean that the user can see the window. In the first
        // row the click hides it, so the expression has to become false.
        QTRY_COMPARE(w.isVisible() && !w.isMinimized(), visibleAfter);
    }

    void trayNamesStateAndReceiverInEveryLanguage_data()
    {
        everyLanguage();
    }
    void trayNamesStateAndReceiverInEveryLanguage()
    {
        QFETCH(QString, lang);
        QTranslator t;
        useLanguage(t, lang);
        {
            Halvu_MainWindow w;
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            // The expected text comes through the translator that is installed now, so one
            // comparison serves all eight languages.
            const QString idle = QCoreApplication::translate("Halvu_MainWindow", "tray_idle");
            QCOMPARE(w.tray()->toolTip(), QStringLiteral("Lumivex\n") + idle);
            QCOMPARE(w.castState(), Halvu_MainWindow::CastState::Idle);
            QVERIFY(sameImage(w.tray()->icon(), QStringLiteral(":/res/res/icon.png")));

            desktop_device d = silentReceiver();
            connectTo(w, d);
            // Nothing answers at the receiver's address, so the attempt ends back on the device
            // list. Waiting for that keeps the late failure from overwriting the connected state
            // that is set next.
            QTRY_COMPARE_WITH_TIMEOUT(w.currentPage(), int(PAGE_DEVICE_LIST), 5000);
            status(w, ST_CONNECTED);  // as if it had answered after all
            QCOMPARE(w.castState(), Halvu_MainWindow::CastState::Connected);
            // The name in the tooltip can only come from the connectTo call above, so the window
            // has to keep the receiver's name after a failed attempt.
            const QString tip = w.tray()->toolTip();
            QCOMPARE(tip, QStringLiteral("Lumivex\n") +
                              QCoreApplication::translate("Halvu_MainWindow", "tray_connected").arg("Meeting Room"));
            // The comparison above asks the same translator on both sides and would also pass if
            // both gave the bare key. This check rules that out, and a tooltip still showing the
            // idle text as well.
            QVERIFY2(!tip.contains(QStringLiteral("tray_")) && tip != QStringLiteral("Lumivex\n") + idle, qPrintable(tip));
            // After the connection ends, the receiver's name has to leave the tooltip again.
            status(w, ST_DISCONNECT);
            QCOMPARE(w.tray()->toolTip(), QStringLiteral("Lumivex\n") + idle);
        }
        backToEnglish(t);
    }

    // Without a tray a hidden window could never be found again.
    void closeWithoutTrayMinimises_data()
    {
        // Both ways to close are tried without a tray, since the title-bar button and a close from
        // the window system may take different paths through the window.
        QTest::addColumn<bool>("tray");
        QTest::addColumn<bool>("byButton");
        QTest::newRow("no tray, Alt+F4") << false << false;
        QTest::newRow("no tray, title-bar cross") << false << true;
        QTest::newRow("tray, title-bar cross") << true << true;
    }
    void closeWithoutTrayMinimises()
    {
        QFETCH(bool, tray);
        QFETCH(bool, byButton);
        Halvu_MainWindow w;
        // This decides the case before the window is shown, whether or not the desktop that runs
        // the test has a tray.
        w.assumeSystemTray(tray);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        if (byButton)
            QTest::mouseClick(w.form()->btn_close, Qt::LeftButton);
        else
            w.close();
        // With a tray the window hides at once. Without one it has to stay visible in Qt's sense,
        // which keeps it within the user's reach, and be minimised.
        if (tray) {
            QVERIFY(!w.isVisible());
        } else {
            QTRY_VERIFY(w.isMinimized());
            QVERIFY(w.isVisible());
        }
    }

    // ---- failures that say what to do ---------------------------------------

    void failuresNameTheReceiverAndWhatToCheck_data()
    {
        // The three texts belong to three situations: no answer after Connect, a failure on the
        // PIN page, and a reconnect series that ran out. They are written out in full, not fetched
        // from the translator, so a changed wording in the tables fails here.
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("noAnswer");
        QTest::addColumn<QString>("wrongPin");
        QTest::addColumn<QString>("seriesEnded");
        QTest::newRow("en") << "en"
                            << "Meeting Room did not answer. Check that the receiver is switched on and on the same "
                               "network as this computer, then try again."
                            << "Could not connect. Check the PIN and that the receiver is on the same network."
                            << "The connection to Meeting Room could not be restored after 20 attempts. Check that "
                               "the receiver is switched on and on the same network, then press Start again.";
        QTest::newRow("de") << "de"
                            << QString::fromUtf8("Meeting Room hat nicht geantwortet. Prüfen Sie, ob der Empfänger "
                                                 "eingeschaltet und im selben Netzwerk wie dieser Computer ist, und "
                                                 "versuchen Sie es erneut.")
                            << QString::fromUtf8("Keine Verbindung. Prüfen Sie die PIN und ob der Empfänger im selben "
                                                 "Netzwerk ist.")
                            << QString::fromUtf8("Die Verbindung zu Meeting Room konnte nach 20 Versuchen nicht "
                                                 "wiederhergestellt werden. Prüfen Sie, ob der Empfänger eingeschaltet "
                                                 "und im selben Netzwerk ist, und drücken Sie dann erneut auf Starten.");
    }
    void failuresNameTheReceiverAndWhatToCheck()
    {
        QFETCH(QString, lang);
        QFETCH(QString, noAnswer);
        QFETCH(QString, wrongPin);
        QFETCH(QString, seriesEnded);
        QTranslator t;
        useLanguage(t, lang);
        {
            Halvu_MainWindow w;
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            auto* ui = w.form();

            // No answer after Connect: back on the list, the receiver named.
            desktop_device d = silentReceiver();
            // The connecting state shows on the PIN page, even for an attempt that did not start
            // there. Only the failure leads back to the list, where the notice bar names the
            // receiver.
            connectTo(w, d);
            QCOMPARE(w.currentPage(), int(PAGE_PIN));
            QTRY_COMPARE_WITH_TIMEOUT(w.currentPage(), int(PAGE_DEVICE_LIST), 5000);
            QVERIFY(w.notices()->isVisible());
            QCOMPARE(w.notices()->text(), noAnswer);
            // bottom() is the last row inside a rectangle: a bar 40 high at y 600 has bottom 639
            // and fits a central widget 640 high, so the notice is not cut off at the lower edge.
            QVERIFY(w.notices()->geometry().bottom() <= ui->centralwidget->height());
            screenshot(w, QStringLiteral("guidance-no-answer-%1").arg(lang));

            // A wrong PIN: the PIN page says PIN; typing again clears it.
            QTest::mouseClick(ui->pushButton_pinCode, Qt::LeftButton);
            QCOMPARE(w.currentPage(), int(PAGE_PIN));
            // The same failure as above, but started after opening the PIN page by its button.
            // This time the window has to stay there and speak of the PIN instead of returning to
            // the list.
            status(w, ST_CONNECTING);
            status(w, ST_CONNECT_FAILED);
            QCOMPARE(w.currentPage(), int(PAGE_PIN));
            QCOMPARE(ui->label_connect_error->text(), wrongPin);
            QVERIFY(ui->lineEdit_01->isVisible());
            QTest::qWait(100);  // the layout settles on the new texts
            // layoutProblems returns one text for each problem it finds, so an empty list is a
            // pass, and the joined texts tell what is wrong on a failure.
            const QStringList problems = layoutProblems(ui->page_2);
            QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("; "))));
            screenshot(w, QStringLiteral("guidance-wrong-pin-%1").arg(lang));
            // One digit is enough to clear the message, so an old error does not stand beside a
            // new PIN.
            QTest::keyClick(ui->lineEdit_01, Qt::Key_1);
            QVERIFY(ui->label_connect_error->text().isEmpty());

            // A reconnect series that ran out ends with a word, not silence.
            QVERIFY(QMetaObject::invokeMethod(w.reconnectDialog(), "gaveUp"));
            QTRY_VERIFY(w.notice()->isVisible());
            QCOMPARE(w.notice()->noticeText(), seriesEnded);
            screenshot(*w.notice(), QStringLiteral("guidance-reconnect-ended-%1").arg(lang));
            // Escape closes it, as OK would.
            QTest::keyClick(w.notice()->findChild<QWidget*>(QStringLiteral("pushButton_ok")), Qt::Key_Escape);
            QVERIFY(!w.notice()->isVisible());
        }
        backToEnglish(t);
    }

    // ---- PIN boxes and keys -------------------------------------------------

    void filledPinBoxTakesATypedDigit()
    {
        Halvu_MainWindow w;
        w.show();
        w.activateWindow();
        // QApplication::focusWidget() is null while no window of the program is active, so the
        // window has to be active before keys are sent to the focused box.
        QVERIFY(QTest::qWaitForWindowActive(&w));
        auto* ui = w.form();
        QTest::mouseClick(ui->pushButton_pinCode, Qt::LeftButton);
        QTest::keyClicks(ui->lineEdit_01, QStringLiteral("1"));
        // Each digit goes to whichever box has the focus, so the sequence also tests that the
        // focus moves on by itself. After 1, 2 and 3 it has to stand in the fourth box.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("2"));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("3"));
        QCOMPARE(ui->lineEdit_02->text(), QStringLiteral("2"));
        QCOMPARE(QApplication::focusWidget(), ui->lineEdit_04);
        // A click on the filled second box, then a digit: it replaces the 2.
        QTest::mouseClick(ui->lineEdit_02, Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), ui->lineEdit_02);
        // This box accepts two characters, so a plain line edit would end up with 27 or 72. A lone
        // 7 shows that the old digit was replaced, not added to.
        QTest::keyClick(ui->lineEdit_02, Qt::Key_7);
        QCOMPARE(ui->lineEdit_02->text(), QStringLiteral("7"));
        // Correcting one digit must leave its neighbours as they were.
        QCOMPARE(ui->lineEdit_01->text(), QStringLiteral("1"));
        QCOMPARE(ui->lineEdit_03->text(), QStringLiteral("3"));
        // The focused box shows its ring even without Tab.
        FocusRing* ring = KeyboardNavigation::ringFor(&w);
        QVERIFY(ring && ring->isVisible());
        // Escape leaves the PIN page.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QCOMPARE(w.currentPage(), int(PAGE_DEVICE_LIST));
    }

    // Tab goes through the list page top to bottom, left to right, with a
    // visible ring; Enter and Space press only the focused button.
    void tabWalksTheListPageInReadingOrder()
    {
        Halvu_MainWindow w;
        w.show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        // The slot takes the list as a void pointer, so the compiler cannot check its type: it has
        // to be a QList of desktop_device. The test neither uses nor deletes it after the call.
        auto* round = new QList<desktop_device>{silentReceiver()};
        QVERIFY(QMetaObject::invokeMethod(&w, "notifyResults", Q_ARG(void*, round)));
        auto* ui = w.form();
        QList<QWidget*> visited;
        // The walk ends when Tab comes back to a widget already visited, so visited holds each
        // stop once. Twelve steps are the upper limit, which ends the loop even if the focus never
        // came back.
        for (int i = 0; i < 12; ++i) {
            // With no widget given, QTest sends the key to the one that has the focus, as a real
            // keyboard would.
            QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Tab);
            QWidget* f = QApplication::focusWidget();
            QVERIFY(f);
            FocusRing* ring = KeyboardNavigation::ringFor(&w);
            QVERIFY2(ring && ring->isVisible() && ring->target() == f, qPrintable(f->objectName()));
            // Both rectangles are compared in the window's coordinates. The ring has to enclose
            // the whole widget, not just touch it.
            QVERIFY(ring->geometry().contains(QRect(f->mapTo(&w, QPoint(0, 0)), f->size())));
            if (visited.contains(f))
                break;
            visited << f;
            if (i == 1)
                screenshot(w, QStringLiteral("guidance-focus-ring"));
        }
        // Reading order: each stop is below, or on the same row right of,
        // the one before, except once, where the round starts again at the
        // top (the walk may begin anywhere in the round).
        QStringList wraps;
        for (int i = 0; i < visited.size(); ++i) {
            QWidget* first = visited[i];
            // The remainder pairs the last stop with the first, so the step that closes the round
            // is judged like the others.
            QWidget* second = visited[(i + 1) % visited.size()];
            const QPoint a = first->mapTo(&w, first->rect().center());
            const QPoint b = second->mapTo(&w, second->rect().center());
            // Centres up to 8 pixels apart in height count as one row. From (50, 100) to (200,
            // 106) is a step to the right and in order; from (200, 300) to (50, 60) goes up and is
            // noted as a wrap.
            if (!(b.y() > a.y() + 8 || (qAbs(b.y() - a.y()) <= 8 && b.x() > a.x())))
                wraps << first->objectName() + QStringLiteral(" before ") + second->objectName();
        }
        // A single stop paired with itself would also give exactly one wrap, so the checks below
        // ask for two particular stops in the round.
        QVERIFY2(wraps.size() == 1, qPrintable(wraps.join(QStringLiteral("; "))));
        QPushButton* connect = ui->listWidget_deviceList->rowWidget(0)->form()->btn_connect;
        QVERIFY(visited.contains(connect));
        QVERIFY(visited.contains(ui->pushButton_pinCode));
        // Tab itself pressed nothing.
        QCOMPARE(w.currentPage(), int(PAGE_DEVICE_LIST));

        // Enter on the PIN button opens the PIN page; Escape returns.
        ui->pushButton_pinCode->setFocus(Qt::TabFocusReason);
        QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Return);
        QCOMPARE(w.currentPage(), int(PAGE_PIN));
        QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Escape);
        QCOMPARE(w.currentPage(), int(PAGE_DEVICE_LIST));
        // Space on the PIN button does the same.
        ui->pushButton_pinCode->setFocus(Qt::TabFocusReason);
        // QPushButton acts on Space when the key is released, and keyClick sends both the press
        // and the release.
        QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Space);
        QCOMPARE(w.currentPage(), int(PAGE_PIN));
    }

    // Escape answers a question with its refusing button and ends a wait
    // with its cancelling one: never a silent close that leaves the other
    // side waiting.
    void escapeOnModeratorDialogs_data()
    {
        // The two rows differ in which signal Escape has to send, because the dialog uses its
        // buttons differently for a question and for a wait.
        QTest::addColumn<bool>("question");
        QTest::newRow("question: refuses") << true;
        QTest::newRow("waiting: cancels the request") << false;
    }
    void escapeOnModeratorDialogs()
    {
        QFETCH(bool, question);
        // No main window is built here, so the test installs the key handling itself before the
        // dialog receives a key.
        KeyboardNavigation::install();
        DialogMainControl d;
        if (question)
            d.setControlRequest(QStringLiteral("Pad"));
        else
            d.setWaitingScreenShare();
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QSignalSpy ok(&d, &DialogMainControl::ok);
        QSignalSpy cancel(&d, &DialogMainControl::cancel);
        QTest::keyClick(&d, Qt::Key_Escape);
        QVERIFY(!d.isVisible());
        // The signal names do not tell the outcome. Refusing a question sends cancel, but the
        // button that cancels a waiting request sends ok. Escape has to send exactly one of them,
        // the one that belongs to the state.
        QCOMPARE(cancel.count(), question ? 1 : 0);
        QCOMPARE(ok.count(), question ? 0 : 1);
    }

    // ---- one look -------------------------------------------------------------

    // The source menu's chevron keeps its shape whatever the chosen source's
    // name makes of the buttons beside it.
    void sourceChevronKeepsItsShape()
    {
        Halvu_MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto* ui = w.form();
        // The page is switched by hand, which shows the source buttons without a connection to a
        // receiver.
        ui->stackedWidget->setCurrentIndex(PAGE_CONNECTED);
        // Measures the drawn arrow: the top left pixel is taken as background, and the box grows
        // to take in each pixel that differs. Marks from x 10 to 19 and y 14 to 18 give 10 by 5.
        // Only the size is returned, so the arrow may move within its button but not be squeezed
        // or cut.
        const auto chevron = [&] {
            // A new text beside the button changes the layout, which needs a turn of the event
            // loop before the picture is taken.
            QTest::qWait(50);
            const QImage img = ui->btn_mirror_select->grab().toImage();
            const QRgb bg = img.pixel(0, 0);
            QRect box;
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x)
                    if (img.pixel(x, y) != bg)
                        box |= QRect(x, y, 1, 1);
            return box.size();
        };
        const QSize before = chevron();
        // If nothing were drawn, the sizes would all be empty and equal, and the comparisons below
        // would pass.
        QVERIFY(!before.isEmpty());
        // The translator looks these keys up by their exact spelling, so they have to match the
        // source texts letter for letter. Their translations differ in width and push against the
        // arrow's button.
        for (const char* key : {"share appliction", "share extend", "share screen"}) {
            ui->btn_mirror_select_text->setText(QCoreApplication::translate("Halvu_MainWindow", key));
            QCOMPARE(chevron(), before);
        }
    }

    // The receiver row's Connect button: the window's blue, and room round
    // the word in every language.
    void connectButtonFitsInEveryLanguage_data()
    {
        everyLanguage();
    }
    void connectButtonFitsInEveryLanguage()
    {
        QFETCH(QString, lang);
        QTranslator t;
        useLanguage(t, lang);
        {
            Halvu_MainWindow w;
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            auto* round = new QList<desktop_device>{silentReceiver()};
            QVERIFY(QMetaObject::invokeMethod(&w, "notifyResults", Q_ARG(void*, round)));
            // Gives the new row time to be laid out, since the button's width is measured below.
            QTest::qWait(100);
            QPushButton* b = w.form()->listWidget_deviceList->rowWidget(0)->form()->btn_connect;
            QVERIFY(b->styleSheet().contains(QStringLiteral("#1882DD")));
            const int text = b->fontMetrics().horizontalAdvance(b->text());
            // At least 20 pixels have to remain beside the text, 10 on each side if it is centred:
            // a word 60 pixels wide needs a button of 80 or more.
            QVERIFY2(b->width() - text >= 2 * 10, qPrintable(QStringLiteral("%1: %2 px for %3 px of text")
                                                                  .arg(b->text()).arg(b->width()).arg(text)));
            if (lang == QLatin1String("de") || lang == QLatin1String("ru"))
                screenshot(w, QStringLiteral("guidance-connect-%1").arg(lang));
        }
        backToEnglish(t);
    }

    // Menus, tooltips and forms in one font family.
    void oneFontFamily()
    {
        Halvu_MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // QFontInfo tells the family that is really used after font matching, while QFont only
        // tells the one asked for. Two different requests that end in the same font therefore
        // count as equal.
        const QString forms = QFontInfo(w.form()->lab_Title->font()).family();
        for (QMenu* menu : {w.shareSourceMenu(), w.settingsContextMenu(), w.trayContextMenu()})
            QCOMPARE(QFontInfo(menu->font()).family(), forms);
        // QTipLabel is the class name under which Qt keeps the font of tooltips, so they can be
        // checked without showing one.
        QCOMPARE(QFontInfo(QApplication::font("QTipLabel")).family(), forms);
    }

    // A long receiver name is elided on screen, never cut silently: the
    // tooltip has all of it, and the row keeps its Connect button.
    void longNamesAreElidedWithATooltip()
    {
        Halvu_MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        desktop_device d = silentReceiver();
        d.name = QStringLiteral("Conference Room West Wing, Second Floor, Projector 2");
        QVERIFY(QMetaObject::invokeMethod(&w, "notifyResults", Q_ARG(void*, new QList<desktop_device>{d})));
        QTest::qWait(100);
        devItem* row = w.form()->listWidget_deviceList->rowWidget(0);
        QLabel* name = row->form()->label_name;
        // The character 0x2026 is the single ellipsis sign, not three dots. The text on the label
        // is the shortened one, which is why the tooltip is compared with the full name.
        QVERIFY2(name->text().endsWith(QChar(0x2026)), qPrintable(name->text()));
        QCOMPARE(name->toolTip(), d.name);
        // The shortened text itself has to fit in the label; an ellipsis at its end would not help
        // if it were cut off again.
        QVERIFY(name->fontMetrics().horizontalAdvance(name->text()) <= name->contentsRect().width());
        // The button's geometry is relative to its parent, so it is moved by the parent's place
        // within the row before it is compared with the row's own rectangle.
        QVERIFY(row->rect().contains(row->form()->btn_connect->geometry().translated(
            row->form()->btn_connect->parentWidget()->mapTo(row, QPoint(0, 0)))));
        screenshot(w, QStringLiteral("guidance-long-name"));
    }

    // ---- languages ----------------------------------------------------------

    void arabicShowsEnglish()
    {
        // The English translator goes first, as otherwise it would supply the English texts and
        // the test would say nothing about loadTranslator.
        qApp->removeTranslator(&english);
        qputenv("LANG", "ar_SA.UTF-8");
        // LC_ALL and LC_MESSAGES take precedence over LANG, so either of them could hide the
        // Arabic setting.
        qunsetenv("LC_ALL");
        qunsetenv("LC_MESSAGES");
        // The test owns the returned translator but does not install it, so the English texts
        // below depend on loadTranslator having done so.
        QScopedPointer<QTranslator> t(loadTranslator());
        {
            Halvu_MainWindow w;
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            QCOMPARE(w.form()->lab_Title->text(), QStringLiteral("Lumivex"));
            QCOMPARE(w.form()->pushButton_pinCode->text(), QStringLiteral("Enter PIN to connect"));
            // Two known texts are compared above; this goes through all labels and buttons, hidden
            // ones too, for a key that was left without a translation.
            for (QLabel* l : w.findChildren<QLabel*>())
                QVERIFY2(!l->text().startsWith(QLatin1String("str_")), qPrintable(l->text()));
            for (QAbstractButton* b : w.findChildren<QAbstractButton*>())
                QVERIFY2(!b->text().startsWith(QLatin1String("str_")), qPrintable(b->text()));
            screenshot(w, QStringLiteral("guidance-arabic-locale"));
        }
        // Removed while it still exists: the scoped pointer deletes it when the function ends.
        qApp->removeTranslator(t.data());
        qApp->installTranslator(&english);
        qunsetenv("LANG");
    }
};

QTEST_MAIN(TestWindowGuidance)
#include "tst_window_guidance.moc"
