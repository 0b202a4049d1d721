// The session's requests as the fake receiver sees them, byte for byte, and
// what the session takes from the receiver's answers.
#include "app/hardinfomanager.h"
#include "app/settings.h"
#include "fake_receiver/session_peer.h"
#include "link/desktop_rtsp_protocol.h"

#include <QElapsedTimer>
#include <QSettings>
#include <QTcpSocket>
#include <QtTest>
#include <plist/plist.h>

namespace {
// This test's own loopback address, so that it can hold port 51040 while
// other tests run.
const QHostAddress kPeerAddress(QStringLiteral("127.0.0.140"));

// Assigned to a session's hostFacts, this replaces the live host information, so the machine
// description has the same bytes on every computer. The three values appear again in kMachineInfo
// and must be changed together with it.
SessionHostFacts fixedFacts()
{
    return {QStringLiteral("testhost"), QStringLiteral("198.18.2.3"), QStringLiteral("AA:BB:CC:DD:EE:FF")};
}

// The QSettings object is a temporary. It is destroyed at the end of the statement, which writes
// the value to the file, so a session that reads the setting afterwards finds it there.
void setAspectRatio(int value)
{
    QSettings(mediaSettingsPath(), QSettings::IniFormat).setValue(QStringLiteral("AspectRatio"), value);
}

// Takes over root and frees it, so a caller must not use the node again. The QByteArray
// constructor copies the bytes, which is why data can be released before the return.
QByteArray binary(plist_t root)
{
    char* data = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &data, &length);
    QByteArray out(data, int(length));
    plist_to_bin_free(data);
    plist_free(root);
    return out;
}

// {"streams": [ {key: node} ]}
QByteArray streamsWith(const char* key, plist_t node)
{
    // Each set or append call hands the child node to its container. Only root is left to free,
    // and binary() does that for the whole tree, including the node passed in.
    plist_t stream = plist_new_dict();
    plist_dict_set_item(stream, key, node);
    plist_t streams = plist_new_array();
    plist_array_append_item(streams, stream);
    plist_t root = plist_new_dict();
    plist_dict_set_item(root, "streams", streams);
    return binary(root);
}

// One fake receiver, one client socket and one session, all on the same address and port. Answers
// that differ from the peer's defaults are set on peer before open() in these tests.
struct Connection {
    SessionPeer peer{kPeerAddress, PORT_SESSION};
    QTcpSocket socket;
    desktop_rtsp_protocol session{kPeerAddress.toString()};

    QString failure;  // why open() said no

    // The peer has to listen before the socket connects, or the connection would be refused. On
    // false, failure holds the reason, either from the peer's start or from the socket.
    bool open()
    {
        if (!peer.start(&failure))
            return false;
        // Set before any request goes out, because the bodies of the video SETUP and the TEARDOWN
        // are built from these facts.
        session.hostFacts = fixedFacts;
        socket.connectToHost(kPeerAddress, PORT_SESSION);
        if (socket.waitForConnected(3000))
            return true;
        failure = QStringLiteral("no connection to the fake receiver: %1").arg(socket.errorString());
        return false;
    }
    ~Connection()
    {
        // abort() drops the connection at once without waiting for unsent data, so the client side
        // is gone before the peer is stopped, also when a failed check leaves a test early.
        socket.abort();
        peer.stop();
    }
};

// The text that describePlist() gives for a modern machine description, with %1 for the machine
// name. The order of the keys counts, since the tests compare whole strings.
const char kMachineInfo[] =
    "{streams:[{type:uint(110),windowStream:bool(true),window8upVersion:bool(true),machine_name:data(%1),"
    "machine_ip:data(198.18.2.3),machine_mac_address:data(AA:BB:CC:DD:EE:FF)}]}";
}  // namespace

class SessionProtocolTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void requestsOfOneSession();
    void machineDescription_data();
    void machineDescription();
    void hostFactsFromHostInformation();
    void audioSetupAnswer_data();
    void audioSetupAnswer();
    void heartbeat_data();
    void heartbeat();
};

// Qt Test calls this before each test function and each data row. Without it the ratio 3 or the
// name Office PC stored by one test would show up in the requests of the next.
void SessionProtocolTest::init()
{
    QFile::remove(mediaSettingsPath());
    saveDeviceName(QString());
}

void SessionProtocolTest::requestsOfOneSession()
{
    Connection c;
    QVERIFY2(c.open(), qPrintable(c.failure));
    // Both settings are stored after the session object exists but before its first request. The
    // video SETUP must still carry them, so they are read when the request is built.
    setAspectRatio(3);
    saveDeviceName(QStringLiteral("Office PC"));

    c.session.sendVideoSetup(&c.socket);
    c.session.sendAudioSetup(&c.socket);
    QCOMPARE(c.session.sendOptionsHeartbeat(&c.socket), 0);
    // The stored ratio is still 3 while the field is -2, and the SET_PARAMETER checked below
    // carries -2. That request therefore takes its value from the field and not from the settings
    // file.
    c.session.aspectRatio = -2;
    c.session.sendAspectRatio(&c.socket);
    QCOMPARE(c.session.sendTeardown(&c.socket), 0);
    // cseq holds the number for the next request: five requests numbered 0 to 4 leave it at 5.
    QCOMPARE(c.session.cseq, 5);
    // The peer records requests on its own side and may lag behind the session's writes, so the
    // list is read only after the fifth has arrived.
    QVERIFY(c.peer.waitForRequests(5, 3000));

    const QList<SessionPeerRequest> r = c.peer.requests();
    QCOMPARE(r.size(), 5);
    const QByteArray ua = "User-Agent: Trelvo (Trelvo 1.0)\r\n";
    // The expected bodies come from the same builders the session uses, so comparing raw bytes
    // checks the headers and the framing. The contents are checked separately through the plist
    // descriptions.
    const QByteArray machine = desktop_rtsp_protocol::machineInfoPlist(QStringLiteral("Office PC"), fixedFacts(), true);
    const QByteArray audio = desktop_rtsp_protocol::audioStreamPlist();

    QCOMPARE(r[0].kind, QStringLiteral("SETUP video"));
    QCOMPARE(r[0].raw, "SETUP rtsp://127.0.0.140 RTSP/1.0\r\nCSeq: 0\r\n" + ua + "AspectRatio: 3\r\nContent-Length: " +
                           QByteArray::number(machine.size()) + "\r\n\r\n" + machine);
    QCOMPARE(r[0].plist, QString::fromLatin1(kMachineInfo).arg(QStringLiteral("Office PC")));

    QCOMPARE(r[1].kind, QStringLiteral("SETUP audio"));
    QCOMPARE(r[1].raw, "SETUP rtsp://127.0.0.140 RTSP/1.0\r\nCSeq: 1\r\n" + ua + "Content-Length: " +
                           QByteArray::number(audio.size()) + "\r\n\r\n" + audio);
    QCOMPARE(r[1].plist, QStringLiteral("{streams:[{type:uint(96),audioFormat:uint(16777216)}]}"));

    QCOMPARE(r[2].raw, "OPTIONS rtsp://127.0.0.140 RTSP/1.0\r\nCSeq: 2\r\n" + ua + "Content-Length: 0\r\n\r\n");
    // The order of headers matters in these comparisons. Here AspectRatio follows Content-Length,
    // while in the video SETUP it comes before it.
    QCOMPARE(r[3].raw, "SET_PARAMETER rtsp://127.0.0.140 RTSP/1.0\r\nCSeq: 3\r\n" + ua +
                           "Content-Length: 0\r\nAspectRatio: -2\r\n\r\n");
    QCOMPARE(r[4].raw, "TEARDOWN rtsp://127.0.0.140 RTSP/1.0\r\nCSeq: 4\r\n" + ua + "Content-Length: " +
                           QByteArray::number(machine.size()) + "\r\n\r\n" + machine);
    QCOMPARE(r[4].plist, r[0].plist);
    QCOMPARE(c.session.dataPort, 5000);
}

void SessionProtocolTest::machineDescription_data()
{
    QTest::addColumn<QString>("storedName");
    QTest::addColumn<bool>("modern");
    QTest::addColumn<QString>("expected");
    const QString six = QString::fromLatin1(kMachineInfo);
    // The older form is derived from the modern one by cutting out a single key, so the two
    // expectations cannot drift apart.
    QString five = six;
    five.remove(QStringLiteral("window8upVersion:bool(true),"));
    QTest::newRow("no stored name: host name") << QString() << true << six.arg(QStringLiteral("testhost"));
    // The ü is the two bytes c3 bc in UTF-8, and the description shows such bytes as escapes. The
    // doubled backslashes make the expected text contain a literal \xc3\xbc.
    QTest::newRow("stored name") << QStringLiteral("Büro") << true << six.arg(QStringLiteral("B\\xc3\\xbcro"));
    QTest::newRow("Chinese name as UTF-8")
        << QStringLiteral("客厅") << true << six.arg(QStringLiteral("\\xe5\\xae\\xa2\\xe5\\x8e\\x85"));
    // The stored name is five characters long with the NUL in the middle, and only the two before
    // it may reach the plist.
    QTest::newRow("name cut at a NUL") << QStringLiteral("ab") + QChar(0) + QStringLiteral("cd") << true
                                       << six.arg(QStringLiteral("ab"));
    QTest::newRow("older system: five keys") << QString() << false << five.arg(QStringLiteral("testhost"));
}

void SessionProtocolTest::machineDescription()
{
    QFETCH(QString, storedName);
    QFETCH(bool, modern);
    QFETCH(QString, expected);
    const QByteArray body = desktop_rtsp_protocol::machineInfoPlist(storedName, fixedFacts(), modern);
    QVERIFY(body.startsWith("bplist00"));
    QCOMPARE(SessionPeer::describePlist(body), expected);

    if (modern) {
        // The session's own builder reads the stored name.
        saveDeviceName(storedName);
        desktop_rtsp_protocol session(QStringLiteral("127.0.0.1"));
        session.hostFacts = fixedFacts;
        char* data = nullptr;
        uint32_t length = 0;
        session.buildMachineInfoPlist(&data, &length);
        QCOMPARE(QByteArray(data, int(length)), body);
        // The builder hands its buffer to the caller, who releases it with free().
        free(data);
    }
}

void SessionProtocolTest::hostFactsFromHostInformation()
{
    // Without a stored name the live host information fills every field.
    desktop_rtsp_protocol session(QStringLiteral("127.0.0.1"));
    char* data = nullptr;
    uint32_t length = 0;
    session.buildMachineInfoPlist(&data, &length);
    const QString described = SessionPeer::describePlist(QByteArray(data, int(length)));
    free(data);
    const HardInfoManager hardInfo;
    SessionHostFacts facts{hardInfo.getHostName(), hardInfo.getLocalIp(), hardInfo.getMacAddress()};
    QCOMPARE(described, SessionPeer::describePlist(desktop_rtsp_protocol::machineInfoPlist(QString(), facts, true)));
    // The comparison above would also hold if both descriptions lacked the address, so its
    // presence is checked on its own.
    QVERIFY(described.contains(QStringLiteral("machine_ip:data(") + facts.localIp + QLatin1Char(')')));
}

void SessionProtocolTest::audioSetupAnswer_data()
{
    QTest::addColumn<int>("answer");  // PeerAnswer
    QTest::addColumn<QByteArray>("custom");
    QTest::addColumn<int>("dataPort");
    QTest::addColumn<int>("controlPort");
    QTest::addColumn<int>("mousePort");
    // Upper limit for the whole call in milliseconds. In the three port columns 0 means that the
    // session took no port from the answer.
    QTest::addColumn<int>("maxMs");

    const int ok = int(PeerAnswer::Ok), custom = int(PeerAnswer::Custom);
    QTest::newRow("200 OK names the ports") << ok << QByteArray() << 5000 << 5001 << 0 << 1000;
    QTest::newRow("400 Bad Request: nothing") << int(PeerAnswer::BadRequest) << QByteArray() << 0 << 0 << 0 << 1000;
    QTest::newRow("silence: nothing after the wait") << int(PeerAnswer::Silent) << QByteArray() << 0 << 0 << 0 << 2600;
    QTest::newRow("split answer is read whole") << int(PeerAnswer::Split) << QByteArray() << 5000 << 5001 << 0 << 1500;
    QTest::newRow("20 MB body: clean failure") << int(PeerAnswer::Oversized) << QByteArray() << 0 << 0 << 0 << 2600;
    QTest::newRow("garbage status line") << int(PeerAnswer::GarbageStatus) << QByteArray() << 0 << 0 << 0 << 1000;
    QTest::newRow("malformed plist") << int(PeerAnswer::MalformedPlist) << QByteArray() << 0 << 0 << 0 << 1000;
    QTest::newRow("mouse port too")
        << custom << SessionPeer::okAnswer(1, SessionPeer::audioSetupBody(6000, 6001, 7100)) << 6000 << 6001 << 7100
        << 1000;
    QTest::newRow("dataPort as a string")
        << custom << SessionPeer::okAnswer(1, streamsWith("dataPort", plist_new_string("5000"))) << 0 << 0 << 0
        << 1000;
    // 0x100001388 is 2^32 + 5000. Dropping everything above the low 32 bits leaves 0x1388, which
    // is 5000.
    QTest::newRow("only the low 32 bits count")
        << custom << SessionPeer::okAnswer(1, streamsWith("dataPort", plist_new_uint(0x100001388ULL))) << 5000 << 0
        << 0 << 1000;
    // 70000 is above 65535, the highest port. The session must keep 0 and not the 4464 that
    // cutting the value to 16 bits would give.
    QTest::newRow("dataPort beyond the port range")
        << custom << SessionPeer::okAnswer(1, streamsWith("dataPort", plist_new_uint(70000))) << 0 << 0 << 0 << 1000;
    QTest::newRow("streams is no array")
        << custom << SessionPeer::okAnswer(1, binary(plist_new_dict())) << 0 << 0 << 0 << 1000;
    QTest::newRow("empty body")
        << custom << QByteArray("RTSP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n") << 0 << 0 << 0 << 1000;
    QTest::newRow("body larger than the answer buffer")
        << custom << SessionPeer::okAnswer(1, QByteArray(6000, 'x')) << 0 << 0 << 0 << 1000;
}

void SessionProtocolTest::audioSetupAnswer()
{
    QFETCH(int, answer);
    QFETCH(QByteArray, custom);
    QFETCH(int, dataPort);
    QFETCH(int, controlPort);
    QFETCH(int, mousePort);
    QFETCH(int, maxMs);

    Connection c;
    c.peer.setPorts(5000, 5001);
    c.peer.setSplitDelay(500);
    if (PeerAnswer(answer) == PeerAnswer::Custom)
        c.peer.setCustomAnswer(QStringLiteral("SETUP audio"), custom);
    else
        c.peer.setAnswer(QStringLiteral("SETUP audio"), PeerAnswer(answer));
    QVERIFY2(c.open(), qPrintable(c.failure));

    QElapsedTimer clock;
    clock.start();
    // The result is positive in every row, even when the peer stays silent or refuses. It does not
    // tell whether the answer was usable; the ports do.
    QVERIFY(c.session.sendAudioSetup(&c.socket) > 0);
    const qint64 took = clock.elapsed();
    QCOMPARE(c.session.dataPort, dataPort);
    QCOMPARE(c.session.controlPort, controlPort);
    QCOMPARE(c.session.mousePort, mousePort);
    QVERIFY2(took <= maxMs, qPrintable(QString::number(took)));
    // The number moves on whatever the answer was, so a failed setup does not cause the next
    // request to reuse 0.
    QCOMPARE(c.session.cseq, 1);
}

void SessionProtocolTest::heartbeat_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<QByteArray>("setupAnswer");  // custom answer to the audio SETUP before it
    QTest::addColumn<int>("result");

    const QByteArray ok = SessionPeer::okAnswer(1, SessionPeer::audioSetupBody(5000, 5001, -1));
    QTest::newRow("answered") << int(PeerAnswer::Ok) << ok << 0;
    QTest::newRow("silent") << int(PeerAnswer::Silent) << ok << -1;
    QTest::newRow("any bytes count") << int(PeerAnswer::GarbageStatus) << ok << 0;
    // The setup answer is followed by a second one in the same bytes. The audio SETUP takes only
    // its own, the rest stays unread, and the heartbeat accepts it although the peer never answers
    // the OPTIONS.
    QTest::newRow("bytes left from an earlier answer count")
        << int(PeerAnswer::Silent) << ok + "RTSP/1.0 200 OK\r\n\r\n" << 0;
}

void SessionProtocolTest::heartbeat()
{
    QFETCH(int, answer);
    QFETCH(QByteArray, setupAnswer);
    QFETCH(int, result);

    Connection c;
    c.peer.setCustomAnswer(QStringLiteral("SETUP audio"), setupAnswer);
    c.peer.setAnswer(QStringLiteral("OPTIONS"), PeerAnswer(answer));
    QVERIFY2(c.open(), qPrintable(c.failure));
    c.session.sendAudioSetup(&c.socket);
    // Proves that the setup answer was read and parsed before the heartbeat starts, so only bytes
    // behind it can be left over.
    QCOMPARE(c.session.dataPort, 5000);
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(c.session.sendOptionsHeartbeat(&c.socket), result);
    // Holds for the silent row as well: a heartbeat without an answer must give up within this
    // time.
    QVERIFY(clock.elapsed() <= 1500);
    QVERIFY(c.peer.waitForRequests(2, 2000));
    // Request 0 is the audio SETUP, so the heartbeat is at index 1 and carries CSeq 1.
    QCOMPARE(c.peer.requests().at(1).header("CSeq"), QByteArray("1"));
}

QTEST_GUILESS_MAIN(SessionProtocolTest)
#include "tst_session_protocol.moc"
