// The port-8121 exchanges against the fake receiver's command peer on a
// loopback address of this test's own.
#include "app/settings.h"
#include "fake_receiver/command_peer.h"
#include "link/commandchannel.h"

#include <QElapsedTimer>
#include <QHostInfo>
#include <QSettings>
#include <QtConcurrent/QtConcurrentRun>
#include <QtTest>

namespace {
// It has static storage, so the lambdas handed to runExchange() name it without a capture.
const QString kPeer = QStringLiteral("127.0.61.1");
const QString kNobody = QStringLiteral("127.0.61.2");  // nothing listens here

// Runs a blocking exchange off the test thread while the peer is served.
template <typename F>
auto runExchange(F f, qint64* elapsedMs = nullptr) -> decltype(f())
{
    // Two clocks run here: t gives the caller the duration of the exchange, guard limits how long
    // the loop below keeps polling.
    QElapsedTimer t;
    t.start();
    // The peer lives on the test thread and is served by its event loop. Calling f() directly
    // would block that loop, and the exchange would wait for an answer nobody could send.
    auto future = QtConcurrent::run(f);
    QElapsedTimer guard;
    guard.start();
    // qWait() runs the event loop, which is what lets the peer accept, read and reply. After 15 s
    // the polling stops, and result() below blocks until f has returned.
    while (!future.isFinished() && guard.elapsed() < 15000)
        QTest::qWait(10);
    // Taken before the extra 50 ms below, so the time limits in the tests measure the exchange
    // itself.
    if (elapsedMs)
        *elapsedMs = t.elapsed();
    QTest::qWait(50);  // let the peer read the last bytes and the close
    return future.result();
}
}  // namespace

// Each network test makes its own CommandPeer, so connection and request indexes start at 0 in
// every test and data row. The expected texts contain the device name that init() stores.
class TestCommands : public QObject {
    Q_OBJECT
private slots:
    void init();
    void requestTexts_data();
    void requestTexts();
    void passwordQuery_data();
    void passwordQuery();
    void greetingWithVersion();
    void farewell();
    void greetingName_data();
    void greetingName();
    void unreachableReceiver();
};

// Qt Test calls this before every test function and every data row. The greetingName() rows store
// other names, and without this reset a later test would greet with the last of them.
void TestCommands::init()
{
    saveDeviceName(QStringLiteral("Office-PC"));
}

// Needs no network. A request is a word, its arguments and an empty line, each ended by CR LF. The
// empty line is what separates two requests sent back to back, as in the rows that begin with
// reportVer.
void TestCommands::requestTexts_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("password query") << CommandChannel::passwordQuery() << QByteArray("GETPASSWORDCONFIG\r\n1\r\n\r\n");
    QTest::newRow("greeting") << CommandChannel::greeting("Office-PC") << QByteArray("sayHello\r\nOffice-PC\r\n2\r\n\r\n");
    QTest::newRow("greeting with version")
        << CommandChannel::greetingWithVersion("Office-PC")
        << QByteArray("reportVer\r\n1\r\n\r\nsayHello\r\nOffice-PC\r\n2\r\n\r\n");
    QTest::newRow("farewell") << CommandChannel::farewell("Office-PC") << QByteArray("sayByebye\r\nOffice-PC\r\n2\r\n\r\n");
    QTest::newRow("server screen") << CommandChannel::serverScreenRequest()
                                   << QByteArray("GETFPASSWORDCONFIG\r\ntrelvo\r\n\r\n");
    QTest::newRow("PIN check") << CommandChannel::pinCheck("123456")
                               << QByteArray("reportVer\r\n1\r\n\r\nCHECKPASSWORD\r\n123456\r\n\r\n");
    QTest::newRow("feature query") << CommandChannel::featureQuery("123456")
                                   << QByteArray("reportVer\r\n1\r\n\r\ngetFeatures\r\n123456\r\n\r\n");
    // The u-umlaut goes out as the two bytes c3 bc. The request carries no length, so a longer
    // encoding changes nothing else in it.
    QTest::newRow("UTF-8 name") << CommandChannel::greeting(QString::fromUtf8("B\xc3\xbcro"))
                                << QByteArray("sayHello\r\nB\xc3\xbcro\r\n2\r\n\r\n");
}

void TestCommands::requestTexts()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, bytes);
    QCOMPARE(request, bytes);
}

// A row fixes what the peer answers, the status that must come back, the bytes the peer must have
// read and the time the exchange may take. Status 0 goes with a greeting after the query, 7 with a
// demand for a PIN and no greeting, 1 with a failure and no greeting.
void TestCommands::passwordQuery_data()
{
    QTest::addColumn<int>("mode");  // CommandPeer::PasswordAnswer
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("splitAt");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("received");
    QTest::addColumn<int>("minMs");
    QTest::addColumn<int>("maxMs");

    const int reply = int(CommandPeer::PasswordAnswer::Reply);
    const QByteArray query("GETPASSWORDCONFIG\r\n1\r\n\r\n");
    const QByteArray hello("sayHello\r\nOffice-PC\r\n2\r\n\r\n");
    // The greeting follows on the connection that carried the query, so both texts are expected as
    // one run of bytes.
    QTest::newRow("none greets") << reply << QByteArray("none") << -1 << 0 << query + hello << 0 << 2000;
    QTest::newRow("password asks for PIN") << reply << QByteArray("password") << -1 << 7 << query << 0 << 2000;
    // The reply holds both words. Finding "none" first must not settle the matter, or a receiver
    // that wants a PIN would be greeted.
    QTest::newRow("password outranks none") << reply << QByteArray("none password") << -1 << 7 << query << 0 << 2000;
    // The minimum of 0 leaves open whether the failure comes at once or after the wait for more
    // text.
    QTest::newRow("other case fails") << reply << QByteArray("NONE") << -1 << 1 << query << 0 << 6000;
    // The peer sends "no", then "ne" 200 ms later. Neither piece decides anything alone, and the
    // 150 ms minimum shows that the exchange waited for the second.
    QTest::newRow("none split over two writes") << reply << QByteArray("none") << 2 << 0 << query + hello << 150
                                                << 2000;
    // Split at 11, the pieces are "config:pass" and "word", so the word itself is cut in two.
    QTest::newRow("password split over two writes") << reply << QByteArray("config:password") << 11 << 7 << query
                                                    << 150 << 2000;
    // The word is looked for anywhere in the reply, not compared with the whole of it.
    QTest::newRow("none inside longer text") << reply << QByteArray("mode=none;ver=3") << -1 << 0 << query + hello
                                             << 0 << 2000;
    // The explicit length 7 keeps the bytes after the NUL in the array. The "none" behind it must
    // not count, and the exchange goes on waiting until it gives up.
    QTest::newRow("text cut at NUL") << reply << QByteArray("ok\0none", 7) << -1 << 1 << query << 3500 << 6000;
    QTest::newRow("garbage") << reply << QByteArray::fromHex("fffefd00ff") << -1 << 1 << query << 3500 << 6000;
    // The deciding word comes after 200000 other bytes, so a verdict on the first piece read would
    // be wrong.
    QTest::newRow("long reply") << reply << QByteArray(200000, 'x') + "none" << -1 << 0 << query + hello << 0 << 3000;
    // Past a megabyte the reply is judged on what came so far.
    QTest::newRow("endless reply") << reply << QByteArray(3 * 1024 * 1024, 'x') + "none" << -1 << 1 << query << 0
                                   << 3000;
    // The minimum of 3800 ms checks that a slow receiver is given time before the exchange fails.
    QTest::newRow("silence") << int(CommandPeer::PasswordAnswer::Silence) << QByteArray() << -1 << 1 << query
                             << 3800 << 6000;
    QTest::newRow("closed at connect") << int(CommandPeer::PasswordAnswer::CloseAtConnect) << QByteArray() << -1
                                       << 1 << QByteArray() << 0 << 2000;
}

// The peer gets its whole behaviour before the exchange starts, since the answer may be due as
// soon as the query arrives.
void TestCommands::passwordQuery()
{
    QFETCH(int, mode);
    QFETCH(QByteArray, reply);
    QFETCH(int, splitAt);
    QFETCH(int, minMs);
    QFETCH(int, maxMs);
    QFETCH(QByteArray, received);
    CommandPeer peer;
    QVERIFY2(peer.listen(QHostAddress(kPeer)), qPrintable(peer.errorString()));
    peer.setPasswordAnswer(CommandPeer::PasswordAnswer(mode));
    peer.setPasswordReply(reply);
    // Rows that send their reply in one piece pass -1. The second argument is the pause in
    // milliseconds between the pieces.
    peer.setReplySplit(splitAt, 200);

    qint64 ms = 0;
    const int status = runExchange([] { return CommandExchanges::dowork_CheckIP(kPeer); }, &ms);
    QTEST(status, "status");
    QVERIFY2(ms >= minMs && ms <= maxMs, qPrintable(QString::number(ms)));
    // One connection means that the greeting did not open a second one and that a failure was not
    // retried. It also makes at(0) below valid.
    QCOMPARE(peer.connectionCount(), 1);
    QTRY_COMPARE(peer.connectionBytes().at(0), received);
}

void TestCommands::greetingWithVersion()
{
    CommandPeer peer;
    QVERIFY2(peer.listen(QHostAddress(kPeer)), qPrintable(peer.errorString()));
    QCOMPARE(runExchange([] { return CommandExchanges::doWork_Connect_sayHello(kPeer); }), 0);
    // value(0) gives an empty array while there is no connection yet, so polling can begin before
    // the peer has noted one.
    QTRY_COMPARE(peer.connectionBytes().value(0),
                 QByteArray("reportVer\r\n1\r\n\r\nsayHello\r\nOffice-PC\r\n2\r\n\r\n"));
    // Both requests of the one write are seen as two requests.
    QCOMPARE(peer.requests().size(), 2);
    QCOMPARE(peer.requests().at(0).word, QStringLiteral("reportVer"));
    // The arguments exclude the request word and the closing empty line.
    QCOMPARE(peer.requests().at(1).args, QStringList({"Office-PC", "2"}));
}

// Each exchange opens a connection of its own, so the second text is found under index 1.
void TestCommands::farewell()
{
    CommandPeer peer;
    QVERIFY2(peer.listen(QHostAddress(kPeer)), qPrintable(peer.errorString()));
    QVERIFY(runExchange([] { return CommandExchanges::dowork_sayByeBye(kPeer); }));
    QTRY_COMPARE(peer.connectionBytes().value(0), QByteArray("sayByebye\r\nOffice-PC\r\n2\r\n\r\n"));
    QVERIFY(runExchange([] { return CommandExchanges::doWork_showServerUI(kPeer); }));
    QTRY_COMPARE(peer.connectionBytes().value(1), QByteArray("GETFPASSWORDCONFIG\r\ntrelvo\r\n\r\n"));
}

void TestCommands::greetingName_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("sent");
    // The fallback is whatever this machine is called, so the expected value is read at run time.
    const QString host = QHostInfo::localHostName();
    QTest::newRow("stored name") << "Office-PC" << "Office-PC";
    QTest::newRow("empty falls back to host name") << "" << host;
    // A line break would add a request line of the name's choosing.
    QTest::newRow("line break refused") << "Evil\r\nsayByebye" << host;
    QTest::newRow("other control character refused") << QString("Tab\there") << host;
    // Only control characters are refused in these rows; a blank or an accented letter does not
    // trigger the fallback.
    QTest::newRow("blanks and non-ASCII kept") << QString::fromUtf8("Salle de r\xc3\xa9union") << QString::fromUtf8("Salle de r\xc3\xa9union");
}

void TestCommands::greetingName()
{
    QFETCH(QString, stored);
    QFETCH(QString, sent);
    // With an empty host name the fallback rows would compare nothing with nothing.
    QVERIFY(!QHostInfo::localHostName().isEmpty());
    saveDeviceName(stored);
    QCOMPARE(CommandChannel::greetingName(), sent);

    CommandPeer peer;
    QVERIFY2(peer.listen(QHostAddress(kPeer)), qPrintable(peer.errorString()));
    // The order of the three exchanges fixes the indexes below. The first sends GETPASSWORDCONFIG
    // and sayHello (0 and 1), the second sayByebye (2), the third reportVer and sayHello (3 and
    // 4), five requests on three connections.
    QCOMPARE(runExchange([] { return CommandExchanges::dowork_CheckIP(kPeer); }), 0);
    QVERIFY(runExchange([] { return CommandExchanges::dowork_sayByeBye(kPeer); }));
    QCOMPARE(runExchange([] { return CommandExchanges::doWork_Connect_sayHello(kPeer); }), 0);
    QTRY_COMPARE(peer.connectionCount(), 3);
    QTRY_COMPARE(peer.requests().size(), 5);
    const auto r = peer.requests();
    QCOMPARE(r.at(1).word, QStringLiteral("sayHello"));
    QCOMPARE(r.at(1).args, QStringList({sent, "2"}));
    QCOMPARE(r.at(2).word, QStringLiteral("sayByebye"));
    QCOMPARE(r.at(2).args, QStringList({sent, "2"}));
    QCOMPARE(r.at(4).args, QStringList({sent, "2"}));
}

void TestCommands::unreachableReceiver()
{
    qint64 ms = 0;
    QCOMPARE(runExchange([] { return CommandExchanges::dowork_CheckIP(kNobody); }, &ms), 1);
    // A refused connection must be reported promptly, well before the time a silent receiver is
    // given.
    QVERIFY2(ms < 2000, qPrintable(QString::number(ms)));
    QCOMPARE(runExchange([] { return CommandExchanges::doWork_Connect_sayHello(kNobody); }), 1);
    QVERIFY(!runExchange([] { return CommandExchanges::dowork_sayByeBye(kNobody); }));
    // Not an address: no name lookup, just a failure.
    QCOMPARE(runExchange([] { return CommandExchanges::dowork_CheckIP(QStringLiteral("receiver.example")); }), 1);
}

QTEST_GUILESS_MAIN(TestCommands)
#include "tst_commands.moc"
