// The moderator feature end to end: the window against the fake receiver's
// moderator service on a namespaced network. Each host-panel button sends
// exactly its document (as the receiver logs it), a client's cast request
// is answered with ACCEPT and REFUSE, this sender's request is withdrawn
// with CANCEL, and a cast the host allows starts and is decoded.
#include "app/settings.h"
#include "app/startup.h"
#include "link/fake_receiver_process.h"
#include "ui/main/devitem.h"
#include "ui/main/notice_bar.h"
#include "ui/main/ui_devitem.h"
#include "ui/windows/clientitem.h"
#include "ui/windows/clientlistview.h"
#include "ui/windows/dialogmaincontrol.h"

#include "moderator/moderator_test_support.h"
#include "window/window_test_support.h"
#include "window/end_to_end_setup.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTranslator>
#include <QtTest>

#include <ctime>

namespace {

// CPU time the calling thread has used, in milliseconds.
qint64 threadCpuMs()
{
    timespec ts {};
    // This clock advances while the calling thread runs and stands still while it sleeps or waits
    // for a CPU. The result therefore means something for the GUI thread only when called from it.
    // 2 s and 345678901 ns give 2345.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}
// Documents the receiver got from the window, heartbeats left out.
QList<QJsonObject> commands(const FakeReceiverProcess& peer)
{
    // Parses the receiver's whole log again on each call, so the result grows from the start of
    // the process. Tests note its size before an action and look at what lies beyond it. The third
    // field of a line holds the document in hex.
    QList<QJsonObject> out;
    for (const auto& line : peer.linesStartingWith(QStringLiteral("moderator-doc "))) {
        const QByteArray bytes = QByteArray::fromHex(line.text.section(QLatin1Char(' '), 2, 2).toLatin1());
        const QJsonObject o = QJsonDocument::fromJson(bytes).object();
        // Heartbeats come on their own clock and would upset the exact counts the tests make.
        if (!o.contains(QStringLiteral("hostHeartBeat")))
            out << o;
    }
    return out;
}

QJsonObject doc(const char* json)
{
    // Comparing parsed objects makes key order and spacing irrelevant. A malformed literal would
    // give an empty object.
    return QJsonDocument::fromJson(json).object();
}

QString toString(const QList<QJsonObject>& docs)
{
    QStringList s;
    for (const QJsonObject& o : docs)
        s << QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
    return s.join(QStringLiteral(" | "));
}

// Waits until the receiver has logged `count` commands after `from`.
bool waitForCommands(const FakeReceiverProcess& peer, int count)
{
    // `count` is the total since the receiver started, not a number of new commands, so callers
    // pass their earlier count plus what they expect. Waiting with qWait keeps the window's event
    // loop running, without which it could not send.
    QElapsedTimer t;
    t.start();
    while (commands(peer).size() < count && t.elapsed() < 5000)
        QTest::qWait(20);
    return commands(peer).size() >= count;
}

// The order matters: rows 0, 1 and 2 of the host's list are the idle, the casting and the asking
// client, and the button cases below address them by that number.
const char* const kClients =
    "{\"clientList\":["
    "{\"ClientModel\":\"Idle Pad\",\"ClientIp\":\"198.18.0.21\",\"device_os\":1},"
    "{\"ClientModel\":\"Casting PC\",\"ClientIp\":\"198.18.0.22\",\"device_os\":0,\"screening\":true,"
    "\"castMode\":3,\"controlMode\":2,\"annotationMode\":1},"
    "{\"ClientModel\":\"Asking Phone\",\"ClientIp\":\"198.18.0.23\",\"device_os\":2,\"requestCasting\":true,"
    "\"castType\":7}]}";
}  // namespace

// Each test starts its own receiver process and window, so no state of a link carries over. What
// they share is the network namespace and the English translator, both set up once in
// initTestCase.
class TestModeratorE2E : public QObject {
    Q_OBJECT
    QTranslator english;
    // The network namespace the receiver processes are started in; empty means that the set-up
    // failed.
    QString peerNs;

    // The window connected to a receiver with the moderator service, whose
    // link has said hello.
    void connectTo(Halvu_MainWindow& w, FakeReceiverProcess& peer)
    {
        QVERIFY2(peer.start({"--name", "Room 9", "--features", "10000"}, peerNs), qPrintable(peer.failure()));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Exactly one device must have been found, so that row 0 below is surely this receiver.
        QTRY_COMPARE_WITH_TIMEOUT(w.form()->listWidget_deviceList->count(), 1, 6000);
        QTest::mouseClick(w.form()->listWidget_deviceList->rowWidget(0)->form()->btn_connect, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(w.currentPage(), int(PAGE_CONNECTED), 10000);
        // The hello is waited for here so that it is already part of the count a test takes before
        // its first action.
        QVERIFY(waitForCommands(peer, 1));
        QVERIFY(commands(peer).first().contains(QStringLiteral("clientName")));  // the hello
    }

    void send(FakeReceiverProcess& peer, const QByteArray& json)
    {
        // What is appended is a backslash and the letter n, not a real line break. A test that
        // passes "moderator send" to the receiver directly has to write the same ending itself.
        peer.command("moderator send " + json + "\\n");
    }

    // Connected, and made host by the receiver: the control panel opens.
    void connectAsHost(Halvu_MainWindow& w, FakeReceiverProcess& peer)
    {
        connectTo(w, peer);
        // A failing QVERIFY inside a helper returns from that helper alone, so the caller has to
        // ask whether to go on. The same check follows the calls of this method.
        if (QTest::currentTestFailed())
            return;
        send(peer, "{\"versionCode\":2}");
        send(peer, "{\"becomeHost\":true}");
        // The button becoming enabled is the sign that the window has handled becomeHost.
        QTRY_VERIFY_WITH_TIMEOUT(w.form()->btn_controlPanel->isEnabled(), 5000);
    }

private slots:
    void initTestCase()
    {
        peerNs = windowtest::startEndToEnd(english);
        QVERIFY(!peerNs.isEmpty());
    }

    void hostPanelButtonsSendTheirDocuments()
    {
        FakeReceiverProcess peer;
        Halvu_MainWindow w;
        connectAsHost(w, peer);
        if (QTest::currentTestFailed())
            return;
        int seen = commands(peer).size();
        QTest::mouseClick(w.form()->btn_controlPanel, Qt::LeftButton);
        QVERIFY(waitForCommands(peer, seen + 1));
        QCOMPARE(commands(peer).last(), doc("{\"getClientList\":\"getClientList\"}"));
        // Opening the panel only asks for the list; the test plays the receiver's answer, and the
        // rows come from that.
        send(peer, kClients);
        ClientListView* list = w.form()->listWidget_clientList;
        QTRY_COMPARE_WITH_TIMEOUT(list->count(), 3, 5000);
        QCOMPARE(w.form()->label_connectStatus->text(), QStringLiteral("3 devices connected"));
        modtest::screenshot(&w, QStringLiteral("e2e-host-panel"));

        // `confirm` is null where the click itself sends the document, and otherwise picks the
        // dialog that has to be accepted first: "host" or "full".
        struct Case {
            int row;
            const char* button;
            const char* confirm;
            const char* expected;
        };
        // The same button sends the opposite on another row: pushButton_control gives allowCtrl
        // true for the idle client and false for the one that has control. The case after
        // pushButton_off still uses row 0 for the same client, so that click must not remove the
        // row by itself.
        const Case cases[] = {
            {0, "pushButton_cast", nullptr, "{\"assignClientCast\":true,\"clientIP\":\"198.18.0.21\"}"},
            {0, "pushButton_control", nullptr, "{\"allowCtrl\":true,\"clientIP\":\"198.18.0.21\"}"},
            {0, "pushButton_annotate", nullptr, "{\"allowAnno\":true,\"clientIP\":\"198.18.0.21\"}"},
            {0, "pushButton_off", nullptr, "{\"disconnectWithServer\":true,\"clientIP\":\"198.18.0.21\"}"},
            {0, "pushButton_authorize", "host", "{\"assignHost\":true,\"clientIP\":\"198.18.0.21\"}"},
            {1, "pushButton_cast", nullptr, "{\"kickCasting\":true,\"clientIP\":\"198.18.0.22\"}"},
            {1, "pushButton_control", nullptr, "{\"allowCtrl\":false,\"clientIP\":\"198.18.0.22\"}"},
            {1, "pushButton_annotate", nullptr, "{\"allowAnno\":false,\"clientIP\":\"198.18.0.22\"}"},
            {1, "pushButton_exclusive", "full", "{\"assignFullScreen\":true,\"clientIP\":\"198.18.0.22\"}"},
            {2, "pushButton_allow", nullptr, "{\"allowClientCast\":true,\"clientIP\":\"198.18.0.23\"}"},
            {2, "pushButton_refuse", nullptr, "{\"allowClientCast\":false,\"clientIP\":\"198.18.0.23\"}"},
        };
        for (const Case& c : cases) {
            seen = commands(peer).size();
            ClientItem* row = list->clientRow(c.row);
            modtest::click(row, c.button);
            if (c.confirm) {
                DialogMainControl* d =
                    QByteArray(c.confirm) == "host" ? row->hostConfirmation() : row->fullScreenConfirmation();
                // Checked without waiting: the dialog has to be open by the time the click
                // returns.
                QVERIFY(d->isVisible());
                modtest::click(d, "pushButton_ok");
            }
            QVERIFY2(waitForCommands(peer, seen + 1), c.button);
            QTest::qWait(150);  // nothing more follows
            // waitForCommands is content with more than it asked for, so the exact size is what
            // catches a document sent twice or an extra one.
            const QList<QJsonObject> after = commands(peer).mid(seen);
            QVERIFY2(after.size() == 1, qPrintable(toString(after)));
            QCOMPARE(after.first(), doc(c.expected));
        }
        // The all-clients buttons.
        seen = commands(peer).size();
        QTest::mouseClick(w.form()->btn_touchDis_all, Qt::LeftButton);
        QTest::mouseClick(w.form()->btn_annoEnable_all, Qt::LeftButton);
        QVERIFY(waitForCommands(peer, seen + 2));
        // The two clicks follow each other without a wait, so this also checks that their
        // documents arrive in the order of the clicks.
        QCOMPARE(commands(peer).mid(seen),
                 (QList<QJsonObject>{doc("{\"allowAllCtrl\":false}"), doc("{\"allowAllAnno\":true}")}));
    }

    void aClientsCastRequestIsAcceptedAndRefused()
    {
        FakeReceiverProcess peer;
        Halvu_MainWindow w;
        connectTo(w, peer);
        // One dialog object serves both rounds, so the second also shows that it can open again
        // after it was answered.
        DialogMainControl* question = w.requestDialog(ST_REQUEST_CAST);
        for (const char* answer : {"pushButton_ok", "pushButton_cancel"}) {
            send(peer, "{\"requestCastClient\":\"Tab\",\"clientIP\":\"198.18.0.4\",\"castType\":7}");
            QTRY_VERIFY_WITH_TIMEOUT(question->isVisible(), 5000);
            QCOMPARE(question->contentText(), QStringLiteral("Tab is asking to share the screen."));
            const int seen = commands(peer).size();
            modtest::click(question, answer);
            QVERIFY(waitForCommands(peer, seen + 1));
            QTest::qWait(150);
            const bool allow = QByteArray(answer) == "pushButton_ok";
            // The address of the request has to come back in the answer, since it tells the
            // receiver which client is meant.
            const QJsonObject expected{{"allowClientCast", allow}, {"clientIP", "198.18.0.4"}};
            QCOMPARE(commands(peer).mid(seen), QList<QJsonObject>{expected});
        }
    }

    void ownRequestIsWithdrawnThenAllowedAndCasts()
    {
        FakeReceiverProcess peer;
        Halvu_MainWindow w;
        connectTo(w, peer);
        send(peer, "{\"versionCode\":2}");
        send(peer, "{\"castMode\":0}");
        // The window gives no sign here that it has taken in the two documents, so a fixed wait
        // stands in for one. After them a click on btn_mirror has to ask the host instead of
        // starting a cast.
        QTest::qWait(300);
        // Asked, then withdrawn with the waiting notice's CANCEL.
        int seen = commands(peer).size();
        QTest::mouseClick(w.form()->btn_mirror, Qt::LeftButton);
        QVERIFY(w.waitingNotice()->isVisible());
        QVERIFY(waitForCommands(peer, seen + 1));
        QCOMPARE(commands(peer).last(), doc("{\"requestCast\":7}"));
        // Despite its name pushButton_ok withdraws the request here, whereas in the dialog for a
        // client's request it accepts.
        modtest::click(w.waitingNotice(), "pushButton_ok");
        // Counted from the same starting point as the request, hence 2: requestCast and then
        // cancelCast.
        QVERIFY(waitForCommands(peer, seen + 2));
        QCOMPARE(commands(peer).last(), doc("{\"cancelCast\":true}"));
        QVERIFY(!w.session());

        // Asked again; the host allows: the cast starts and is decoded.
        QTest::qWait(1100);
        seen = commands(peer).size();
        QTest::mouseClick(w.form()->btn_mirror, Qt::LeftButton);
        QVERIFY(waitForCommands(peer, seen + 1));
        QCOMPARE(commands(peer).last(), doc("{\"requestCast\":7}"));
        send(peer, "{\"allowCast\":1}");
        // The session has to appear from the host's permission alone, with no second click.
        QTRY_VERIFY_WITH_TIMEOUT(w.session() != nullptr, 5000);
        QVERIFY(!w.waitingNotice()->isVisible());
        QVERIFY(peer.waitFor(QStringLiteral("session SETUP video"), 8000) >= 0);
        bool decoded = false;
        QElapsedTimer t;
        t.start();
        // The sixth field of a "video" line is read as a number, and one line with more than 0 is
        // enough. A missing or unreadable field converts to 0 and so counts as nothing decoded.
        while (!decoded && t.elapsed() < 15000) {
            for (const auto& line : peer.linesStartingWith(QStringLiteral("video ")))
                decoded = decoded || line.text.section(QLatin1Char(' '), 5, 5).toInt() > 0;
            QTest::qWait(100);
        }
        QVERIFY2(decoded, "the receiver decoded no frame");
        // Brings the window back to its normal state, in case it is minimised, so that the stop
        // button can be clicked.
        w.showNormal();
        QTest::mouseClick(w.form()->pushButton_mirrorStop, Qt::LeftButton);
        QVERIFY(peer.waitFor(QStringLiteral("session TEARDOWN"), 5000) >= 0);
    }

    // The receiver's moderator service goes away, or says this sender is
    // disconnected: the window returns to the list and says why, in the
    // user's language. A disconnect of our own says nothing.
    void serviceGoingAwaySaysWhy_data()
    {
        // `how` is the command given to the receiver, and empty for a click on the window's own
        // disconnect button. `key` names the expected notice, and empty means that none may
        // appear.
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("key");
        // One cause runs through the eight languages; the rows after these vary the cause instead.
        for (const char* lang : {"en", "de", "es", "fr", "ro", "ru", "tw", "zh"})
            QTest::newRow(qPrintable(QStringLiteral("port closed, %1").arg(QLatin1String(lang))))
                << lang << "moderator shut" << "notice_session_closed";
        QTest::newRow("connection closed") << "en" << "moderator close" << "notice_session_closed";
        QTest::newRow("heartbeats unanswered") << "en" << "moderator heartbeat ignore" << "notice_session_silent";
        QTest::newRow("disconnected by the host")
            << "fr" << "moderator send {\"disconnectWithServer\":true}\\n" << "notice_session_dismissed";
        QTest::newRow("own disconnect") << "en" << QString() << QString();
    }
    void serviceGoingAwaySaysWhy()
    {
        QFETCH(QString, lang);
        QFETCH(QString, how);
        QFETCH(QString, key);
        QTranslator translator;
        QVERIFY(translator.load(QStringLiteral(":/res/res/%1.qm").arg(lang)));
        // Qt asks the translator installed last first, so this one wins over the English one. It
        // has to be in place before the window is built below.
        qApp->installTranslator(&translator);
        QString expected;
        if (!key.isEmpty()) {
            // The expected text comes from the source table rather than the loaded .qm, so a
            // translation that is absent or out of date in the .qm shows up as a difference.
            QFile table(qEnvironmentVariable("LUMIVEX_SOURCE_DIR") + QStringLiteral("/resources/i18n/notices.tsv"));
            QVERIFY(table.open(QIODevice::ReadOnly));
            const QStringList lines = QString::fromUtf8(table.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            // The header line gives the column: if "de" is its fourth field, the index is 3 and
            // the fourth field of the notice's row is taken.
            const int column = lines.first().split(QLatin1Char('\t')).indexOf(lang);
            for (const QString& l : lines)
                if (l.startsWith(QStringLiteral("NoticeBar\t") + key + QLatin1Char('\t')))
                    expected = l.split(QLatin1Char('\t')).value(column);
            // An unknown language, a missing row or an empty cell leaves the text empty and ends
            // the test here, before it could be compared with an empty notice.
            QVERIFY(!expected.isEmpty());
        }
        FakeReceiverProcess peer;
        Halvu_MainWindow w;
        connectTo(w, peer);
        // A first heartbeat shows that the link is up and running before it gets broken.
        QVERIFY(peer.waitFor(QStringLiteral("moderator-beat "), 3000) >= 0);
        QVERIFY(!w.notices()->isVisible());
        if (how.isEmpty())
            QTest::mouseClick(w.form()->btn_disconnect, Qt::LeftButton);
        else
            peer.command(how.toUtf8());
        QTRY_COMPARE_WITH_TIMEOUT(w.currentPage(), int(PAGE_DEVICE_LIST), 10000);
        if (key.isEmpty()) {
            // Gives a notice that should not come the time to appear.
            QTest::qWait(300);
            QVERIFY(!w.notices()->isVisible());
        } else {
            QVERIFY(w.notices()->isVisible());
            QCOMPARE(w.notices()->text(), expected);
            // Runs of characters unfit for a file name become one hyphen: "port closed, de" turns
            // into "port-closed-de".
            modtest::screenshot(&w, QStringLiteral("e2e-session-ended-") + QString(QTest::currentDataTag()).replace(
                                                                            QRegularExpression(QStringLiteral("\\W+")), QStringLiteral("-")));
        }
        qApp->removeTranslator(&translator);
    }

    // The host's list of 500 clients, scrolled to its end with the mouse
    // wheel (real X wheel clicks, 60 a batch): the GUI thread never stalls
    // for more than 50 ms (a 5 ms timer checks), the heartbeats the receiver
    // gets stay a second apart, and the scroll bar's handle can be seen.
    void fiveHundredClientsScrollWithoutStalling()
    {
        FakeReceiverProcess peer;
        Halvu_MainWindow w;
        connectAsHost(w, peer);
        if (QTest::currentTestFailed())
            return;
        QTest::mouseClick(w.form()->btn_controlPanel, Qt::LeftButton);
        QByteArray list = "{\"clientList\":[";
        for (int i = 0; i < 500; ++i)
            list += QStringLiteral("%1{\"ClientModel\":\"Pad %2\",\"ClientIp\":\"198.18.%3.%4\",\"device_os\":%5%6}")
                        .arg(i ? QStringLiteral(",") : QString())
                        .arg(i)
                        .arg(i / 250)
                        .arg(i % 250)
                        .arg(i % 3)
                        .arg(i % 7 == 3 ? QStringLiteral(",\"requestCasting\":true,\"castType\":7") : QString())
                        .toUtf8();
        list += "]}";
        send(peer, list);
        ClientListView* clients = w.form()->listWidget_clientList;
        QTRY_COMPARE_WITH_TIMEOUT(clients->count(), 500, 8000);
        QTest::qWait(300);

        // The handle stands out from its groove.
        QScrollBar* bar = clients->verticalScrollBar();
        QVERIFY(bar->isVisible());
        QStyleOptionSlider opt;
        // QScrollBar's own initStyleOption is protected, so the option is filled in by hand; the
        // style needs the range, page step and value to work out where the handle lies.
        opt.initFrom(bar);
        opt.subControls = QStyle::SC_All;
        opt.orientation = Qt::Vertical;
        opt.minimum = bar->minimum();
        opt.maximum = bar->maximum();
        opt.sliderPosition = opt.sliderValue = bar->value();
        opt.singleStep = bar->singleStep();
        opt.pageStep = bar->pageStep();
        opt.upsideDown = false;
        const QRect handle = bar->style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, bar);
        QVERIFY2(handle.height() >= 20 && handle.width() >= 6,
                 qPrintable(QStringLiteral("handle %1x%2").arg(handle.width()).arg(handle.height())));
        const QImage shot = bar->grab().toImage();
        const QColor inHandle = shot.pixelColor(handle.center());
        // The list is still at its top, so the groove lies below the handle. The sample is taken
        // 30 pixels under it, but at least 3 from the bar's end.
        const QColor inGroove = shot.pixelColor(handle.center().x(), qMin(shot.height() - 3, handle.bottom() + 30));
        // The sum over three channels runs from 0 to 765. A grey of 200 on one of 230 gives 3 x 30
        // = 90 and just passes.
        const int contrast = qAbs(inHandle.red() - inGroove.red()) + qAbs(inHandle.green() - inGroove.green()) +
                             qAbs(inHandle.blue() - inGroove.blue());
        QVERIFY2(contrast >= 90, qPrintable(QStringLiteral("handle %1 on groove %2")
                                                .arg(inHandle.name(), inGroove.name())));

        // A probe of the GUI thread: the longest time between its ticks, and
        // the most CPU time the thread itself spent between two ticks. Only
        // the latter is our work holding it; on a machine busy with other
        // tests the thread also waits for a CPU.
        qint64 longest = 0;
        qint64 longestWork = 0;
        QElapsedTimer sinceTick;
        qint64 cpuAtTick = threadCpuMs();
        QTimer probe;
        probe.setTimerType(Qt::PreciseTimer);
        // The timer fires in the GUI thread, which is the thread threadCpuMs has to measure. A
        // tick that comes after 80 ms in which the thread used 12 ms of CPU records 80 as a stall
        // and 12 as work.
        connect(&probe, &QTimer::timeout, [&] {
            longest = qMax(longest, sinceTick.restart());
            const qint64 cpu = threadCpuMs();
            longestWork = qMax(longestWork, cpu - cpuAtTick);
            cpuAtTick = cpu;
        });
        const QPoint over = clients->viewport()->mapToGlobal(clients->viewport()->rect().center());
        // X delivers wheel clicks to the window under the pointer, so it must rest on the list
        // first.
        QVERIFY(QProcess::execute(QStringLiteral("xdotool"),
                                  {"mousemove", QString::number(over.x()), QString::number(over.y())}) == 0);
        const int beatsBefore = peer.linesStartingWith(QStringLiteral("moderator-beat ")).size();
        // Both readings are taken afresh here, so that the time spent on the set-up above doesn't
        // count as a stall.
        sinceTick.start();
        cpuAtTick = threadCpuMs();
        probe.start(5);
        int batches = 0;
        // Ends at the bottom of the list or after four batches, 240 wheel steps; the check of the
        // bar's value afterwards tells which it was.
        while (bar->value() < bar->maximum() && batches < 4) {
            QProcess wheel;
            // Button 5 is the wheel turned down in X. 60 clicks 25 ms apart take about 1.5 s.
            wheel.start(QStringLiteral("xdotool"), {"click", "--repeat", "60", "--delay", "25", "5"});
            QVERIFY(wheel.waitForStarted(3000));
            QElapsedTimer t;
            t.start();
            // Waiting with qWait keeps events flowing, so the list scrolls and the probe ticks. A
            // blocking wait for the process would itself be the stall this test looks for.
            while (wheel.state() != QProcess::NotRunning && t.elapsed() < 10000)
                QTest::qWait(10);
            QVERIFY(wheel.exitCode() == 0);
            QTest::qWait(100);
            ++batches;
        }
        QTest::qWait(2500);  // more heartbeats after the last step
        probe.stop();
        qInfo("%d batches of 60 wheel steps; longest GUI stall %lld ms, of which %lld ms working", batches, longest,
              longestWork);
        modtest::screenshot(&w, QStringLiteral("e2e-host-panel-500-scrolled"));
        QCOMPARE(bar->value(), bar->maximum());
        QVERIFY2(longestWork <= 50, qPrintable(QStringLiteral("the GUI thread worked %1 ms without a break (stalled %2 ms)")
                                                   .arg(longestWork).arg(longest)));
        // Waiting on anything for long shows here, even on a busy machine.
        QVERIFY2(longest <= 500, qPrintable(QStringLiteral("the GUI thread stalled %1 ms").arg(longest)));
        // The last row works.
        ClientItem* last = clients->clientRow(499);
        QVERIFY(last->isVisible());
        QCOMPARE(modtest::child<QLabel>(last, "label_clientName")->text(), QStringLiteral("Pad 499"));

        // Beats from before the scrolling are left out; at least four remaining ones give three
        // gaps or more to judge.
        const auto beats = peer.linesStartingWith(QStringLiteral("moderator-beat ")).mid(beatsBefore);
        QVERIFY2(beats.size() >= 4, qPrintable(QString::number(beats.size())));
        QStringList gaps;
        bool even = true;
        for (int i = 1; i < beats.size(); ++i) {
            const qint64 gap = beats.at(i).text.section(QLatin1Char(' '), 2).toLongLong() -
                               beats.at(i - 1).text.section(QLatin1Char(' '), 2).toLongLong();
            gaps << QString::number(gap);
            // A gap may be 150 ms off a second either way: 1100 passes, 1200 does not. The loop
            // goes on after a bad gap so that the message can list the whole series.
            even = even && gap >= 850 && gap <= 1150;
        }
        QVERIFY2(even, qPrintable(QStringLiteral("heartbeat gaps: ") + gaps.join(QLatin1Char(' '))));
    }
};

QTEST_MAIN(TestModeratorE2E)
#include "tst_moderator_e2e.moc"
