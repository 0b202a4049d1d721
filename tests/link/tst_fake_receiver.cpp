// The fake-receiver program as a person or another test runs it: options
// from a scenario file, the command line overriding them, and every channel
// serving at once on its own loopback address.
#include "fake_receiver_process.h"
#include "link/commandchannel.h"
#include "link/mirrorstatemanager.h"
#include "link/pointercontrl.h"
#include "recording_injector.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtConcurrent/QtConcurrentRun>
#include <QtTest>

namespace {
const QString kAddress = QStringLiteral("127.0.61.41");
// The common start of the command lines; the tests append their own options. Port 57395 is not
// asked for here, yet the moderator test below reaches it with this list and its scenario.
const QStringList kChannels{"--address", kAddress, "--channels", "command,state,reverse"};

// Every test reuses the same path. Truncating matters because the tail of a longer earlier
// scenario would otherwise remain as extra options.
QString writeScenario(const QByteArray& text)
{
    const QString path = QDir(qEnvironmentVariable("LUMIVEX_TEST_TMP", QDir::tempPath())).filePath("scenario.txt");
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(text);
    return path;
}

// Runs the blocking exchange on a worker while the event loop here goes on collecting the output
// of the receiver process. The result is 0 when the receiver lets us in, 7 when it wants a PIN and
// 1 on failure.
int checkIp()
{
    auto future = QtConcurrent::run([] { return CommandExchanges::dowork_CheckIP(kAddress); });
    QElapsedTimer t;
    t.start();
    while (!future.isFinished() && t.elapsed() < 10000)
        QTest::qWait(10);
    return future.result();
}
}  // namespace

// The receiver is a separate program, so these tests judge it by its output lines, its exit status
// and what real clients get from it. All of them use kAddress, so a receiver must be gone before
// the next one starts.
class TestFakeReceiver : public QObject {
    Q_OBJECT
private slots:
    void scenarioRunsEveryChannel();
    void commandLineOverridesScenario_data();
    void commandLineOverridesScenario();
    void badOptionsAreRefused_data();
    void badOptionsAreRefused();
    void takenPortIsNamed_data();
    void takenPortIsNamed();
    void moderatorServiceScriptAndCommands();
};

void TestFakeReceiver::scenarioRunsEveryChannel()
{
    // A line is a name with a value, or a bare name such as "password" for a switch; "#" starts a
    // comment. In the input lines the number before the colon is the time and the rest is the
    // action.
    const QString path = writeScenario("# a receiver that wants a PIN and stops the cast\n"
                                       "name = Room 7\n"
                                       "features = 10000\n"
                                       "password\n"
                                       "stop-mirror = 400\n"
                                       "input = 200:move 960 540\n"
                                       "input = 250:hex 0401000000000041\n");
    FakeReceiverProcess peer;
    QVERIFY2(peer.start(kChannels + QStringList{"--scenario", path}), qPrintable(peer.failure()));

    QCOMPARE(checkIp(), 7);
    const int closed = peer.waitFor("command-closed 0", 3000);
    QVERIFY(closed >= 0);
    // No greeting follows the query, since the exchange ends once a PIN is wanted.
    QCOMPARE(peer.lines.at(closed).text.section(' ', 2),
             QString::fromLatin1(QByteArray("GETPASSWORDCONFIG\r\n1\r\n\r\n").toHex()));
    // A wait of 0 is enough, because the connection that carried the request has already been
    // logged as closed.
    QVERIFY(peer.waitFor("request 0 GETPASSWORDCONFIG 1", 0) >= 0);

    MirrorStateManager state(kAddress);
    // Shared between the test and the injector that the control creates, so the log stays valid
    // whichever of them goes first.
    auto log = std::make_shared<InjectionLog>();
    pointercontrl::Backends b;
    // Records the input instead of moving the real pointer, and fixes the screen at 1920 x 1080 so
    // that the expected numbers do not depend on the machine.
    b.makeInjector = [log] { return std::make_unique<RecordingInjector>(log, QSize(1920, 1080), QRect(), false); };
    b.serviceRunning = [] { return false; };
    pointercontrl control(kAddress, false, 0, b);

    QTRY_COMPARE_WITH_TIMEOUT(log->size(), 2, 3000);
    // The pointer position is scaled to 0..65535 with fractions dropped: 960 * 65535 / 1919 gives
    // 32784 and 540 * 65535 / 1079 gives 32797.
    QCOMPARE(log->take(), QStringList({"mouse 8001 32784 32797 0", "char 41 press"}));
    // Checked after the input, because the stop is set for 400 and the two inputs for 200 and 250.
    QTRY_COMPARE_WITH_TIMEOUT(state.isReconnect.load(), 0, 3000);
    QVERIFY(peer.waitFor("state-sent STOP_MIRROR", 1000) >= 0);
    QVERIFY(peer.waitFor("reverse-connected", 0) >= 0);
}

// The scenario asks for a PIN, so a status other than 7 shows that an option from the command line
// took its place.
void TestFakeReceiver::commandLineOverridesScenario_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::newRow("scenario alone") << QStringList{} << 7;
    QTest::newRow("reply none") << QStringList{"--reply", "none"} << 0;
    QTest::newRow("closes at connect") << QStringList{"--reply", "close"} << 1;
    // The pieces are "no" and "ne", so the exchange has to join them before it can return 0.
    QTest::newRow("split reply still read") << QStringList{"--reply", "none", "--reply-split", "2"} << 0;
}

void TestFakeReceiver::commandLineOverridesScenario()
{
    QFETCH(QStringList, args);
    const QString path = writeScenario("password\n");
    FakeReceiverProcess peer;
    QVERIFY2(peer.start(kChannels + QStringList{"--scenario", path} + args), qPrintable(peer.failure()));
    QTEST(checkIp(), "status");
}

// A file that cannot be read, an unknown action, a time that is no number and a host name where an
// address is required.
void TestFakeReceiver::badOptionsAreRefused_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("missing scenario") << QStringList{"--scenario", "/nonexistent/scenario.txt"};
    QTest::newRow("bad input") << QStringList{"--input", "100:jump 1 2"};
    QTest::newRow("bad state time") << QStringList{"--state", "soon:STOP_MIRROR"};
    QTest::newRow("bad address") << QStringList{"--address", "receiver.example"};
}

void TestFakeReceiver::badOptionsAreRefused()
{
    QFETCH(QStringList, args);
    QProcess p;
    // Started directly because the exit status is needed. Should the program accept the option
    // after all, --exit-after ends it within the 5 s wait and the checks below fail. The bad
    // --address comes after the good one in kChannels.
    p.start(QStringLiteral(FAKE_RECEIVER_PATH), kChannels + args + QStringList{"--exit-after", "3000"});
    QVERIFY(p.waitForFinished(5000));
    // Bad options end with 2, a taken port with 1, so a caller can tell the two apart.
    QCOMPARE(p.exitCode(), 2);
    QVERIFY(p.readAllStandardOutput().startsWith("error"));
}

// One channel per row, so the port named in the error can belong to no other.
void TestFakeReceiver::takenPortIsNamed_data()
{
    QTest::addColumn<QString>("channel");
    QTest::addColumn<int>("port");
    QTest::newRow("command") << "command" << 8121;
    QTest::newRow("state") << "state" << 52030;
    QTest::newRow("reverse") << "reverse" << 52020;
    QTest::newRow("session") << "session" << 51040;
    QTest::newRow("video") << "video" << 51030;
    QTest::newRow("moderator") << "moderator" << 57395;
}

// A port someone else holds: the program ends at once and says which port
// and why, and a test that started it fails with those words.
void TestFakeReceiver::takenPortIsNamed()
{
    QFETCH(QString, channel);
    QFETCH(int, port);
    // Holds the port until the test function returns, which covers the whole attempt to start the
    // receiver.
    QTcpServer holder;
    QVERIFY2(holder.listen(QHostAddress(kAddress), quint16(port)), qPrintable(holder.errorString()));
    FakeReceiverProcess peer;
    QVERIFY(!peer.start({"--address", kAddress, "--channels", channel}));
    // Address and port must both appear, so the message tells which of several channels failed.
    const QString where = QStringLiteral("cannot listen on %1:%2: ").arg(kAddress).arg(port);
    QVERIFY2(peer.failure().startsWith(QStringLiteral("fake-receiver ended with status 1: error ")),
             qPrintable(peer.failure()));
    QVERIFY2(peer.failure().contains(where + QStringLiteral("The bound address is already in use")),
             qPrintable(peer.failure()));
}

void TestFakeReceiver::moderatorServiceScriptAndCommands()
{
    // Timed texts from the scenario, one document split over two of them.
    const QString path = writeScenario("features = 10000\n"
                                       "moderator-send = 100:{\"versionCode\":2}\\n\n"
                                       "moderator-send = 300:{\"becomeHo\n"
                                       "moderator-send = 600:st\":true}\\n\n");
    FakeReceiverProcess peer;
    QVERIFY2(peer.start(kChannels + QStringList{"--scenario", path, "--moderator-heartbeat", "ignore"}),
             qPrintable(peer.failure()));
    QTcpSocket s;
    s.connectToHost(QHostAddress(kAddress), 57395);
    QVERIFY(s.waitForConnected(3000));
    QByteArray got;
    // The condition is evaluated again and again and each time adds what has come. The last text
    // is the sign that nothing more is due.
    QTRY_VERIFY_WITH_TIMEOUT((got += s.readAll()).endsWith("true}\n"), 3000);
    QCOMPARE(got, QByteArray("{\"versionCode\":2}\n{\"becomeHost\":true}\n"));

    // A document split over two writes is logged once, exactly.
    const QByteArray hello("{\n    \"clientName\": \"A {b}\",\n    \"clientOSType\": 0\n}");
    // Nine bytes end inside the first key, after its letters "cl". The flush and the pause make
    // the two parts arrive separately.
    s.write(hello.left(9));
    s.flush();
    QTest::qWait(100);
    s.write(hello.mid(9) + "\n");
    s.flush();
    const int doc = peer.waitFor("moderator-doc 0 ", 3000);
    QVERIFY(doc >= 0);
    // The logged document leaves out the line break sent after it.
    QCOMPARE(peer.lines.at(doc).text.section(' ', 2, 2), QString::fromLatin1(hello.toHex()));

    // Heartbeats ignored, then answered once told so on standard input.
    const QByteArray beat("{\"hostHeartBeat\": \"hostHeartBeat\"}\n");
    s.write(beat);
    // Silence cannot be waited for, so the test allows a fixed time and then expects nothing to
    // have come.
    QTest::qWait(300);
    QCOMPARE(s.readAll(), QByteArray());
    peer.command("moderator heartbeat answer");
    // The receiver does not confirm the command on the socket, so this gives it time to take
    // effect before the next heartbeat.
    QTest::qWait(100);
    s.write(beat);
    got.clear();
    // Exactly one answer: the heartbeat that was ignored earlier is not answered late.
    QTRY_VERIFY((got += s.readAll()) == "{\"hostHeartBeat\":\"Success\"}\n");
    peer.command("moderator send {\"castStatus\":1}\\n");
    got.clear();
    QTRY_VERIFY((got += s.readAll()) == "{\"castStatus\":1}\n");
    peer.command("moderator close");
    // The receiver closes the connection; the client side learns of it through the event loop,
    // hence the polling.
    QTRY_COMPARE(s.state(), QAbstractSocket::UnconnectedState);
    QVERIFY(peer.waitFor("moderator-closed 0", 2000) >= 0);
}

QTEST_GUILESS_MAIN(TestFakeReceiver)
#include "tst_fake_receiver.moc"
