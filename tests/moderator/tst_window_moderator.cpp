// The main window's side of the moderator service, driven through its
// command slots as the moderator link delivers them: the host panel and its
// client list, questions put to the host and their answers, this sender's
// own requests with their waiting and time-out notices, and bad input.
#include "app/startup.h"
#include "ui/windows/clientitem.h"
#include "ui/windows/clientlistview.h"
#include "ui/windows/qwidgetmaincontrol.h"

#include "moderator_test_support.h"
#include "window/window_test_support.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTranslator>
#include <QtTest>

namespace {
// Keeps a moderator link to this test's loopback alive: answers every
// heartbeat. Only inside the test namespace.
class HeartbeatAnswerer : public QObject {
public:
    // Listens on a fixed port. A failed listen() is not reported here, so initTestCase() checks
    // isListening() before other tests rely on the link.
    HeartbeatAnswerer()
    {
        server.listen(QHostAddress(QStringLiteral("127.0.0.1")), 57395);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal can stand for several waiting sockets, so the loop drains
            // them until nextPendingConnection() returns null.
            while (QTcpSocket* s = server.nextPendingConnection()) {
                // With the socket as context object, the lambda that captures its raw pointer is
                // disconnected when the socket is destroyed. The server owns the sockets and
                // deletes them with itself.
                connect(s, &QTcpSocket::readyRead, s, [s] {
                    if (s->readAll().contains("hostHeartBeat"))
                        s->write("{\"hostHeartBeat\":\"Success\"}\n");
                });
            }
        });
    }
    // Public so that initTestCase() can ask whether the port was obtained.
    QTcpServer server;
};

using PlainSpy = QSignalSpy;

QString requestLine(const QString& name, const QString& ip, int kind)
{
    return QStringLiteral("{\"requestCastClient\":\"%1\",\"clientIP\":\"%2\",\"castType\":%3}").arg(name, ip).arg(kind);
}

// Entries are joined as raw JSON, which lets the bad-input test place a bare 17 among the client
// objects. An empty list gives {"clientList":[]}.
QString clientListText(const QList<QString>& entries)
{
    return QStringLiteral("{\"clientList\":[%1]}").arg(entries.join(QLatin1Char(',')));
}

QString entry(const QString& name, const QString& ip, int os, const QString& more = QString())
{
    return QStringLiteral("{\"ClientModel\":\"%1\",\"ClientIp\":\"%2\",\"device_os\":%3%4}")
        .arg(name, ip)
        .arg(os)
        .arg(more.isEmpty() ? QString() : QLatin1Char(',') + more);
}

// The C++ type of the third argument picks the dealCMD overload, so true and 1 reach different
// slots. The direct connection runs the slot before returning, which lets callers check the result
// on the next line. QVERIFY returns from this helper only: a failed call is recorded, but the
// calling test goes on.
void deal(Halvu_MainWindow& w, short cmd, bool flag)
{
    QVERIFY(QMetaObject::invokeMethod(&w, "dealCMD", Qt::DirectConnection, Q_ARG(short, cmd), Q_ARG(bool, flag)));
}
void deal(Halvu_MainWindow& w, short cmd, int flag)
{
    QVERIFY(QMetaObject::invokeMethod(&w, "dealCMD", Qt::DirectConnection, Q_ARG(short, cmd), Q_ARG(int, flag)));
}
// Callers must pass a real QString. A plain string literal would convert to bool in preference to
// QString and land in the flag overload above.
void deal(Halvu_MainWindow& w, short cmd, const QString& text)
{
    QVERIFY(QMetaObject::invokeMethod(&w, "dealCMD", Qt::DirectConnection, Q_ARG(short, cmd), Q_ARG(QString, text)));
}
// The slot is looked up by name at run time and must take a single int. A misspelt name compiles
// and shows up only as a failed QVERIFY.
void invoke(Halvu_MainWindow& w, const char* slot, int value)
{
    QVERIFY(QMetaObject::invokeMethod(&w, slot, Qt::DirectConnection, Q_ARG(int, value)));
}
// The kind travels twice, as the slot's own argument and as castType inside the line, so callers
// keep the two equal.
void invite(Halvu_MainWindow& w, int kind, const QString& line)
{
    QVERIFY(QMetaObject::invokeMethod(&w, "slotInviteCMD", Qt::DirectConnection, Q_ARG(int, kind), Q_ARG(QString, line)));
}
void clientList(Halvu_MainWindow& w, const QString& text)
{
    deal(w, 6, text);
}

// The window on its connected page, for a receiver with the moderator bit.
void connectWindow(Halvu_MainWindow& w)
{
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    desktop_device d;
    d.name = QStringLiteral("Meeting Room");
    d.ip = QStringLiteral("127.0.0.1");
    d.sn = QStringLiteral("10000");
    w.connectIP(&d);
    QTest::qWait(200);  // the password query finds nothing on 8121 here
    // The status is given by hand because no receiver answers in this test. The check after it
    // polls, so the page may also change a little later.
    windowtest::status(w, ST_CONNECTED);
    QTRY_COMPARE(w.currentPage(), int(PAGE_CONNECTED));
}

// Returns an empty list when nothing was recorded, so a comparison fails with a readable message
// where last() on an empty spy would be invalid.
QList<QVariant> last(QSignalSpy& spy)
{
    return spy.isEmpty() ? QList<QVariant>() : spy.last();
}
}  // namespace

// Each test builds its own window, so no window state passes from one to the next. What they share
// is the heartbeat service and the installed language, which a test that changes it has to set
// back to English.
class TestWindowModerator : public QObject {
    Q_OBJECT
    QTranslator translator;
    // Created in initTestCase() and deleted in cleanupTestCase(). It stays null if setup stops
    // earlier, and deleting null does nothing.
    HeartbeatAnswerer* service = nullptr;

    // The translator is removed first so that it is installed only once, and load() replaces its
    // former contents. If loading fails, QVERIFY returns before the install and the untranslated
    // source texts remain.
    void useLanguage(const QString& lang)
    {
        qApp->removeTranslator(&translator);
        QVERIFY(translator.load(QStringLiteral(":/res/res/%1.qm").arg(lang)));
        qApp->installTranslator(&translator);
    }

private slots:
    void initTestCase()
    {
        loadStyleSheet(QStringLiteral("blue"));
        useLanguage(QStringLiteral("en"));
        service = new HeartbeatAnswerer;
        // Makes an occupied port fail here, at the start. QtTest then skips the test functions.
        QVERIFY(service->server.isListening());
    }

    void cleanupTestCase() { delete service; }

    void becomeHostShowsThePanelWithItsClients_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("count");
        QTest::newRow("en") << "en" << "3 devices connected";
        QTest::newRow("de") << "de" << "3 Geräte verbunden";
        // The Russian text has the number at its end, the other two at their start, so the rows
        // also cover where the count is inserted.
        QTest::newRow("ru") << "ru" << "Подключено устройств: 3";
    }

    void becomeHostShowsThePanelWithItsClients()
    {
        QFETCH(QString, lang);
        QFETCH(QString, count);
        // The language is set before the window is built, so its texts are translated from the
        // start.
        useLanguage(lang);
        Halvu_MainWindow w;
        connectWindow(w);
        Ui_Halvu_MainWindow* ui = w.form();
        QSignalSpy plain(&w, qOverload<int, bool>(&Halvu_MainWindow::signalSendMessage));
        deal(w, 0, true);  // becomeHost
        QVERIFY(ui->btn_controlPanel->isEnabled());
        QVERIFY(ui->label_toast->isVisible());
        QTest::mouseClick(ui->btn_controlPanel, Qt::LeftButton);
        QCOMPARE(w.currentPage(), int(PAGE_CONTROL_PANEL));
        // Opening the panel sends command 1 with true. Only the last message is compared, so
        // earlier ones would not matter here.
        QCOMPARE(last(plain), (QList<QVariant>{1, true}));

        // The three clients differ in state: one is casting, one has only a control mode, and one
        // is asking to cast. The last one gets a different row layout.
        clientList(w, clientListText({entry("Tablet Raum 2", "198.18.0.11", 1, "\"screening\":true,\"castMode\":3"),
                                      entry("Laptop Anna", "198.18.0.12", 0, "\"controlMode\":1"),
                                      entry("Phone", "198.18.0.13", 2, "\"requestCasting\":true,\"castType\":9")}));
        ClientListView* list = ui->listWidget_clientList;
        QCOMPARE(list->count(), 3);
        QCOMPARE(ui->label_connectStatus->text(), count);
        // Expected pictures by device_os: 1 and 2 give the mobile image, 0 the laptop.
        const QStringList images = {"ic_mobile.png", "ic_laptop.png", "ic_mobile.png"};
        // The third client has requestCasting set, so its picture sits in the request layout's
        // label, reqLabel_clientType.
        const QStringList labels = {"label_clientType", "label_clientType", "reqLabel_clientType"};
        for (int i = 0; i < 3; ++i)
            QVERIFY(modtest::looksLike(list->clientRow(i), labels.at(i).toLatin1().constData(),
                                       QStringLiteral("image:url(:/res/%1);").arg(images.at(i))));
        // Gives the layout time to settle before positions are measured.
        QTest::qWait(100);
        const QStringList problems = windowtest::layoutProblems(ui->page_controlPanel);
        // Taken before the check on problems, so a failed layout still leaves a picture to look
        // at.
        windowtest::screenshot(w, QStringLiteral("host-panel-%1").arg(lang));
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("; "))));

        // One or no client: the singular text.
        clientList(w, clientListText({entry("Phone", "198.18.0.13", 2)}));
        // A new list replaces the old one: the count drops from 3 to 1 and is not added up to 4.
        QCOMPARE(list->count(), 1);
        QCOMPARE(ui->label_connectStatus->text(),
                 QCoreApplication::translate("Halvu_MainWindow", "%1 device connected").arg(1));
        // Losing the host role returns to the connected page.
        deal(w, 0, false);
        // The panel was open, so losing the role must leave that page without a click.
        QCOMPARE(w.currentPage(), int(PAGE_CONNECTED));
        QVERIFY(!ui->btn_controlPanel->isEnabled());
        // The tests that follow compare English texts.
        useLanguage(QStringLiteral("en"));
    }

    // Each row pairs a castType with the status code under which its dialog is found. The rows
    // cover kinds 0 to 12 without a gap.
    void aClientsRequestIsPutToTheHost_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("question");
        QTest::newRow("cast") << 7 << int(ST_REQUEST_CAST) << "Tab is asking to share the screen.";
        QTest::newRow("documents") << 0 << int(ST_REQUEST_FILE) << "Allow Tab to share documents?";
        QTest::newRow("full screen") << 8 << int(ST_REQUEST_FULLSCREEN) << QStringLiteral("Tab is asking to share the screen in full screen.");
        QTest::newRow("control") << 10 << int(ST_REQUEST_CONTROL) << "Allow Tab to control the receiver screen?";
        QTest::newRow("file sharing") << 12 << int(ST_REQUEST_DOWNLOAD) << QStringLiteral("Allow Tab to share files?");
        QTest::newRow("images") << 1 << int(ST_REQUEST_PICTURE) << "Allow Tab to share images?";
        QTest::newRow("audio") << 2 << int(ST_REQUEST_MUSIC) << "Allow Tab to share audio?";
        QTest::newRow("video") << 3 << int(ST_REQUEST_VIDEO) << "Allow Tab to share video?";
        QTest::newRow("remote control") << 4 << int(ST_REQUEST_REMOTE) << "Allow Tab to start remote control?";
        QTest::newRow("apk") << 5 << int(ST_REQUEST_APK) << "Allow Tab to install an APK?";
        QTest::newRow("camera") << 6 << int(ST_REQUEST_CAMERA) << "Allow Tab to share the camera?";
        QTest::newRow("quit full screen") << 9 << int(ST_REQUEST_CANCEL_FULLSCREEN)
                                          << "Allow Tab to leave full screen?";
        QTest::newRow("annotation") << 11 << int(ST_REQUEST_ANNOTATE) << "Allow Tab to annotate?";
    }

    void aClientsRequestIsPutToTheHost()
    {
        QFETCH(int, kind);
        QFETCH(int, status);
        QFETCH(QString, question);
        Halvu_MainWindow w;
        QSignalSpy withIp(&w, qOverload<int, QString, bool>(&Halvu_MainWindow::signalSendMessage));
        // Both answers are given in the same window, which also shows that a question can be put
        // again once it has been answered.
        for (const char* answer : {"pushButton_ok", "pushButton_cancel"}) {
            withIp.clear();
            invite(w, kind, requestLine(QStringLiteral("Tab"), QStringLiteral("198.18.0.4"), kind));
            DialogMainControl* d = w.requestDialog(status);
            QVERIFY(d->isVisible());
            QCOMPARE(d->contentText(), question);
            modtest::click(d, answer);
            QVERIFY(!d->isVisible());
            const bool allow = QByteArray(answer) == "pushButton_ok";
            QCOMPARE(withIp.count(), 1);
            // The answer is command 7 for every kind. It carries the asking client's IP and the
            // decision but not the kind, so the IP alone says whose request is meant.
            QCOMPARE(withIp.at(0), (QList<QVariant>{7, QStringLiteral("198.18.0.4"), allow}));
        }
    }

    void unknownRequestsShowNothingButKeepTheName()
    {
        Halvu_MainWindow w;
        // Kinds 13 and -1 lie just outside the known range of 0 to 12, one at each end.
        invite(w, 13, requestLine(QStringLiteral("Other"), QStringLiteral("198.18.0.5"), 13));
        invite(w, -1, requestLine(QStringLiteral("Other"), QStringLiteral("198.18.0.5"), -1));
        // Walks the status codes between the two constants. A code may have no dialog, hence the
        // null check.
        for (int code = ST_REQUEST_FULLSCREEN; code <= ST_REQUEST_DOWNLOAD; ++code)
            if (DialogMainControl* d = w.requestDialog(code))
                QVERIFY(!d->isVisible());
        // A later question without a name of its own shows the kept one.
        invite(w, 1, QStringLiteral("{\"castType\":1}"));
        QCOMPARE(w.requestDialog(ST_REQUEST_PICTURE)->contentText(), QStringLiteral("Allow Other to share images?"));
    }

    void hostOfferAndInvitation()
    {
        Halvu_MainWindow w;
        QSignalSpy plain(&w, qOverload<int, bool>(&Halvu_MainWindow::signalSendMessage));
        deal(w, 1, true);  // transferHost
        QVERIFY(w.requestDialog(ST_HOST_OFFERED)->isVisible());
        modtest::click(w.requestDialog(ST_HOST_OFFERED), "pushButton_ok");
        QCOMPARE(plain.count(), 1);
        QCOMPARE(plain.at(0), (QList<QVariant>{0, true}));
        // The offer is made again after the first was accepted, so that the withdrawal has an open
        // dialog to close.
        deal(w, 1, true);
        deal(w, 1, false);  // the offer is withdrawn
        QVERIFY(!w.requestDialog(ST_HOST_OFFERED)->isVisible());

        plain.clear();
        deal(w, 2, QStringLiteral("{\"castInvitation\":\"Host <i>PC</i>\"}"));
        DialogMainControl* inv = w.requestDialog(ST_CAST_INVITATION);
        QVERIFY(inv->isVisible());
        // The tags in the host's name must come through as ordinary characters, neither removed
        // nor escaped.
        QCOMPARE(inv->contentText(), QStringLiteral("Host <i>PC</i> is asking you to share your screen."));
        modtest::click(inv, "pushButton_cancel");
        QCOMPARE(plain.count(), 1);
        QCOMPARE(plain.at(0), (QList<QVariant>{2, false}));
    }

    void startAsksTheHostAndCancelWithdraws()
    {
        Halvu_MainWindow w;
        connectWindow(w);
        QSignalSpy plain(&w, qOverload<int, bool>(&Halvu_MainWindow::signalSendMessage));
        // Version 2 and cast mode 0 put the window in the state where a click on the mirror button
        // asks the host. With mode -1 the same click sends nothing, as
        // serviceAnswersToOwnRequests() shows.
        invoke(w, "receiveServerVersionCodeSlot", 2);
        invoke(w, "receiveCastModeSlot", 0);
        QTest::mouseClick(w.form()->btn_mirror, Qt::LeftButton);
        QCOMPARE(last(plain), (QList<QVariant>{3, true}));
        DialogMainControl* wait = w.waitingNotice();
        QVERIFY(wait->isVisible());
        QCOMPARE(wait->titleText(), QStringLiteral("Screen Sharing"));
        // The notice has a single visible button. It is the OK button by name, but a click on it
        // withdraws the request with command 4.
        QVERIFY(!modtest::child<QPushButton>(wait, "pushButton_cancel")->isVisible());
        modtest::click(wait, "pushButton_ok");  // reads "CANCEL"
        QCOMPARE(last(plain), (QList<QVariant>{4, true}));
        QVERIFY(!wait->isVisible());
        // Withdrawn: no time-out notice follows.
        QTest::qWait(11500);
        // The 11.5 s wait is meant to outlast the request's time limit, so a timer left running
        // after the withdrawal would have opened the notice by now.
        QVERIFY(!w.timeoutDialog()->isVisible());
        QVERIFY(!w.session());
    }

    void noAnswerFromTheHostTimesOut()
    {
        Halvu_MainWindow w;
        connectWindow(w);
        invoke(w, "receiveServerVersionCodeSlot", 2);
        invoke(w, "receiveCastModeSlot", 0);
        QTest::mouseClick(w.form()->btn_mirror, Qt::LeftButton);
        QVERIFY(w.waitingNotice()->isVisible());
        // Started just after the click, so the measured time can be slightly shorter than the
        // window's own wait. The lower bound below leaves room for that: a limit of 11000 ms
        // firing 5 % early comes at 10450 ms, still above 10400.
        QElapsedTimer waited;
        waited.start();
        QTRY_VERIFY_WITH_TIMEOUT(w.timeoutDialog()->isVisible(), 14000);
        // A coarse timer may fire up to 5 % early.
        QVERIFY2(waited.elapsed() >= 10400, qPrintable(QStringLiteral("the notice came after %1 ms").arg(waited.elapsed())));
        QCOMPARE(w.timeoutDialog()->contentText(), QStringLiteral("The request timed out"));
        QVERIFY(!w.waitingNotice()->isVisible());
        windowtest::screenshot(*w.timeoutDialog(), QStringLiteral("window-request-timeout"));
        // A late answer starts nothing.
        deal(w, 4, 1);
        // The answer 1 arrives after the request has ended, so it must not open a session.
        QVERIFY(!w.session());
        modtest::click(w.timeoutDialog(), "pushButton_ok");
        QVERIFY(!w.timeoutDialog()->isVisible());
    }

    void serviceAnswersToOwnRequests()
    {
        Halvu_MainWindow w;
        connectWindow(w);
        invoke(w, "receiveServerVersionCodeSlot", 2);
        invoke(w, "receiveCastModeSlot", 0);
        // Refused: the refusal notice.
        QTest::mouseClick(w.form()->btn_mirror, Qt::LeftButton);
        // For command 4 the int is the outcome: 0 is a refusal, and -1 further down means the
        // service gave up.
        deal(w, 4, 0);
        QVERIFY(!w.waitingNotice()->isVisible());
        QVERIFY(w.requestDialog(ST_CAST_REFUSED)->isVisible());
        QCOMPARE(w.requestDialog(ST_CAST_REFUSED)->contentText(), QStringLiteral("Request refused"));
        modtest::click(w.requestDialog(ST_CAST_REFUSED), "pushButton_ok");
        // The service gave up: the time-out notice at once.
        QTest::mouseClick(w.form()->btn_mirror, Qt::LeftButton);
        deal(w, 4, -1);
        // One second is far below the time limit of more than ten, so the notice must come from
        // the -1 answer and not from the request's own timer.
        QTRY_VERIFY_WITH_TIMEOUT(w.timeoutDialog()->isVisible(), 1000);
        QVERIFY(!w.waitingNotice()->isVisible());
        modtest::click(w.timeoutDialog(), "pushButton_ok");
        // Casting forbidden: the centred notice only.
        invoke(w, "receiveCastModeSlot", -1);
        // Created only now, so the requests sent above are not in it and an empty spy means this
        // click sent nothing.
        QSignalSpy plain(&w, qOverload<int, bool>(&Halvu_MainWindow::signalSendMessage));
        QTest::mouseClick(w.form()->btn_mirror, Qt::LeftButton);
        QVERIFY(plain.isEmpty());
        QWidgetMainControl* notice = w.notice();
        QVERIFY(notice->isVisible());
        QCOMPARE(notice->noticeText(), QStringLiteral("This feature is disabled on the receiving end!"));
        // Centres are rounded to whole pixels, so each axis may be off by one: 1 + 1 = 2.
        QVERIFY((notice->geometry().center() - w.geometry().center()).manhattanLength() <= 2);
        modtest::click(notice, "pushButton_ok");
        // Downloads on an older receiver: not supported.
        invoke(w, "receiveServerVersionCodeSlot", 1);
        QTest::mouseClick(w.form()->btn_downloads, Qt::LeftButton);
        // Compares only the first 35 characters, so the rest of the sentence can change without
        // breaking the test.
        QCOMPARE(notice->noticeText().left(35), QStringLiteral("The connected receiver does not sup"));
        modtest::click(notice, "pushButton_ok");
        // Full screen: asked every time, the state decides which request.
        plain.clear();
        deal(w, 7, 0);  // castStatus: casting, the button comes on
        deal(w, 7, 1);  // shown exclusively
        // Cast mode is still -1 and the version still 1 from the steps above. Neither keeps the
        // full-screen button from sending its requests.
        QVERIFY(w.form()->btn_exclusive->isEnabled());
        QTest::mouseClick(w.form()->btn_exclusive, Qt::LeftButton);
        deal(w, 7, 0);
        QTest::mouseClick(w.form()->btn_exclusive, Qt::LeftButton);
        // The first click came in state 1 and sends 6, to leave full screen. The second came in
        // state 0 and sends 5, to ask for it.
        QCOMPARE(plain.count(), 2);
        QCOMPARE(plain.at(0), (QList<QVariant>{6, true}));
        QCOMPARE(plain.at(1), (QList<QVariant>{5, true}));
        QVERIFY(w.fullScreenWaitingNotice()->isVisible());
        modtest::click(w.fullScreenWaitingNotice(), "pushButton_ok");
        QCOMPARE(last(plain), (QList<QVariant>{4, true}));
        QCOMPARE(plain.count(), 3);
    }

    void rowButtonsSendTheirCommands()
    {
        Halvu_MainWindow w;
        connectWindow(w);
        deal(w, 0, true);
        QTest::mouseClick(w.form()->btn_controlPanel, Qt::LeftButton);
        invoke(w, "receiveServerVersionCodeSlot", 2);
        clientList(w, clientListText({
            entry("Idle", "198.18.0.21", 0),
            entry("Casting", "198.18.0.22", 0, "\"screening\":true,\"castMode\":2,\"controlMode\":1,\"annotationMode\":2,\"fullScreen\":1"),
            entry("Asking", "198.18.0.23", 1, "\"requestCasting\":true,\"castType\":10"),
        }));
        ClientListView* list = w.form()->listWidget_clientList;
        QSignalSpy withIp(&w, qOverload<int, QString, bool>(&Halvu_MainWindow::signalSendMessage));
        // One click and the single message it must cause. A null confirm means the message goes
        // out at once, otherwise "host" or "full" names the dialog that has to be accepted first.
        struct Case {
            int row;
            const char* button;
            const char* confirm;  // the question's OK, when the button asks first
            QList<QVariant> sent;
        };
        const QString idle = QStringLiteral("198.18.0.21"), casting = QStringLiteral("198.18.0.22"),
                      asking = QStringLiteral("198.18.0.23");
        // The flag is the wanted new state, so it depends on the row: control sends 16 with true
        // for the idle client and with false for the one already controlled. The cast button
        // changes its command as well, 10 to start and 20 to stop.
        const QList<Case> cases = {
            {0, "pushButton_cast", nullptr, {10, idle, true}},
            {0, "pushButton_off", nullptr, {11, idle, true}},
            {0, "pushButton_control", nullptr, {16, idle, true}},
            {0, "pushButton_annotate", nullptr, {17, idle, true}},
            {0, "pushButton_authorize", "host", {8, idle, true}},
            {1, "pushButton_cast", nullptr, {20, casting, true}},
            {1, "pushButton_control", nullptr, {16, casting, false}},
            {1, "pushButton_annotate", nullptr, {17, casting, false}},
            {1, "pushButton_exclusive", "full", {9, casting, false}},
            {2, "pushButton_allow", nullptr, {12, asking, true}},
            {2, "pushButton_refuse", nullptr, {12, asking, false}},
        };
        for (const Case& c : cases) {
            withIp.clear();
            // Looked up anew for each case, so no row pointer is kept across a click.
            ClientItem* row = list->clientRow(c.row);
            modtest::click(row, c.button);
            if (c.confirm) {
                DialogMainControl* d = QByteArray(c.confirm) == "host" ? row->hostConfirmation() : row->fullScreenConfirmation();
                QVERIFY(d->isVisible());
                // Nothing may go out before the question is accepted.
                QVERIFY(withIp.isEmpty());
                modtest::click(d, "pushButton_ok");
            }
            // Passes the button's name as the message, since the line alone would not tell which
            // case failed.
            QVERIFY2(withIp.count() == 1, c.button);
            QCOMPARE(withIp.at(0), c.sent);
        }
        // A casting client cannot be stopped on a receiver without version.
        invoke(w, "receiveServerVersionCodeSlot", 0);
        withIp.clear();
        // The same click sent command 20 in the loop, when the version was 2.
        modtest::click(list->clientRow(1), "pushButton_cast");
        QVERIFY(withIp.isEmpty());
        // The all-clients buttons.
        QTest::mouseClick(w.form()->btn_touchDis_all, Qt::LeftButton);
        QTest::mouseClick(w.form()->btn_annoEnable_all, Qt::LeftButton);
        // The positions 0 and 1 hold because the spy was cleared above and the click on the
        // casting row sent nothing.
        QCOMPARE(withIp.at(0), (QList<QVariant>{18, QString(), false}));
        QCOMPARE(withIp.at(1), (QList<QVariant>{19, QString(), true}));
    }

    void showServerScreenAsksOnItsOwnThread()
    {
        Halvu_MainWindow w;
        connectWindow(w);
        // Must come after connectWindow(), which counts on nobody listening on port 8121 during
        // its password query.
        QTcpServer receiver;
        QVERIFY2(receiver.listen(QHostAddress(QStringLiteral("127.0.0.1")), 8121), qPrintable(receiver.errorString()));
        w.startShowServerUIThread(false);
        // With false no connection may be made, so the test waits 300 ms for one that must not
        // come.
        QVERIFY(!receiver.waitForNewConnection(300));
        w.startShowServerUIThread(true);
        QTRY_VERIFY_WITH_TIMEOUT(receiver.hasPendingConnections(), 5000);
        QTcpSocket* s = receiver.nextPendingConnection();
        QByteArray got;
        // The request may arrive in pieces. The condition is evaluated again on every try and adds
        // what has come in since, until the closing blank line is there.
        QTRY_VERIFY_WITH_TIMEOUT((got += s->readAll()).endsWith("\r\n\r\n"), 5000);
        QCOMPARE(got, QByteArray("GETFPASSWORDCONFIG\r\ntrelvo\r\n\r\n"));
    }

    void badClientListsKeepTheWindowUsable()
    {
        Halvu_MainWindow w;
        connectWindow(w);
        deal(w, 0, true);
        QTest::mouseClick(w.form()->btn_controlPanel, Qt::LeftButton);
        ClientListView* list = w.form()->listWidget_clientList;
        QStringList many;
        // The index is split so that addresses stay unique and their last number below 250: client
        // 499 gets 198.18.1.249. The device type runs through 0, 1 and 2.
        for (int i = 0; i < 500; ++i)
            many << entry(QStringLiteral("Pad %1").arg(i), QStringLiteral("198.18.%1.%2").arg(i / 250).arg(i % 250), i % 3);
        // Three lines in one delivery: broken JSON, a clientList that is a string of 1048576
        // characters instead of an array, and a real list. The first two must not keep the third
        // from being used.
        const QString text = QStringLiteral("{\"clientList\": [ not json\n") +
                             QStringLiteral("{\"clientList\":\"") + QString(1 << 20, QLatin1Char('y')) + QStringLiteral("\"}\n") +
                             clientListText(many + QStringList{
                                 entry("Null", "198.18.9.1", 0, "\"fullScreen\":null,\"unknownKey\":[1,2],\"castType\":null"),
                                 QStringLiteral("{\"ClientModel\":\"<b>Bold</b>\\u0007\\n\",\"ClientIp\":\"198.18.9.2\"}"),
                                 QStringLiteral("17")});
        QElapsedTimer took;
        took.start();
        clientList(w, text);
        // Runs the events the update has queued, so their cost counts towards the time limit too.
        QCoreApplication::processEvents();
        qInfo("a 500-client update with bad lines took %lld ms", took.elapsed());
        QVERIFY(took.elapsed() < 3000);
        // The array has 500 + 3 = 503 entries. The bare 17 is not an object and gets no row, while
        // the client with null values and the one without device_os do.
        QCOMPARE(list->count(), 502);
        QCOMPARE(w.form()->label_connectStatus->text(), QStringLiteral("502 devices connected"));
        auto* name = modtest::child<QLabel>(list->clientRow(501), "label_clientName");
        QCOMPARE(name->textFormat(), Qt::PlainText);
        // Row 501 is the last, after 500 pads and "Null". The bell character and line break are
        // gone from its name, while the tags stay and, as plain text, are shown literally.
        QCOMPARE(name->text(), QStringLiteral("<b>Bold</b>"));
        // Still usable: back to the connected page and out again.
        QTest::mouseClick(w.form()->pushButton_panelReturn, Qt::LeftButton);
        QCOMPARE(w.currentPage(), int(PAGE_CONNECTED));
        // The service drops the link: the window disconnects.
        deal(w, 5, true);
        // Command 5 leads to the device list and not just back to the connected page.
        QCOMPARE(w.currentPage(), int(PAGE_DEVICE_LIST));
    }
};

// Supplies main() with the application object the widgets need. The .moc file is included below
// because the Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(TestWindowModerator)
#include "tst_window_moderator.moc"
