// The main window under Xvfb: first-start name rule, size and place for the
// screen it runs on, page changes of the state machine, the PIN page's focus
// rules, question answers connected once, closing and exiting, and whether
// every page's texts fit in every language. Discovery stays off here (no
// test namespace); the namespaced end-to-end test covers it.
#include "app/settings.h"
#include "app/startup.h"
#include "ui/main/connectingdialog.h"
#include "ui/main/devitem.h"
#include "ui/main/notice_bar.h"
#include "ui/main/ui_devitem.h"
#include "ui/main/ui_dialogchangename.h"

#include <QMenu>
#include "window_test_support.h"

#include <QAction>
#include <QApplication>
#include <QHostInfo>
#include <QScreen>
#include <QTranslator>
#include <QtTest>

using namespace windowtest;

namespace {
// One row of expected geometry. screen is the key, matched exactly against the primary screen; the
// other three are compared to the pixel, so a change of the sizing rules needs new numbers in
// every row.
struct Expected {
    QSize screen;
    QSize window;
    QPoint position;
    QSize pinEdit;
};

// The sizing rules for the screens the test is registered with.
const Expected kTable[] = {
    {QSize(1920, 1080), QSize(848, 648), QPoint(536, 216), QSize(43, 43)},
    {QSize(1366, 768), QSize(846, 646), QPoint(260, 61), QSize(30, 30)},
    {QSize(1280, 1024), QSize(846, 646), QPoint(217, 189), QSize(34, 34)},
    {QSize(1080, 1920), QSize(865, 661), QPoint(107, 629), QSize(43, 43)},
};

// Read afresh at each call, so a key sent to focused() goes wherever the key before it moved the
// focus. It is null while no widget of the program has the focus.
QWidget* focused()
{
    return QApplication::focusWidget();
}
}  // namespace

// The slots run in the order they are declared, and each builds its own window. What they share is
// the stored settings and the installed translator, so a slot that changes either affects those
// after it.
class TestWindowMain : public QObject {
    Q_OBJECT
    QTranslator english;

private slots:
    void initTestCase()
    {
        // Later slots compare visible English sentences, so they depend on this translation. If
        // loading fails here, Qt Test runs none of the test slots.
        QVERIFY(english.load(QStringLiteral(":/res/res/en.qm")));
        qApp->installTranslator(&english);
        // The program's look, as start-up sets it.
        loadStyleSheet(QStringLiteral("blue"));
    }

    // Must run first: the harness starts with no stored device name.
    void firstStartStoresHostNameAndAsksForName()
    {
        // The precondition of the whole slot: with a name already stored, the window below would
        // count as a later start.
        QVERIFY(machineDisplayName().isEmpty());
        {
            // The inner scope destroys this window before the second one is built, so that one can
            // learn the name from the stored setting alone.
            Halvu_MainWindow w;
            // Checked before the window is shown or an event loop runs, so the constructor itself
            // has to store the name.
            QCOMPARE(machineDisplayName(), QHostInfo::localHostName());
            DialogChangeName* dialog = w.changeNameDialogForTests();
            QVERIFY(dialog->isVisible());
            QVERIFY(dialog->isModal());
            // The edit is expected to hold at most 64 characters while the stored name stays
            // whole: a host name of 70 characters shows its first 64.
            QCOMPARE(dialog->form()->lineEdit->text(), QHostInfo::localHostName().left(64));
            // Closing with the cross keeps the host name.
            QTest::mouseClick(dialog->form()->btn_close, Qt::LeftButton);
            QCOMPARE(machineDisplayName(), QHostInfo::localHostName());
        }
        Halvu_MainWindow again;
        QVERIFY(!again.changeNameDialogForTests()->isVisible());
        // The settings menu opens it again, centred on the window.
        again.show();
        QVERIFY(QTest::qWaitForWindowExposed(&again));
        // The entry is found by its visible text, which ties this to the English translation. If
        // no action matches, nothing is triggered and the visibility check below fails.
        for (QAction* a : again.settingsContextMenu()->actions()) {
            if (a->text() == QStringLiteral("Name"))
                a->trigger();
        }
        DialogChangeName* dialog = again.changeNameDialogForTests();
        QVERIFY(dialog->isVisible());
        // Halving with integer division forgives a pixel of rounding within a pair: 960 and 961
        // both give 480, while 962 gives 481.
        QCOMPARE(dialog->geometry().center().x() / 2, again.geometry().center().x() / 2);
        QVERIFY(layoutProblems(dialog).isEmpty());
        screenshot(*dialog, QStringLiteral("dialog-device-name"));
        dialog->close();

        // The reconnect dialog as a lost cast would show it.
        ConnectingDialog* reconnect = again.reconnectDialog();
        reconnect->setReconnecting(true);
        // Armed before nextAttempt(), because no later line of this slot runs an event loop. The
        // lambda borrows a local by reference, so it must run before the slot returns; with the
        // dialog as context object, the timer is dropped if the dialog dies first.
        QTimer::singleShot(100, reconnect, [&] {
            screenshot(*reconnect, QStringLiteral("dialog-reconnect"));
            reconnect->stopReconnecting();
        });
        reconnect->nextAttempt();
    }

    void sizeAndPlaceForThisScreen()
    {
        const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
        // Stays null when no row matches the screen. The QVERIFY2 after the loop then leaves the
        // slot, so the later uses of e never see a null pointer.
        const Expected* e = nullptr;
        for (const Expected& row : kTable)
            if (row.screen == screen)
                e = &row;
        QVERIFY2(e, qPrintable(QStringLiteral("no expectation for %1x%2").arg(screen.width()).arg(screen.height())));
        Halvu_MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.size(), e->window);
        // The positions in the table are the centred ones, rounded down: on 1920x1080, (1920 -
        // 848) / 2 = 536 and (1080 - 648) / 2 = 216; on 1080x1920, (1080 - 865) / 2 = 107.5
        // becomes 107.
        QCOMPARE(w.pos(), e->position);
        QCOMPARE(w.form()->lineEdit_01->size(), e->pinEdit);
        QCOMPARE(w.form()->lineEdit_06->size(), e->pinEdit);
        // The title bar does not scale: its height is the same for every screen in the table,
        // unlike the PIN edits.
        QCOMPARE(w.form()->widget_title_hv->height(), 54);
        QCOMPARE(w.currentPage(), int(PAGE_DEVICE_LIST));
        QVERIFY(w.form()->btn_controlPanel->isHidden());
        QVERIFY(w.form()->widget_loading->isHidden());
        // Fonts follow the window height: a * 22 / 646 for the PIN digits.
        QCOMPARE(w.form()->lineEdit_01->font().pixelSize(), e->window.height() * 22 / 646);
        // The screen size goes into the file name, so runs on different screens do not overwrite
        // each other's picture.
        const QString tag = QStringLiteral("%1x%2").arg(screen.width()).arg(screen.height());
        w.form()->stackedWidget_deviceList->setCurrentIndex(1);
        screenshot(w, QStringLiteral("window-%1-searching").arg(tag));
    }

    // Each row reads: on page "from", status "code" arrives, page "to" must show. Many rows keep
    // the page, because a code counts only on certain pages, and late or repeated codes must not
    // throw the user back.
    void pagesFollowStatusCodes_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("to");
        QTest::newRow("connecting from the list") << 0 << 2 << 1;
        QTest::newRow("connecting from the PIN page") << 1 << 2 << 1;
        // Code 2 opens the PIN page only from pages 0 and 1. On the connected page it must not
        // pull the user out of a running connection.
        QTest::newRow("connecting elsewhere is dropped") << 3 << 2 << 3;
        QTest::newRow("accepted from the list") << 0 << 0 << 2;
        QTest::newRow("accepted from the PIN page") << 1 << 0 << 2;
        // Once past the pause, another accept must not go back to page 2; likewise a failure
        // during the pause, in the next row, does not cancel the connection.
        QTest::newRow("second greeting's accept") << 3 << 0 << 3;
        QTest::newRow("second greeting's failure") << 2 << 1 << 2;
        QTest::newRow("failure stays on the list") << 0 << 1 << 0;
        QTest::newRow("controls after the pause") << 2 << 4 << 3;
        // Code 4 arrives on a delay after the accept, so it may come when the user has already
        // disconnected. It moves on from page 2 and leaves the list alone.
        QTest::newRow("controls after a disconnect") << 0 << 4 << 0;
        QTest::newRow("disconnect from connected") << 3 << 3 << 0;
        QTest::newRow("disconnect from the panel") << 5 << 3 << 0;
        QTest::newRow("network lost") << 3 << 5 << 4;
        QTest::newRow("network lost on the list") << 0 << 5 << 4;
        QTest::newRow("network back") << 4 << 6 << 0;
        // Code 6 leads to the list only from page 4, the network-lost page. Elsewhere, as in this
        // row and the next, it changes nothing.
        QTest::newRow("network fine at start") << 0 << 6 << 0;
        QTest::newRow("network fine while connected") << 3 << 6 << 3;
        QTest::newRow("PIN required") << 1 << 7 << 1;
        QTest::newRow("host revoked") << 5 << 9 << 3;
        // This row and the two after it hold codes that must leave the page as it was, a negative
        // one included.
        QTest::newRow("code 13") << 3 << 13 << 3;
        QTest::newRow("code 31") << 3 << 31 << 3;
        QTest::newRow("negative") << 0 << -1 << 0;
    }
    void pagesFollowStatusCodes()
    {
        QFETCH(int, from);
        QFETCH(int, code);
        QFETCH(int, to);
        Halvu_MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The start page is set directly, so the row tests one transition without walking through
        // the earlier ones. The window is otherwise freshly built.
        w.form()->stackedWidget->setCurrentIndex(from);
        status(w, code);
        // Compared once, without a retry: the page change has to be complete when status()
        // returns.
        QCOMPARE(w.currentPage(), to);
    }

    void connectingShowsSpinnerAndFailureTheError()
    {
        Halvu_MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto* ui = w.form();
        status(w, ST_CONNECTING);
        QCOMPARE(w.currentPage(), int(PAGE_PIN));
        QVERIFY(ui->widget_loading->isVisible());
        // While connecting, the PIN page shows the spinner in place of the digit edits. The page
        // number alone therefore does not tell whether a PIN can be typed.
        QVERIFY(ui->lineEdit_01->isHidden());
        QCOMPARE(ui->label_connect_msg->text(), QStringLiteral("Connecting..."));
        screenshot(w, QStringLiteral("page-connecting"));
        // Picked from the list and never asked for a PIN: back to the list,
        // where the notice says what went wrong.
        status(w, ST_CONNECT_FAILED);
        QVERIFY(ui->widget_loading->isHidden());
        QCOMPARE(w.currentPage(), int(PAGE_DEVICE_LIST));
        QVERIFY(ui->label_connect_error->text().isEmpty());
        // The notice may appear a little after the page change, hence the retry here and not for
        // the page.
        QTRY_VERIFY(w.notices()->isVisible());
        QCOMPARE(w.notices()->text(),
                 QStringLiteral("Could not connect. Check the PIN and that the receiver is on the same network."));
        // The second round differs in that the receiver asks for its PIN: the same page now swaps
        // the spinner for the edits and changes its message.
        status(w, ST_CONNECTING);
        status(w, ST_PASSWORD_REQUIRED);
        QVERIFY(ui->lineEdit_01->isVisible());
        QCOMPARE(ui->label_connect_msg->text(), QStringLiteral("Enter the PIN shown on the receiver"));

        // Accepted: page 2, then the connected page half a second later.
        status(w, ST_CONNECTED);
        QCOMPARE(w.currentPage(), int(PAGE_ALREADY_CONNECTED));
        QVERIFY(ui->label_connect_error->text().isEmpty());
        // The pause is half a second; the limit of 2000 ms leaves room for a slow machine.
        QTRY_COMPARE_WITH_TIMEOUT(w.currentPage(), int(PAGE_CONNECTED), 2000);
        QCOMPARE(ui->btn_mirror_select_text->text(), QStringLiteral("Share the whole screen"));
        // Without the moderator bit the moderator buttons stay away.
        QVERIFY(ui->btn_controlPanel->isHidden());
        // Disconnect within the pause: the late code 4 does nothing.
        w.form()->stackedWidget->setCurrentIndex(PAGE_DEVICE_LIST);
        // The list page was set first because an accept counts only from pages 0 and 1; from the
        // connected page it would be ignored and no pause would start.
        status(w, ST_CONNECTED);
        QTest::mouseClick(ui->btn_disconnect, Qt::LeftButton);
        QTRY_COMPARE(w.currentPage(), int(PAGE_DEVICE_LIST));
        // 700 ms outlasts the half-second pause, so the pending code 4 has come due before the
        // page is compared again.
        QTest::qWait(700);
        QCOMPARE(w.currentPage(), int(PAGE_DEVICE_LIST));
    }

    void pinDigitsMoveTheFocus()
    {
        Halvu_MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Qt reports a focus widget only for an active window, so without activation focused()
        // could stay null and the key clicks would have no target.
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        auto* ui = w.form();
        QTest::mouseClick(ui->pushButton_pinCode, Qt::LeftButton);
        QCOMPARE(w.currentPage(), int(PAGE_PIN));
        LineEdit* edits[] = {ui->lineEdit_01, ui->lineEdit_02, ui->lineEdit_03,
                             ui->lineEdit_04, ui->lineEdit_05, ui->lineEdit_06};
        QTRY_COMPARE(focused(), static_cast<QWidget*>(edits[0]));

        // Letters are refused and keep the focus where it is.
        QTest::keyClick(focused(), Qt::Key_A);
        QCOMPARE(edits[0]->text(), QString());
        QCOMPARE(focused(), static_cast<QWidget*>(edits[0]));

        // The key codes of the digits are consecutive, so this types 1, 2 and 3. Each key goes to
        // a fresh focused(), which by then is the next edit, and the focus ends in the fourth.
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(focused(), Qt::Key(Qt::Key_1 + i));
        QCOMPARE(focused(), static_cast<QWidget*>(edits[3]));
        QCOMPARE(edits[2]->text(), QStringLiteral("3"));

        // Backspace in the empty fourth edit empties the third and focuses it.
        QTest::keyClick(focused(), Qt::Key_Backspace);
        QCOMPARE(edits[2]->text(), QString());
        QCOMPARE(focused(), static_cast<QWidget*>(edits[2]));
        // Backspace in the empty third edit: the second goes.
        QTest::keyClick(focused(), Qt::Key_Backspace);
        QCOMPARE(edits[1]->text(), QString());
        QCOMPARE(edits[0]->text(), QStringLiteral("1"));
        QCOMPARE(focused(), static_cast<QWidget*>(edits[1]));
        // Backspace in the first edit empties it and keeps the focus there.
        QTest::keyClick(focused(), Qt::Key_Backspace);
        // The key before this one, sent in the empty second edit, emptied the first and focused
        // it. This one meets an empty first edit with nothing before it and must change nothing.
        QTest::keyClick(focused(), Qt::Key_Backspace);
        QCOMPARE(edits[0]->text(), QString());
        QCOMPARE(focused(), static_cast<QWidget*>(edits[0]));

        screenshot(w, QStringLiteral("page-pin"));
        // Six digits start the PIN check; no receiver answers in this test's
        // network, which is reported as the connection error.
        for (int i = 0; i < 6; ++i)
            QTest::keyClick(focused(), Qt::Key(Qt::Key_1 + i));
        QTRY_COMPARE_WITH_TIMEOUT(ui->label_connect_error->text(),
                                  QStringLiteral("Could not connect. Check the PIN and that the receiver is on the same network."), 10000);
        // After the failure the user can start over at once: the edits are enabled again and the
        // refused digits are gone.
        for (LineEdit* e : edits) {
            QVERIFY(e->isEnabled());
            QCOMPARE(e->text(), QString());
        }
        QTRY_COMPARE(focused(), static_cast<QWidget*>(edits[0]));
        screenshot(w, QStringLiteral("page-pin-error"));

        QTest::mouseClick(ui->pushButton_return, Qt::LeftButton);
        QCOMPARE(w.currentPage(), int(PAGE_DEVICE_LIST));
    }

    void questionAnswersArriveOnce()
    {
        Halvu_MainWindow w;
        // signalSendMessage has two overloads, so each spy must name its argument list. Answers to
        // the invitation use the short form, answers to client questions the one with a string in
        // the middle.
        QSignalSpy plain(&w, qOverload<int, bool>(&Halvu_MainWindow::signalSendMessage));
        QSignalSpy withIp(&w, qOverload<int, QString, bool>(&Halvu_MainWindow::signalSendMessage));
        // The invitation is put three times; its answer goes out once.
        for (int i = 0; i < 3; ++i)
            status(w, ST_CAST_INVITATION);
        QTest::mouseClick(w.requestDialog(ST_CAST_INVITATION)->findChild<QPushButton*>(QStringLiteral("pushButton_ok")),
                          Qt::LeftButton);
        // The count shows that showing a question again adds no further connection; one made per
        // showing would give 3 here.
        QCOMPARE(plain.count(), 1);
        QCOMPARE(plain.at(0).at(0).toInt(), 2);
        QCOMPARE(plain.at(0).at(1).toBool(), true);
        // The same for each client question.
        for (int code : {ST_REQUEST_FILE, ST_REQUEST_CONTROL, ST_REQUEST_DOWNLOAD, ST_REQUEST_FULLSCREEN}) {
            // Cleared for each code, so the count of 1 below belongs to this question alone.
            withIp.clear();
            status(w, code);
            status(w, code);
            QVERIFY(w.requestDialog(code)->isVisible());
            QTest::mouseClick(w.requestDialog(code)->findChild<QPushButton*>(QStringLiteral("pushButton_cancel")),
                              Qt::LeftButton);
            QCOMPARE(withIp.count(), 1);
            // The four client questions share the number 7 in their answer. Index 2 is the
            // button's verdict, false for cancel.
            QCOMPARE(withIp.at(0).at(0).toInt(), 7);
            QCOMPARE(withIp.at(0).at(2).toBool(), false);
        }
        QVERIFY(w.requestDialog(ST_REQUEST_FULLSCREEN)->contentText().endsWith(QStringLiteral("in full screen.")));
        status(w, ST_REQUEST_CANCEL_FULLSCREEN);
        QVERIFY(w.requestDialog(ST_REQUEST_CANCEL_FULLSCREEN)->contentText().contains(QStringLiteral("leave full screen")));
        // This status takes an open question away without the user answering it.
        status(w, ST_HIDE_REQUESTS);
        QVERIFY(!w.requestDialog(ST_REQUEST_CANCEL_FULLSCREEN)->isVisible());
    }

    void listRowsFromARound()
    {
        Halvu_MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The list travels as void*, so the compiler checks nothing: it must be exactly a
        // QList<desktop_device> made with new. After handing it over the test does not touch it
        // again.
        auto* round = new QList<desktop_device>;
        desktop_device d;
        d.name = QStringLiteral("Meeting Room");
        d.ip = QStringLiteral("198.19.30.40");
        d.sn = QStringLiteral("0");
        round->append(d);
        // Called by name, so a renamed slot or changed argument shows up as false rather than as a
        // compile error. On the same thread the call is direct, and the row can be counted right
        // after it.
        QVERIFY(QMetaObject::invokeMethod(&w, "notifyResults", Q_ARG(void*, round)));
        auto* ui = w.form();
        QCOMPARE(ui->listWidget_deviceList->count(), 1);
        QCOMPARE(ui->stackedWidget_deviceList->currentIndex(), 0);
        screenshot(w, QStringLiteral("page-list-one-row"));
        // An empty round shows the searching page.
        QVERIFY(QMetaObject::invokeMethod(&w, "notifyResults", Q_ARG(void*, new QList<desktop_device>)));
        QCOMPARE(ui->stackedWidget_deviceList->currentIndex(), 1);
        QCOMPARE(ui->label_deviceList_3->text(), QStringLiteral("Searching..."));
        // The refresh button empties the list.
        QTest::mouseClick(ui->pushButton_refresh, Qt::LeftButton);
        QCOMPARE(ui->listWidget_deviceList->count(), 0);
    }

    void closeHidesAndExitEndsWithZero()
    {
        Halvu_MainWindow w;
        // A virtual display cannot be relied on to offer a tray, while this slot expects closing
        // to hide the window and the tray to bring it back.
        w.assumeSystemTray(true);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Set to 1 first so that the 0 read after closing proves that closing reset it; an
        // untouched 0 would prove nothing.
        saveExtendScreenEnable(1);
        w.close();  // as Alt+F4 would
        QVERIFY(!w.isVisible());
        QCOMPARE(readExtendScreenEnable(), 0);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTest::mouseClick(w.form()->btn_close, Qt::LeftButton);
        QVERIFY(!w.isVisible());
        // The tray brings it back.
        QMetaObject::invokeMethod(&w, "systemTrayIconActivated", Q_ARG(QSystemTrayIcon::ActivationReason,
                                                                       QSystemTrayIcon::Trigger));
        QVERIFY(w.isVisible());
        // actions() counts separators too, so 5 is not necessarily the number of entries a user
        // can choose.
        QCOMPARE(w.tray()->contextMenu()->actions().size(), 5);

        // The tray's Exit ends the event loop with code 0.
        QEventLoop loop;
        // The zero timer fires only once loop.exec() is running; an exit asked for before that
        // would be lost. The timer below ends a hanging loop with 99, which cannot be mistaken for
        // the expected 0.
        QTimer::singleShot(0, &w, [&] { w.exitAction()->trigger(); });
        QTimer::singleShot(5000, &loop, [&] { loop.exit(99); });
        QCOMPARE(loop.exec(), 0);
    }

    void textsFitOnEveryPage_data()
    {
        QTest::addColumn<QString>("lang");
        for (const char* l : {"en", "de", "es", "fr", "ro", "ru", "tw", "zh"})
            QTest::newRow(l) << QString::fromLatin1(l);
    }
    void textsFitOnEveryPage()
    {
        QFETCH(QString, lang);
        QTranslator translator;
        QVERIFY(translator.load(QStringLiteral(":/res/res/%1.qm").arg(lang)));
        // Qt falls back to translators installed earlier, so English has to go: otherwise a text
        // lacking in this language would be measured in English.
        qApp->removeTranslator(&english);
        qApp->installTranslator(&translator);
        {
            // Built after the translator is installed, so its texts come up in the language under
            // test, and destroyed at the end of the scope, before the translator is taken out
            // again.
            Halvu_MainWindow w;
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            auto* ui = w.form();
            // Fill what the pages show at run time.
            auto* round = new QList<desktop_device>;
            desktop_device d;
            d.name = QStringLiteral("Meeting Room 12");
            // Fifteen characters, the longest a dotted IPv4 address can be, so the row is measured
            // at its widest.
            d.ip = QStringLiteral("198.199.200.201");
            round->append(d);
            QMetaObject::invokeMethod(&w, "notifyResults", Q_ARG(void*, round));
            ui->label_dek_4->setText(QStringLiteral("Ethernet"));
            ui->label_dek_2->setText(QStringLiteral("Ethernet"));
            ui->label_dek_3->setText(QStringLiteral("Ethernet"));
            // These strings are lookup keys, not texts. They must match the translation files
            // letter by letter, odd spelling included, or the key itself would be shown and
            // measured.
            ui->btn_mirror_select_text->setText(QCoreApplication::translate("Halvu_MainWindow", "share screen"));
            ui->label_connect_msg->setText(QCoreApplication::translate("Halvu_MainWindow", "input ps to conncet"));
            ui->label_connect_error->setText(QCoreApplication::translate("Halvu_MainWindow", "str_connect_error"));
            ui->label_connect_device->setText(d.name);
            ui->label_connect_device_2->setText(d.name);
            // Problems are gathered over the pages and the title bar and reported together, so one
            // run per language lists them all.
            QStringList problems;
            for (int page : {0, 1, 2, 3, 4}) {
                ui->stackedWidget->setCurrentIndex(page);
                // Gives the event loop time to lay out the page just switched to; before that its
                // widgets may still have old sizes.
                QTest::qWait(20);
                for (const QString& p : layoutProblems(ui->stackedWidget->currentWidget()))
                    problems << QStringLiteral("page %1: %2").arg(page).arg(p);
            }
            for (const QString& p : layoutProblems(ui->widget_title_hv))
                problems << QStringLiteral("title: %1").arg(p);
            QVERIFY2(problems.isEmpty(), qPrintable(lang + QStringLiteral("\n") + problems.join(QLatin1Char('\n'))));
        }
        // English goes back in for the next row, which removes it again.
        qApp->removeTranslator(&translator);
        qApp->installTranslator(&english);
    }
};

// Supplies main() with a QApplication. The moc output is included below because the class with
// Q_OBJECT is defined in this source file.
QTEST_MAIN(TestWindowMain)
#include "tst_window_main.moc"
