// The PIN page and the moderator link from the main window, against the
// fake receiver on a namespaced network: a typed PIN finds the receiver
// (bytes checked at the receiver), a wrong one shows the error, with two
// networks the candidates go in address-list order, a receiver that wants
// its PIN gets it; a receiver with the moderator bit gets the hello and a
// heartbeat each second, and a silent or killed service ends the link.
#include "app/hardinfomanager.h"
#include "app/settings.h"
#include "app/startup.h"
#include "link/fake_receiver_process.h"
#include "link/messenger.h"
#include "link/pincode.h"
#include "ui/main/devitem.h"
#include "ui/main/lineedit.h"
#include "ui/main/ui_devitem.h"
#include "window_test_support.h"
#include "window/end_to_end_setup.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTranslator>
#include <QtTest>

using namespace windowtest;

namespace {
// An unset variable gives an empty string, so a missing network setting shows up as a failing
// command or comparison later on.
QString env(const char* name)
{
    return qEnvironmentVariable(name);
}

// Runs the ip tool and waits, without serving the event loop, for up to 5 seconds. True needs all
// three: finished in time, not crashed, exit code 0. A program that cannot be started also gives
// false.
bool ip(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("ip"), args);
    return p.waitForFinished(5000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The receiver prints its PIN on a line such as "pin 123456"; mid(4) drops the four characters
// "pin ". Without such a line the result is empty.
QString pinOf(const FakeReceiverProcess& peer)
{
    const auto lines = peer.linesStartingWith(QStringLiteral("pin "));
    return lines.isEmpty() ? QString() : lines.first().text.mid(4);
}

// One JSON document as the receiver got it, with the receiver's own time stamp in milliseconds, so
// that gaps can be measured without this process's delays.
struct ModDoc {
    qint64 ms;
    QByteArray bytes;
};

// Picks the documents that mention a key, in the order they arrived. The hex text is the third
// space-separated field of the line: 7b7d there decodes to the two bytes {}.
QList<ModDoc> moderatorDocs(const FakeReceiverProcess& peer, const char* key)
{
    QList<ModDoc> out;
    for (const auto& line : peer.linesStartingWith(QStringLiteral("moderator-doc "))) {
        const QByteArray bytes = QByteArray::fromHex(line.text.section(QLatin1Char(' '), 2, 2).toLatin1());
        // The quotes are part of the search, so a longer name that merely contains the key does
        // not match. It is a plain byte search, which leaves the exact bytes for the callers to
        // compare.
        if (bytes.contains(QByteArray("\"") + key + "\""))
            out << ModDoc{line.ms, bytes};
    }
    return out;
}

QWidget* focused()
{
    return QApplication::focusWidget();
}

// Key presses through the X server (xdotool), one digit each, into the
// focused PIN edit; the focus moves on by itself.
void typePin(Halvu_MainWindow& w, const QString& pin)
{
    // xdotool types into whichever window has the X focus, so this window must be active and its
    // first edit focused before the first key is sent.
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QTRY_COMPARE(focused(), static_cast<QWidget*>(w.form()->lineEdit_01));
    for (const QChar c : pin) {
        // Remembered to tell when the digit has arrived: the focus leaves this edit. After the
        // sixth digit it may have nowhere to go, so the last edit, or one disabled by the check
        // that starts then, also ends the wait.
        QWidget* before = focused();
        QProcess xdo;
        xdo.start(QStringLiteral("xdotool"), {QStringLiteral("key"), QString(c)});
        // This waits for xdotool to exit, not for the key. The window sees the key only when the
        // retry below runs the event loop.
        QVERIFY(xdo.waitForFinished(5000) && xdo.exitCode() == 0);
        // Each digit lands before the next is typed.
        QTRY_VERIFY(focused() != before || before == w.form()->lineEdit_06 || !before->isEnabled());
    }
}

// Callers wait until the list has a row before asking for it.
devItem* firstRow(Halvu_MainWindow& w)
{
    return w.form()->listWidget_deviceList->rowWidget(0);
}

// The exact bytes one connection carries when the PIN is accepted: version, PIN check, version
// again, features, hello. Each request ends with an empty line, and the PIN goes out twice, for
// the check and for the features. The hello carries the device name, so that has to be Office-PC
// during the tests.
QByteArray pinExchange(const QString& pin)
{
    const QByteArray p = pin.toLatin1();
    return "reportVer\r\n1\r\n\r\nCHECKPASSWORD\r\n" + p + "\r\n\r\nreportVer\r\n1\r\n\r\ngetFeatures\r\n" + p +
           "\r\n\r\nsayHello\r\nOffice-PC\r\n2\r\n\r\n";
}
}  // namespace

// The slots share one network, prepared in initTestCase(), but each has its own window and, where
// it needs one, its own receiver process. A slot that changes links or addresses puts them back
// through a scope guard, which also runs when a check fails and returns early.
class TestWindowPinModerator : public QObject {
    Q_OBJECT
    QTranslator english;
    QString peerNs, peerIp, hostIp, peerIf;

private slots:
    void initTestCase()
    {
        peerIp = env("LUMIVEX_IP_PEER");
        hostIp = env("LUMIVEX_IP_HOST");
        // An empty name means that the set-up did not succeed; nothing below could reach a
        // receiver then.
        peerNs = windowtest::startEndToEnd(english);
        QVERIFY(!peerNs.isEmpty());
        // Local addresses count for the PIN only with a gateway.
        QVERIFY(ip({"route", "replace", "default", "via", peerIp, "dev", env("LUMIVEX_IF_HOST")}));
        // Exactly one local address, so a typed PIN leads to a single candidate in the slots that
        // do not add a network themselves.
        QCOMPARE(HardInfoManager().getLocalIpList(), QStringList{hostIp});
    }

    void typedPinConnects()
    {
        FakeReceiverProcess peer;
        // Only the command channel is started, and the features lack the moderator bit, so the
        // bytes compared below are those of a plain PIN connection.
        QVERIFY2(peer.start({"--address", peerIp, "--channels", "command", "--features", "0"}, peerNs),
                 qPrintable(peer.failure()));
        const QString pin = pinOf(peer);
        // The receiver's PIN and the one computed on this side from its address must agree, since
        // the window has to find the address from the PIN.
        QCOMPARE(pin, pincode::pinForAddress(peerIp));
        Halvu_MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTest::mouseClick(w.form()->pushButton_pinCode, Qt::LeftButton);
        QCOMPARE(w.currentPage(), int(PAGE_PIN));
        // Created before typing, so the first status recorded is the one the PIN check itself
        // sends.
        QSignalSpy statuses(&w, SIGNAL(SignalNotifyStatus(int)));
        typePin(w, pin);
        QTRY_COMPARE_WITH_TIMEOUT(w.currentPage(), int(PAGE_CONNECTED), 10000);
        // Connecting, connected, then the connected controls.
        QVERIFY(statuses.size() >= 3);
        QCOMPARE(statuses.at(0).first().toInt(), int(ST_CONNECTING));
        QCOMPARE(statuses.at(1).first().toInt(), int(ST_CONNECTED));
        QCOMPARE(w.connectedIp(), peerIp);
        // A receiver found by its PIN has no name: its address shows.
        QCOMPARE(w.form()->label_connect_device_2->text(), peerIp);
        QCOMPARE(w.connectedDevice().sn, QStringLiteral("0"));
        // The further connection opens some time after the page changes, so both are awaited
        // before the bytes are read.
        QTRY_VERIFY_WITH_TIMEOUT(commandConnections(peer).size() >= 2, 5000);
        QCOMPARE(commandConnections(peer).first(), pinExchange(pin));
        // Looked up anywhere in the list: only the first connection has a fixed place here.
        QVERIFY(commandConnections(peer).contains(QByteArray("reportVer\r\n1\r\n\r\nsayHello\r\nOffice-PC\r\n2\r\n\r\n")));
        screenshot(w, QStringLiteral("pin-1-connected"));
    }

    // A receiver reached by its PIN that the list also shows keeps the
    // list's name, not its address.
    void typedPinOfAListedReceiverShowsItsName()
    {
        FakeReceiverProcess peer;
        QVERIFY(peer.start({"--address", peerIp, "--channels", "command", "--features", "0"}, peerNs));
        Halvu_MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        desktop_device listed;
        listed.name = QStringLiteral("Room 5");
        listed.ip = peerIp;
        listed.sn = QStringLiteral("0");
        // The row is handed in directly because this receiver runs without discovery. Its address
        // equals the one the PIN leads to, and that is what the list's name can be found by.
        QVERIFY(QMetaObject::invokeMethod(&w, "notifyResults", Q_ARG(void*, new QList<desktop_device>{listed})));
        QTest::mouseClick(w.form()->pushButton_pinCode, Qt::LeftButton);
        typePin(w, pinOf(peer));
        QTRY_COMPARE_WITH_TIMEOUT(w.currentPage(), int(PAGE_CONNECTED), 10000);
        QCOMPARE(w.form()->label_connect_device_2->text(), QStringLiteral("Room 5"));
        QCOMPARE(w.connectedDevice().name, QStringLiteral("Room 5"));
    }

    void wrongPinShowsTheError()
    {
        FakeReceiverProcess peer;
        // The typed PIN names this receiver, which expects another.
        QVERIFY2(peer.start({"--address", peerIp, "--channels", "command", "--pin", "000000"}, peerNs),
                 qPrintable(peer.failure()));
        Halvu_MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTest::mouseClick(w.form()->pushButton_pinCode, Qt::LeftButton);
        QSignalSpy statuses(&w, SIGNAL(SignalNotifyStatus(int)));
        // Started before the typing, so the 4 seconds below also cover six runs of xdotool.
        QElapsedTimer t;
        t.start();
        typePin(w, pincode::pinForAddress(peerIp));
        QTRY_COMPARE_WITH_TIMEOUT(w.form()->label_connect_error->text(),
                                  QStringLiteral("Could not connect. Check the PIN and that the receiver is on the same network."), 10000);
        // The wait above allows 10 seconds, so an answer that is merely slow fails here with the
        // measured time instead of as a wrong text.
        QVERIFY2(t.elapsed() < 4000, qPrintable(QString::number(t.elapsed())));
        QCOMPARE(w.currentPage(), int(PAGE_PIN));
        // Exactly two: one start and one failure. A failure reported twice would make it three.
        QCOMPARE(statuses.size(), 2);
        QCOMPARE(statuses.at(0).first().toInt(), int(ST_CONNECTING));
        QCOMPARE(statuses.at(1).first().toInt(), int(ST_CONNECT_FAILED));
        QVERIFY(w.form()->widget_loading->isHidden());
        QVERIFY(w.form()->lineEdit_01->isEnabled());
        QVERIFY(w.form()->lineEdit_01->text().isEmpty());
        QVERIFY(w.connectedIp().isEmpty());
        QTRY_VERIFY(!commandConnections(peer).isEmpty());
        // A refused PIN ends the exchange: neither features nor a hello may follow on any
        // connection. The wait above ensures that there is at least one connection, as the loop
        // would otherwise check nothing.
        for (const QByteArray& c : commandConnections(peer)) {
            QVERIFY(!c.contains("getFeatures"));
            QVERIFY(!c.contains("sayHello"));
        }
        screenshot(w, QStringLiteral("pin-2-wrong"));
    }

    void candidatesInAddressListOrder()
    {
        // A second network between the same two namespaces, with other first
        // parts; a receiver on each, with the same last two parts.
        const QString tag = QString::number(QCoreApplication::applicationPid() % 100000);
        // Linux allows 15 characters for an interface name; three letters and at most five digits
        // stay below that. Process number 1234567 gives lvx34567 and lvy34567.
        const QString ifHost = QStringLiteral("lvx") + tag, ifPeer = QStringLiteral("lvy") + tag;
        const QStringList h = hostIp.split(QLatin1Char('.'));
        const QString second = QStringLiteral("10.%1.%2.").arg(h.at(1).toInt() >= 250 ? 3 : h.at(1).toInt() + 1).arg(h.at(2));
        QVERIFY(ip({"link", "add", ifHost, "type", "veth", "peer", "name", ifPeer, "netns", peerNs}));
        // Set up right after the link exists, so each later failure removes it too. Deleting one
        // end of a veth pair takes the other end, the addresses and the routes along.
        auto cleanup = qScopeGuard([&] { ip({"link", "del", ifHost}); });
        QVERIFY(ip({"addr", "add", second + "1/24", "dev", ifHost}));
        QVERIFY(ip({"link", "set", ifHost, "up"}));
        QVERIFY(ip({"-n", peerNs, "addr", "add", second + "2/24", "dev", ifPeer}));
        QVERIFY(ip({"-n", peerNs, "link", "set", ifPeer, "up"}));
        // The gateway makes the new address count for the PIN. It comes after the address and the
        // link are up, because the gateway must be reachable, and the metric of its own lets this
        // default route stand beside the one from initTestCase().
        QVERIFY(ip({"route", "add", "default", "via", second + "2", "dev", ifHost, "metric", "50"}));

        const QStringList locals = HardInfoManager().getLocalIpList();
        QCOMPARE(locals.size(), 2);
        const QString pin = pincode::pinForAddress(peerIp);
        auto candidateFor = [&](const QString& local) { return pincode::candidate(local, pin); };
        // The order is taken from the list itself, so the test does not assume which interface
        // comes first.
        const QString firstTried = candidateFor(locals.at(0));
        const QString secondTried = candidateFor(locals.at(1));
        // One PIN gives a different receiver address for each local address. Were they equal, the
        // two receivers below would claim the same one.
        QVERIFY(firstTried != secondTried);

        // The first candidate refuses the PIN, the second accepts it.
        FakeReceiverProcess first, then;
        QVERIFY(first.start({"--address", firstTried, "--channels", "command", "--pin", "000000"}, peerNs));
        QVERIFY(then.start({"--address", secondTried, "--channels", "command", "--pin", pin}, peerNs));
        Halvu_MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTest::mouseClick(w.form()->pushButton_pinCode, Qt::LeftButton);
        typePin(w, pin);
        QTRY_COMPARE_WITH_TIMEOUT(w.currentPage(), int(PAGE_CONNECTED), 12000);
        QCOMPARE(w.connectedIp(), secondTried);
        QTRY_VERIFY(!commandConnections(first).isEmpty());
        // The refused connection stops after the PIN check, which is the first part of what
        // pinExchange() describes.
        QCOMPARE(commandConnections(first).first(),
                 QByteArray("reportVer\r\n1\r\n\r\nCHECKPASSWORD\r\n") + pin.toLatin1() + "\r\n\r\n");
        QTRY_VERIFY(!commandConnections(then).isEmpty());
        QCOMPARE(commandConnections(then).first(), pinExchange(pin));
        // The check stops at the first acceptance, so the refusing receiver
        // hearing the PIN at all shows it was tried first.
    }

    void passwordReceiverFromTheList()
    {
        FakeReceiverProcess peer;
        QVERIFY2(peer.start({"--address", peerIp, "--name", "Secure Room", "--password", "--features", "40"}, peerNs),
                 qPrintable(peer.failure()));
        const QString pin = pinOf(peer);
        Halvu_MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto* ui = w.form();
        // This receiver runs with discovery, so the row comes from the network; the limit leaves
        // time for it to be found.
        QTRY_COMPARE_WITH_TIMEOUT(ui->listWidget_deviceList->count(), 1, 4500);
        QTest::mouseClick(firstRow(w)->form()->btn_connect, Qt::LeftButton);
        // The PIN page already shows while connecting, with its edits hidden. Only edits that are
        // visible and enabled mean that the receiver has asked for its PIN.
        QTRY_VERIFY_WITH_TIMEOUT(ui->lineEdit_01->isVisible() && ui->lineEdit_01->isEnabled(), 6000);
        QCOMPARE(w.currentPage(), int(PAGE_PIN));
        typePin(w, pin);
        QTRY_COMPARE_WITH_TIMEOUT(w.currentPage(), int(PAGE_CONNECTED), 10000);
        QCOMPARE(w.connectedIp(), peerIp);
        // Picked from the list, it keeps its name.
        QCOMPARE(ui->label_connect_device_2->text(), QStringLiteral("Secure Room"));
        QTRY_VERIFY_WITH_TIMEOUT(commandConnections(peer).size() >= 3, 5000);
        // Copied once, so that the indexes below refer to one state of a log that may still grow.
        const QList<QByteArray> seen = commandConnections(peer);
        // From the list, the window first asks on a connection of its own whether a PIN is wanted.
        // Only the answer leads to the PIN page and the exchange checked next.
        QCOMPARE(seen.at(0), QByteArray("GETPASSWORDCONFIG\r\n1\r\n\r\n"));
        QCOMPARE(seen.at(1), pinExchange(pin));
        screenshot(w, QStringLiteral("pin-3-password-receiver-connected"));
    }

    void moderatorLinkHelloAndHeartbeat()
    {
        FakeReceiverProcess peer;
        // These features contain the moderator bit, which makes the window open the second link
        // besides the command port.
        QVERIFY2(peer.start({"--address", peerIp, "--name", "Board Room", "--features", "10000"}, peerNs),
                 qPrintable(peer.failure()));
        Halvu_MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTRY_COMPARE_WITH_TIMEOUT(w.form()->listWidget_deviceList->count(), 1, 4500);
        QTest::mouseClick(firstRow(w)->form()->btn_connect, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(w.currentPage(), int(PAGE_CONNECTED), 10000);
        QVERIFY(w.moderatorLink());
        // waitFor() gives the index of the line found, or a negative number when the time runs
        // out; hence >= 0, as index 0 is a valid result.
        QVERIFY(peer.waitFor(QStringLiteral("moderator-connected"), 3000) >= 0);
        // Four beats give three gaps to measure.
        QTRY_VERIFY_WITH_TIMEOUT(moderatorDocs(peer, "hostHeartBeat").size() >= 4, 7000);
        const QList<ModDoc> hello = moderatorDocs(peer, "clientName");
        QCOMPARE(hello.size(), 1);
        // Compared byte for byte: the indentation by four spaces, the order of the keys and the
        // missing final newline all belong to what the receiver gets.
        QCOMPARE(hello.first().bytes, QByteArray("{\n    \"clientName\": \"Office-PC\",\n    \"clientOSType\": 0\n}"));
        const QList<ModDoc> beats = moderatorDocs(peer, "hostHeartBeat");
        QCOMPARE(beats.first().bytes,
                 QByteArray("{\n    \"IsAnnotating\": 0,\n    \"IsControlling\": 0,\n    \"hostHeartBeat\": \"hostHeartBeat\"\n}"));
        // Starts at 1 because each gap needs the beat before it. Stamps of 1000, 2010 and 3005 ms
        // give gaps of 1010 and 995, both within the limits around one second.
        for (int i = 1; i < beats.size(); ++i) {
            const qint64 gap = beats.at(i).ms - beats.at(i - 1).ms;
            QVERIFY2(gap > 750 && gap < 1300, qPrintable(QString::number(gap)));
        }
        // Nothing but documents came: no stray bytes between them.
        QVERIFY(peer.linesStartingWith(QStringLiteral("moderator-stray")).isEmpty());

        // The user's disconnect closes the link; the farewell goes out.
        QTest::mouseClick(w.form()->btn_disconnect_small, Qt::LeftButton);
        QVERIFY(peer.waitFor(QStringLiteral("moderator-closed"), 3000) >= 0);
        // The farewell travels on the command port, not on the moderator link, so it is awaited
        // separately from the link's closing.
        QTRY_VERIFY_WITH_TIMEOUT(commandConnections(peer).contains(QByteArray("sayByebye\r\nOffice-PC\r\n2\r\n\r\n")), 5000);
    }

    void badInputLeavesTheLinkAndWindowWorking()
    {
        FakeReceiverProcess peer;
        QVERIFY2(peer.start({"--address", peerIp, "--name", "Board Room", "--features", "10000"}, peerNs),
                 qPrintable(peer.failure()));
        Halvu_MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTRY_COMPARE_WITH_TIMEOUT(w.form()->listWidget_deviceList->count(), 1, 4500);
        QTest::mouseClick(firstRow(w)->form()->btn_connect, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(w.currentPage(), int(PAGE_CONNECTED), 10000);
        QVERIFY(peer.waitFor(QStringLiteral("moderator-connected"), 3000) >= 0);
        // Watches for the link reporting its own end; the count must still be 0 when all the bad
        // input has been handled.
        QSignalSpy lost(w.moderatorLink(), SIGNAL(signalCmd(short,bool)));

        // Malformed JSON, control characters, unknown keys, nulls, a line of
        // 1.5 MB and a document split over two writes.
        peer.command("moderator send {\"becomeHost\":tru\\n\\x01\\x1b[2J<b>x</b>\\n"
                     "{\"odd\":1,\"versionCode\":null}\\n[1,2]\\n");
        // 1536 * 1024 is 1572864 bytes in a single line. The newline is written as a backslash and
        // a letter, so the command to the receiver itself stays on one line.
        peer.command("moderator send " + QByteArray(1536 * 1024, 'z') + "\\n");
        // Ends in the middle of a key and without a newline. Joined with the rest sent below it
        // reads {"versionCode":5}, so the link must keep the first part until the line is
        // complete.
        peer.command("moderator send {\"versionCo");
        // The window keeps answering while that arrives.
        QElapsedTimer lag;
        // qWait(50) returns late if handling the input holds up the event loop, so the elapsed
        // time measures how long the window was stuck.
        lag.start();
        QTest::qWait(50);
        QVERIFY2(lag.elapsed() < 1000, qPrintable(QString::number(lag.elapsed())));
        QSignalSpy version(w.moderatorLink(), SIGNAL(receiveServerVersionCodeSignal(int)));
        peer.command("moderator send de\":5}\\n");
        QTRY_COMPARE_WITH_TIMEOUT(version.count(), 1, 3000);
        QCOMPARE(version.first().first().toInt(), 5);
        // Heartbeats still answered: the link stays up.
        const int beats = moderatorDocs(peer, "hostHeartBeat").size();
        // Counted from the beats seen so far, so two new ones must arrive after the bad input.
        QTRY_VERIFY_WITH_TIMEOUT(moderatorDocs(peer, "hostHeartBeat").size() >= beats + 2, 4000);
        QCOMPARE(lost.count(), 0);
        QCOMPARE(w.currentPage(), int(PAGE_CONNECTED));
    }

    void silentServiceEndsTheLink()
    {
        FakeReceiverProcess peer;
        // The receiver accepts the link but leaves the heartbeats unanswered, so the connection
        // stays open and only the missing answers can reveal the silence.
        QVERIFY2(peer.start({"--address", peerIp, "--name", "Board Room", "--features", "10000",
                            "--moderator-heartbeat", "ignore"}, peerNs), qPrintable(peer.failure()));
        Halvu_MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTRY_COMPARE_WITH_TIMEOUT(w.form()->listWidget_deviceList->count(), 1, 4500);
        QTest::mouseClick(firstRow(w)->form()->btn_connect, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(w.currentPage(), int(PAGE_CONNECTED), 10000);
        QSignalSpy lost(w.moderatorLink(), SIGNAL(signalCmd(short,bool)));
        // Kept as an index into the receiver's lines, so the time between connecting and closing
        // can be taken from its own stamps.
        const int connected = peer.waitFor(QStringLiteral("moderator-connected"), 3000);
        QVERIFY(connected >= 0);
        const int closed = peer.waitFor(QStringLiteral("moderator-closed"), 10000);
        QVERIFY(closed >= 0);
        // Seven unanswered beats, then the sender closes: about 7 s.
        QCOMPARE(moderatorDocs(peer, "hostHeartBeat").size(), 7);
        const qint64 span = peer.lines.at(closed).ms - peer.lines.at(connected).ms;
        QVERIFY2(span > 6500 && span < 8500, qPrintable(QString::number(span)));
        QTRY_COMPARE(lost.count(), 1);
        // The signal's argument is a short, so it is read and compared as one. The true in the
        // second argument is part of the expected signal too.
        QCOMPARE(lost.first().at(0).value<short>(), short(CMD_DISCONNECT));
        QCOMPARE(lost.first().at(1).toBool(), true);
        // The window takes it as a disconnect: back to the list, and the
        // farewell goes out on the command port.
        QTRY_COMPARE(w.currentPage(), int(PAGE_DEVICE_LIST));
        QTRY_VERIFY_WITH_TIMEOUT(commandConnections(peer).contains(QByteArray("sayByebye\r\nOffice-PC\r\n2\r\n\r\n")), 5000);
    }

    void killedServiceIsNoticedWithinASecond()
    {
        // Code 5 from the link ends the connection in the window too.
        auto* peer = new FakeReceiverProcess;
        QVERIFY2(peer->start({"--address", peerIp, "--name", "Board Room", "--features", "10000"}, peerNs),
                 qPrintable(peer->failure()));
        Halvu_MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTRY_COMPARE_WITH_TIMEOUT(w.form()->listWidget_deviceList->count(), 1, 4500);
        QTest::mouseClick(firstRow(w)->form()->btn_connect, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(w.currentPage(), int(PAGE_CONNECTED), 10000);
        // Two beats show that the link is exchanging regularly before the receiver is taken away.
        QTRY_VERIFY_WITH_TIMEOUT(moderatorDocs(*peer, "hostHeartBeat").size() >= 2, 4000);
        QSignalSpy lost(w.moderatorLink(), SIGNAL(signalCmd(short,bool)));
        QElapsedTimer t;
        t.start();
        delete peer;  // the whole receiver goes
        QTRY_VERIFY_WITH_TIMEOUT(lost.count() >= 1, 3000);
        // One beat interval of a second plus some slack. The clock started before the delete, so
        // the time taken to end the process counts as well.
        QVERIFY2(t.elapsed() < 1400, qPrintable(QString::number(t.elapsed())));
        QCOMPARE(lost.first().at(0).value<short>(), short(CMD_DISCONNECT));
        QTRY_COMPARE(w.currentPage(), int(PAGE_DEVICE_LIST));
        // Longer than two beat intervals, so a link that reported its loss again at a later beat
        // would raise the count above 1.
        QTest::qWait(2200);
        QCOMPARE(lost.count(), 1);
    }

    // Last: takes the PC's address away for a moment.
    void noUsableAddressFailsAtOnce()
    {
        const QString ifHost = env("LUMIVEX_IF_HOST");
        Halvu_MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTest::mouseClick(w.form()->pushButton_pinCode, Qt::LeftButton);
        QVERIFY(ip({"addr", "flush", "dev", ifHost}));
        // Flushing the address also removes the routes that depend on it. The address therefore
        // comes back first and the default route second, since its gateway is reachable only
        // through that address.
        auto restore = qScopeGuard([&] {
            ip({"addr", "add", hostIp + "/24", "brd", "+", "dev", ifHost});
            ip({"route", "replace", "default", "via", peerIp, "dev", ifHost});
        });
        // Confirms that the flush took effect: this text stands for having no usable address.
        QCOMPARE(HardInfoManager().getLocalIp(), QStringLiteral("UNKNOWN IP"));
        QSignalSpy statuses(&w, SIGNAL(SignalNotifyStatus(int)));
        typePin(w, QStringLiteral("123456"));
        // At once, without a connecting phase.
        QTRY_COMPARE_WITH_TIMEOUT(statuses.size(), 1, 2000);
        // Leaves time for a second status, which must not come: with no local address there is no
        // candidate to try, so the failure is the only report.
        QTest::qWait(300);
        QCOMPARE(statuses.size(), 1);
        QCOMPARE(statuses.first().first().toInt(), int(ST_CONNECT_FAILED));
        QCOMPARE(w.form()->label_connect_error->text(),
                 QStringLiteral("Could not connect. Check the PIN and that the receiver is on the same network."));
    }
};

QTEST_MAIN(TestWindowPinModerator)
#include "tst_window_pin_moderator.moc"
