// The moderator link against the fake receiver's moderator service on a
// loopback address of this test's own: the exact documents, the heartbeat
// and its missed-beat rule, lost and refused links, and what the parser
// makes of good and bad input.
#include "app/QsLog.h"
#include "app/QsLogDest.h"
#include "app/settings.h"
#include "fake_receiver/moderator_peer.h"
#include "link/messenger.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

namespace {
// Each kind of peer has its own loopback address: the scripted service on kService, bare
// QTcpServers on kRaw. Nothing stays listening on kNobody, so a Messenger made only for its parser
// or documents meets no service there.
const QString kService = QStringLiteral("127.0.63.1");
const QString kNobody = QStringLiteral("127.0.63.2");
const QString kRaw = QStringLiteral("127.0.63.3");

// File-wide because the log destination is given a plain function. Lines pile up from one test to
// the next, so a test that looks for a log line clears this list first.
QStringList logLines;
void collectLog(const QString& line, QsLogging::LogLevel)
{
    logLines << line;
}

// A port nobody listens on at that address (one just given up).
quint16 closedPort(const QString& address)
{
    // Port 0 lets the system pick a free port. The number is read before the probe's destructor
    // gives the port up on return.
    QTcpServer probe;
    probe.listen(QHostAddress(address), 0);
    return probe.serverPort();
}

// Substring match over what was logged since the last clear, so callers need not know the prefix
// the logger puts before the message.
bool logged(const QString& text)
{
    for (const QString& l : logLines) {
        if (l.contains(text))
            return true;
    }
    return false;
}

// Every signal the messenger emits towards the window, as text, in order.
class Recorder : public QObject {
public:
    explicit Recorder(Messenger* m)
    {
        // signalCmd has three overloads that differ in the second argument. The type is written
        // into the event, so code 7 sent with an int reads "cmd 7 int 1" and cannot pass for the
        // bool form.
        connect(m, qOverload<short, bool>(&Messenger::signalCmd), this,
                [this](short c, bool f) { events << QStringLiteral("cmd %1 bool %2").arg(c).arg(f); });
        connect(m, qOverload<short, int>(&Messenger::signalCmd), this,
                [this](short c, int f) { events << QStringLiteral("cmd %1 int %2").arg(c).arg(f); });
        // The payload goes to texts and only the code to events, which keeps expected event lists
        // short while the tests can still check the text itself.
        connect(m, qOverload<short, QString>(&Messenger::signalCmd), this, [this](short c, QString s) {
            events << QStringLiteral("cmd %1 text").arg(c);
            texts << s;
        });
        // Compact output has no line breaks and sorts its keys, so it equals the received line
        // only if that line was compact with sorted keys too. The client lists in these tests are
        // written that way.
        connect(m, &Messenger::clientListReceived, this, [this](QJsonObject o) {
            events << QStringLiteral("client list");
            texts << QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
        });
        connect(m, &Messenger::signalInviteCmd, this, [this](int c, QString s) {
            events << QStringLiteral("invite %1").arg(c);
            texts << s;
        });
        connect(m, &Messenger::receiveServerVersionCodeSignal, this,
                [this](int v) { events << QStringLiteral("version %1").arg(v); });
        connect(m, &Messenger::receiveControlModeSignal, this,
                [this](int v) { events << QStringLiteral("control %1").arg(v); });
        connect(m, &Messenger::receiveAnnotationModeSignal, this,
                [this](int v) { events << QStringLiteral("annotation %1").arg(v); });
        connect(m, &Messenger::receiveCastModeSignal, this,
                [this](int v) { events << QStringLiteral("cast %1").arg(v); });
        connect(m, &Messenger::receiveFileModeSignal, this,
                [this](int v) { events << QStringLiteral("file %1").arg(v); });
    }
    QStringList events;
    QStringList texts;
};

// ms counts from the construction of the Service, and bytes lack the closing newline, which is why
// comparisons with a Messenger document append one.
struct Doc {
    int connection;
    qint64 ms;
    QByteArray bytes;
};

// The service with every document it received, timed.
class Service {
public:
    Service()
    {
        clock.start();
        QObject::connect(&peer, &ModeratorPeer::documentReceived,
                         [this](int i, QByteArray d) { docs.append({i, clock.elapsed(), d}); });
        QObject::connect(&peer, &ModeratorPeer::clientClosed, [this](int) { ++closed; });
    }
    // Looks for the quoted name anywhere in the bytes, without parsing. A string value of the same
    // name would match as well, but a document is returned at most once.
    QList<Doc> withKey(const char* key) const
    {
        QList<Doc> out;
        for (const Doc& d : docs) {
            if (d.bytes.contains(QByteArray("\"") + key + "\""))
                out << d;
        }
        return out;
    }
    ModeratorPeer peer;
    QList<Doc> docs;
    int closed = 0;
    QElapsedTimer clock;
};
}  // namespace

// Qt Test runs each private slot as a test and takes its rows from the slot with the _data suffix.
// Modes, flags and link end live in a Messenger built per test; logLines is what the tests share.
class TestMessenger : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Trace level lets even the lowest messages through to collectLog, which the checks for
        // dropped lines and ignored keys rely on.
        QsLogging::Logger::instance().setLoggingLevel(QsLogging::TraceLevel);
        QsLogging::Logger::instance().addDestination(
            QsLogging::DestinationFactory::makeFunctorDestination(&collectLog));
        // helloDocument must carry this name, so it is saved before any test row is built.
        saveDeviceName(QStringLiteral("Office-PC"));
    }

    void documents_data()
    {
        QTest::addColumn<QByteArray>("doc");
        QTest::addColumn<QByteArray>("expected");
        // Never linked; it is here for the documents that depend on an object's state. The rows
        // hold finished bytes, so the plain heartbeat row must be built before the flags are set
        // below.
        Messenger m(kNobody);
        QTest::newRow("hello") << m.helloDocument()
                               << QByteArray("{\n    \"clientName\": \"Office-PC\",\n    \"clientOSType\": 0\n}\n");
        QTest::newRow("heartbeat")
            << m.heartbeatDocument()
            << QByteArray("{\n    \"IsAnnotating\": 0,\n    \"IsControlling\": 0,\n    \"hostHeartBeat\": \"hostHeartBeat\"\n}\n");
        m.setControlling(1);
        m.setAnnotating(1);
        QTest::newRow("heartbeat, controlling and annotating")
            << m.heartbeatDocument()
            << QByteArray("{\n    \"IsAnnotating\": 1,\n    \"IsControlling\": 1,\n    \"hostHeartBeat\": \"hostHeartBeat\"\n}\n");
        // These spell out the exact layout: four spaces of indent, one key per line and a newline
        // after the closing brace.
        auto one = [](const char* key, const char* value) {
            return QByteArray("{\n    \"") + key + "\": " + value + "\n}\n";
        };
        // Keys come out in alphabetical order, so this helper fits only keys that sort before
        // clientIP. disconnectWithServer and kickCasting sort after it, and their rows are written
        // out in full.
        auto two = [](const char* key, const char* value, const char* ip) {
            return QByteArray("{\n    \"") + key + "\": " + value + ",\n    \"clientIP\": \"" + ip + "\"\n}\n";
        };
        QTest::newRow("0 true") << m.commandDocument(0, true) << one("acceptHost", "true");
        QTest::newRow("0 false") << m.commandDocument(0, false) << one("acceptHost", "false");
        // Codes 1 and 4 are passed false and still give their fixed values, "getClientList" and
        // true. The flag shows up in the value for codes 0 and 2.
        QTest::newRow("1") << m.commandDocument(1, false) << one("getClientList", "\"getClientList\"");
        QTest::newRow("2 true") << m.commandDocument(2, true) << one("castInvitationAccepted", "true");
        QTest::newRow("2 false") << m.commandDocument(2, false) << one("castInvitationAccepted", "false");
        // Codes 3, 5, 6, 13, 14 and 15 share the key requestCast and differ in the number alone, 7
        // to 12 in that order; code 13 gives 10, for example.
        QTest::newRow("3") << m.commandDocument(3, true) << one("requestCast", "7");
        QTest::newRow("4") << m.commandDocument(4, false) << one("cancelCast", "true");
        QTest::newRow("5") << m.commandDocument(5, true) << one("requestCast", "8");
        QTest::newRow("6") << m.commandDocument(6, true) << one("requestCast", "9");
        QTest::newRow("13") << m.commandDocument(13, true) << one("requestCast", "10");
        QTest::newRow("14") << m.commandDocument(14, true) << one("requestCast", "11");
        QTest::newRow("15") << m.commandDocument(15, true) << one("requestCast", "12");
        // Codes that need a client address, and codes outside the range such as -1 and 21, give an
        // empty array in this form instead of a half-filled document.
        for (int c : {7, 8, 9, 10, 11, 12, 16, 17, 18, 19, 20, -1, 21})
            QTest::newRow(qPrintable(QStringLiteral("%1 in the address form").arg(c)))
                << m.commandDocument(c, true) << QByteArray();
        const char* ip = "198.18.0.7";
        // The address form is static and needs no Messenger. In these rows the value equals the
        // flag passed; 7 and 12 both write allowClientCast.
        QTest::newRow("ip 7") << Messenger::commandDocument(7, ip, true) << two("allowClientCast", "true", ip);
        QTest::newRow("ip 8") << Messenger::commandDocument(8, ip, true) << two("assignHost", "true", ip);
        QTest::newRow("ip 9") << Messenger::commandDocument(9, ip, false) << two("assignFullScreen", "false", ip);
        QTest::newRow("ip 10") << Messenger::commandDocument(10, ip, true) << two("assignClientCast", "true", ip);
        QTest::newRow("ip 11") << Messenger::commandDocument(11, ip, true)
                               << QByteArray("{\n    \"clientIP\": \"198.18.0.7\",\n    \"disconnectWithServer\": true\n}\n");
        QTest::newRow("ip 12") << Messenger::commandDocument(12, ip, false) << two("allowClientCast", "false", ip);
        QTest::newRow("ip 16") << Messenger::commandDocument(16, ip, true) << two("allowCtrl", "true", ip);
        QTest::newRow("ip 17") << Messenger::commandDocument(17, ip, false) << two("allowAnno", "false", ip);
        // Codes 18 and 19 concern all clients, so the address is accepted but left out of the
        // document.
        QTest::newRow("ip 18") << Messenger::commandDocument(18, ip, true) << one("allowAllCtrl", "true");
        QTest::newRow("ip 19") << Messenger::commandDocument(19, ip, false) << one("allowAllAnno", "false");
        QTest::newRow("ip 20 true") << Messenger::commandDocument(20, ip, true)
                                    << QByteArray("{\n    \"clientIP\": \"198.18.0.7\",\n    \"kickCasting\": true\n}\n");
        // With false the kickCasting key is missing altogether rather than written as false,
        // leaving the address alone.
        QTest::newRow("ip 20 false") << Messenger::commandDocument(20, ip, false)
                                     << QByteArray("{\n    \"clientIP\": \"198.18.0.7\"\n}\n");
        // The address is text from outside, so a quote in it must become \" or it would end the
        // JSON string early.
        QTest::newRow("ip with a quote is escaped")
            << Messenger::commandDocument(8, QStringLiteral("a\"b"), true) << two("assignHost", "true", "a\\\"b");
        // The reverse of the loop above: codes that belong to the form without an address, and
        // codes out of range, give an empty array here.
        for (int c : {0, 1, 2, 3, 4, 5, 6, 13, 14, 15, -3, 99})
            QTest::newRow(qPrintable(QStringLiteral("%1 in the flag form").arg(c)))
                << Messenger::commandDocument(c, ip, true) << QByteArray();
    }

    void documents()
    {
        QFETCH(QByteArray, doc);
        QFETCH(QByteArray, expected);
        // Byte for byte, so a change in key order, indent or the final newline fails even if the
        // JSON means the same.
        QCOMPARE(doc, expected);
    }

    void received_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("events");
        // versionCode ends the handling of its document: becomeHost beside it raises nothing.
        QTest::newRow("version only") << "{\"versionCode\":2,\"becomeHost\":true}" << QStringList{"version 2"};
        // castStatus does not end the document, so allowCast after it is still reported, and in
        // that order.
        QTest::newRow("cast status then allow cast")
            << "{\"castStatus\":1,\"allowCast\":1}" << QStringList{"cmd 7 int 1", "cmd 4 int 1"};
        QTest::newRow("allowConnect false ends the piece") << "{\"allowConnect\":false,\"allowCast\":1}"
                                                           << QStringList{};
        // The kind travels as the signal's number. The next row has no castType, and then the
        // request is not reported at all.
        QTest::newRow("request with kind") << "{\"requestCastClient\":\"A\",\"castType\":10}"
                                           << QStringList{"invite 10"};
        QTest::newRow("request without kind") << "{\"requestCastClient\":\"A\"}" << QStringList{};
        QTest::newRow("two documents in order")
            << "{\"becomeHost\":true}\n{\"transferHost\":true}" << QStringList{"cmd 0 bool 1", "cmd 1 bool 1"};
        // Input is parsed line by line. None of these three lines is a whole object by itself, so
        // all of them are dropped.
        QTest::newRow("indented document ignored") << "{\n    \"becomeHost\": true\n}\n" << QStringList{};
        // A null versionCode must not end the document the way a number does, or becomeHost would
        // be lost.
        QTest::newRow("null counts as absent") << "{\"versionCode\":null,\"castStatus\":null,\"becomeHost\":false}"
                                               << QStringList{"cmd 0 bool 0"};
        // The four modes are independent: one document may report all of them, and a negative
        // value passes unchanged.
        QTest::newRow("modes, first time each") << "{\"controlMode\":0,\"annotationMode\":1,\"castMode\":2,\"fileMode\":-1}"
                                                << QStringList{"control 0", "annotation 1", "cast 2", "file -1"};
        // A new Messenger behaves as if its control mode were already -8, so receiving that value
        // changes nothing.
        QTest::newRow("mode of -8 at first is no change") << "{\"controlMode\":-8}" << QStringList{};
        // Among the remaining keys one wins per document. disconnectWithServer is taken here, and
        // the client list beside it is not reported.
        QTest::newRow("only the first of the rest")
            << "{\"disconnectWithServer\":true,\"clientList\":[]}" << QStringList{"cmd 5 bool 1"};
        QTest::newRow("client list") << "{\"clientList\":[{\"ClientIp\":\"198.18.0.9\"}]}" << QStringList{"client list"};
        QTest::newRow("invitation") << "{\"castInvitation\":\"Host\"}" << QStringList{"cmd 2 text"};
        // The list on line one gives way to the one on line three. The list on the last line does
        // not count because disconnectWithServer wins there, so line three is the newest and is
        // reported before cmd 5.
        QTest::newRow("of several client lists, the last")
            << "{\"clientList\":[]}\n{\"becomeHost\":true}\n{\"clientList\":[{\"ClientIp\":\"198.18.0.9\"}]}\n"
               "{\"disconnectWithServer\":true,\"clientList\":[]}"
            << QStringList{"cmd 0 bool 1", "client list", "cmd 5 bool 1"};
        QTest::newRow("allow client cast") << "{\"allowClientCast\":false}" << QStringList{"cmd 8 bool 0"};
        QTest::newRow("text number gives 0") << "{\"castStatus\":\"x\"}" << QStringList{"cmd 7 int 0"};
        QTest::newRow("fraction rounds") << "{\"allowCast\":0.6}" << QStringList{"cmd 4 int 1"};
        // Each bad line costs only itself: the valid document at the end still raises its signal.
        QTest::newRow("malformed, array, number, unknown keys")
            << "{\"becomeHost\":tru\n[1,2]\n42\n{\"whatever\":1,\"\\u0000\":2}\n{\"becomeHost\":true}"
            << QStringList{"cmd 0 bool 1"};
    }

    void received()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, events);
        Messenger m(kNobody);
        Recorder r(&m);
        // Called directly, so the parser runs without a socket and its signals are recorded by the
        // time the call returns.
        m.dealStateMessage(text);
        QCOMPARE(r.events, events);
        // Only the service's own word disconnects this sender.
        QCOMPARE(m.linkEnd(), events.contains(QStringLiteral("cmd 5 bool 1")) ? ModeratorLinkEnd::Dismissed
                                                                              : ModeratorLinkEnd::None);
        // A text signal carries the one document that raised it.
        for (const QString& t : r.texts)
            QVERIFY(text.split(QLatin1Char('\n')).contains(t));
    }

    // The last mode is remembered between calls: the second 0 is silent and the change to 1 is
    // signalled.
    void modesSignalOnlyOnChange()
    {
        Messenger m(kNobody);
        Recorder r(&m);
        m.dealStateMessage(QStringLiteral("{\"controlMode\":0}"));
        m.dealStateMessage(QStringLiteral("{\"controlMode\":0}"));
        m.dealStateMessage(QStringLiteral("{\"controlMode\":1}"));
        QCOMPARE(r.events, (QStringList{"control 0", "control 1"}));
    }

    void heartbeatAnswerResetsCount()
    {
        Messenger m(kNobody);
        m.dealStateMessage(QStringLiteral("{\"hostHeartBeat\":\"success\"}"));
        // sendHeartbeat runs only while linked; the count is read directly.
        QCOMPARE(m.missedBeats(), short(0));
    }

    void badInputIsDroppedAndLogged()
    {
        logLines.clear();
        Messenger m(kNobody);
        Recorder r(&m);
        // The first object is cut by a line break, so both halves are dropped and each is logged
        // with its text. The third line is valid but has no known key, so its key is logged by
        // name.
        m.dealStateMessage(QStringLiteral("{\"becomeHost\":\n<b>not json</b>\n{\"odd\":1}\n"));
        QVERIFY(r.events.isEmpty());
        QVERIFY(logged(QStringLiteral("dropped a line that is not a JSON object: {\"becomeHost\":")));
        QVERIFY(logged(QStringLiteral("dropped a line that is not a JSON object: <b>not json</b>")));
        QVERIFY(logged(QStringLiteral("ignored keys odd")));

        // A client list of 500 with names full of markup and control
        // characters goes to the window whole and quickly.
        QJsonArray list;
        // The indices give distinct addresses: number 499 ends in 1.249. The names hold control
        // characters and a line break.
        for (int i = 0; i < 500; ++i)
            list.append(QJsonObject{{"ClientIp", QStringLiteral("198.18.%1.%2").arg(i / 250).arg(i % 250)},
                                    {"ClientModel", QStringLiteral("<b>PC</b>\x01\x1b[31m%1\r\n").arg(i)},
                                    {"device_os", 1}, {"screening", false}});
        // Serialising escapes the \r\n in the names, so the document stays on a single line; a raw
        // line break would have it split and dropped.
        const QString doc = QString::fromUtf8(QJsonDocument(QJsonObject{{"clientList", list}}).toJson(QJsonDocument::Compact));
        QElapsedTimer t;
        t.start();
        m.dealStateMessage(doc);
        QVERIFY(t.elapsed() < 1000);
        QCOMPARE(r.events, QStringList{"client list"});
        // Equality with the sent text shows that no entry was cut and no name altered on the way.
        QCOMPARE(r.texts.first(), doc);
    }

    // The transport, fed by a raw server: split documents, huge lines and
    // a last document without its newline.
    void transportBuffersLines()
    {
        logLines.clear();
        QTcpServer server;
        QVERIFY2(server.listen(QHostAddress(kRaw), 0), qPrintable(server.errorString()));
        Messenger m(kRaw, server.serverPort());
        Recorder r(&m);
        m.sendinfo();
        QTRY_VERIFY(server.hasPendingConnections());
        QTcpSocket* s = server.nextPendingConnection();
        // The wait runs the event loop for both ends and lets each piece arrive as a read of its
        // own, so pieces are not merged into one.
        auto put = [s](const QByteArray& b) {
            s->write(b);
            s->flush();
            QTest::qWait(100);
        };
        // The first piece breaks off inside a key and the second ends one document and begins the
        // next. After it only the version may be reported; becomeHost has to wait for its last
        // bytes.
        put("{\"versionCo");
        put("de\":3}\n{\"becomeHost\"");
        QCOMPARE(r.events, QStringList{"version 3"});
        put(":true}\n");
        QCOMPARE(r.events, (QStringList{"version 3", "cmd 0 bool 1"}));
        // Over a megabyte on one line: dropped up to its newline, logged,
        // and the next line still counts.
        const QByteArray big(1024 * 1024 + 10, 'x');
        QElapsedTimer t;
        t.start();
        // The line is 1,048,586 bytes, so it goes out as sixteen pieces of 65,536 and one of 10,
        // with no newline yet.
        for (int i = 0; i < big.size(); i += 64 * 1024)
            s->write(big.mid(i, 64 * 1024));
        s->flush();
        // The leading newline ends the oversized line; the document after it must be parsed as
        // usual.
        put("\n{\"castStatus\":-1}\n");
        QTRY_COMPARE(r.events.size(), 3);
        QCOMPARE(r.events.last(), QStringLiteral("cmd 7 int -1"));
        QVERIFY(t.elapsed() < 3000);
        QVERIFY(logged(QStringLiteral("dropped a line of 1048586 bytes")));
        // The same with the line and its newline in one piece.
        logLines.clear();
        // 600 * 1024 is 614,400 bytes, so a line well under a megabyte is over the limit too. The
        // logged size leaves out the newline.
        put(QByteArray(600 * 1024, 'y') + "\n{\"castStatus\":0}\n");
        QTRY_COMPARE(r.events.size(), 4);
        QVERIFY(logged(QStringLiteral("dropped a line of 614400 bytes")));
        // A NUL ends a line's text; a last document without newline is taken.
        put(QByteArray("{\"transferHost\":true}\0garbage\n", 30));
        // A complete object is acted on without its newline, unlike the unfinished pieces at the
        // start of this test.
        put("{\"allowClientCast\":true}");
        QCOMPARE(r.events.mid(4), (QStringList{"cmd 1 bool 1", "cmd 8 bool 1"}));
    }

    // A service that writes thousands of client lists at once, then keeps
    // writing: each line is parsed once, only the newest list of a read
    // reaches the window, the event loop is never held up long, and the
    // bytes wait in the kernel rather than in our memory.
    void clientListBurstsAreCoalesced()
    {
        // The number makes each line unique, so a test can tell which list got through. Keys are
        // compact and sorted, so the reported text equals the line without its newline.
        auto listLine = [](int n) {
            return QByteArray("{\"clientList\":[{\"ClientIp\":\"198.18.0.9\",\"ClientModel\":\"PC ") +
                   QByteArray::number(n) + "\"}]}\n";
        };
        // Straight into the transport: one read, one list.
        {
            Messenger m(kNobody);
            Recorder r(&m);
            QByteArray burst;
            for (int i = 0; i < 8000; ++i)
                burst += listLine(i);
            QElapsedTimer t;
            t.start();
            // consume does its work before it returns, so the time covers all 8,000 lines and the
            // single event can be checked straight away.
            m.socketOwner()->consume(burst);
            QVERIFY2(t.elapsed() < 500, qPrintable(QString::number(t.elapsed())));
            QCOMPARE(r.events, QStringList{"client list"});
            QCOMPARE(r.texts, QStringList{QString::fromLatin1(listLine(7999).trimmed())});
        }
        // Over a socket: 8,000 lines at once, then a megabyte more.
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress(kRaw), 0));
        Messenger m(kRaw, server.serverPort());
        Recorder r(&m);
        m.sendinfo();
        QTRY_VERIFY(server.hasPendingConnections());
        QTcpSocket* s = server.nextPendingConnection();
        QByteArray all;
        int n = 0;
        while (n < 8000)
            all += listLine(n++);
        // The first 8,000 lines come to 534,890 bytes (63 each plus the digits); this loop goes on
        // until there are at least 1,196,032.
        while (all.size() < 144 * 1024 + 1024 * 1024)
            all += listLine(n++);
        // n has already moved past the last line written, hence n - 1.
        const QString newest = QString::fromLatin1(listLine(n - 1).trimmed());
        QElapsedTimer gapClock;
        gapClock.start();
        qint64 longestGap = 0, last = 0;
        QTimer tick;
        // The timer shares its thread with the socket's reads, so a late tick shows how long one
        // read kept the event loop from other work.
        connect(&tick, &QTimer::timeout, this, [&] {
            longestGap = qMax(longestGap, gapClock.elapsed() - last);
            last = gapClock.elapsed();
        });
        tick.start(5);
        s->write(all);
        // Waiting for the very last list shows that merging never loses the final state, however
        // many earlier lists were skipped.
        QTRY_VERIFY_WITH_TIMEOUT(!r.texts.isEmpty() && r.texts.last() == newest, 10000);
        tick.stop();
        QVERIFY2(longestGap < 100, qPrintable(QString::number(longestGap)));
        // One list per slice read, not one per line.
        QVERIFY2(r.events.size() <= all.size() / SocketOwner::kReadSliceBytes + 4,
                 qPrintable(QString::number(r.events.size())));
        // Qt takes 0 as an unlimited buffer. A limit makes the socket stop reading when full, so
        // the sender is slowed by TCP.
        QVERIFY(m.socketOwner()->tcpSocket()->readBufferSize() > 0);
    }

    void helloAndHeartbeatOnTheWire()
    {
        Service service;
        QVERIFY2(service.peer.listen(QHostAddress(kService), 0), qPrintable(service.peer.errorString()));
        Messenger m(kService, service.peer.port());
        Recorder r(&m);
        m.sendinfo();
        QTRY_VERIFY_WITH_TIMEOUT(service.withKey("hostHeartBeat").size() >= 4, 6000);
        // The hello must be the very first document on the connection, before any heartbeat.
        QCOMPARE(service.docs.first().bytes + '\n', m.helloDocument());
        const QList<Doc> beats = service.withKey("hostHeartBeat");
        // Beats are due about once a second; the bounds leave room for a busy machine. Four beats
        // give three gaps to check.
        for (int i = 1; i < beats.size(); ++i) {
            const qint64 gap = beats.at(i).ms - beats.at(i - 1).ms;
            QVERIFY2(gap > 800 && gap < 1300, qPrintable(QString::number(gap)));
        }
        QCOMPARE(beats.first().bytes + '\n', m.heartbeatDocument());
        // Answered beats keep the count low and the link up.
        QVERIFY(m.missedBeats() <= 1);
        QVERIFY(r.events.isEmpty());

        // Commands from the window arrive as their documents, in order.
        m.slotSendMessage(3, true);
        m.slotSendMessage(8, QStringLiteral("198.18.0.4"), true);
        // Code 21 has an empty document in the table above, so there is nothing to wait for; the
        // two commands before it must still arrive.
        m.slotSendMessage(21, true);
        // assignHost was sent after requestCast on the same connection, so once it is here the
        // other is as well.
        QTRY_VERIFY(!service.withKey("assignHost").isEmpty());
        QCOMPARE(service.withKey("requestCast").first().bytes + '\n', m.commandDocument(3, true));
        QCOMPARE(service.withKey("assignHost").first().bytes + '\n',
                 Messenger::commandDocument(8, QStringLiteral("198.18.0.4"), true));

        // "allowConnect" true says hello again on the same connection.
        service.peer.send("{\"allowConnect\":true}\n");
        QTRY_COMPARE(service.withKey("clientName").size(), 2);
        // Index 0 shows that the newest document still came over the first connection, not over a
        // new one.
        QCOMPARE(service.docs.last().connection, 0);

        // The user's disconnect: the heartbeat stops and nothing is reported.
        m.sendDisconnect();
        // Beats are counted only after the service has seen the close, so one still on its way
        // cannot spoil the comparison.
        QTRY_COMPARE(service.closed, 1);
        const int beatsAtEnd = service.withKey("hostHeartBeat").size();
        // Longer than one beat interval, so a timer left running would show up as another
        // document.
        QTest::qWait(1500);
        QCOMPARE(service.withKey("hostHeartBeat").size(), beatsAtEnd);
        QVERIFY(r.events.isEmpty());
        QCOMPARE(m.linkEnd(), ModeratorLinkEnd::None);
    }

    void silentServiceEndsTheLink()
    {
        Service service;
        // The connection stays open and beats are still received, so the missing answers are the
        // one sign of trouble.
        service.peer.setAnswerHeartbeats(false);
        QVERIFY2(service.peer.listen(QHostAddress(kService), 0), qPrintable(service.peer.errorString()));
        Messenger m(kService, service.peer.port());
        Recorder r(&m);
        QElapsedTimer t;
        t.start();
        m.sendinfo();
        QTRY_VERIFY_WITH_TIMEOUT(!r.events.isEmpty(), 10000);
        // Seven beats unanswered, then the link is given up: about 7 s.
        QCOMPARE(r.events, QStringList{"cmd 5 bool 1"});
        QVERIFY2(t.elapsed() > 6500 && t.elapsed() < 8500, qPrintable(QString::number(t.elapsed())));
        QTRY_COMPARE(service.closed, 1);
        // Exactly seven, so no beat goes out after the link is given up. At one a second that
        // agrees with the time bounds above.
        QCOMPARE(service.withKey("hostHeartBeat").size(), 7);
        QVERIFY(!m.heartbeatRunning());
        QCOMPARE(m.linkEnd(), ModeratorLinkEnd::Silent);
        // Long enough for another beat, which would expose a second report of the same loss.
        QTest::qWait(1500);
        QCOMPARE(r.events.size(), 1);
    }

    void killedServiceIsNoticedWithinASecond()
    {
        // On the heap so that it can be destroyed in the middle of the test while the Messenger
        // lives on.
        auto* service = new Service;
        QVERIFY2(service->peer.listen(QHostAddress(kService), 0), qPrintable(service->peer.errorString()));
        Messenger m(kService, service->peer.port());
        Recorder r(&m);
        m.sendinfo();
        // Two beats make sure the link is established, so the loss is not mistaken for a failed
        // first connection.
        QTRY_VERIFY_WITH_TIMEOUT(service->withKey("hostHeartBeat").size() >= 2, 4000);
        QElapsedTimer t;
        t.start();
        delete service;  // server and connection gone at once
        QTRY_VERIFY_WITH_TIMEOUT(!r.events.isEmpty(), 3000);
        QVERIFY2(t.elapsed() < 1300, qPrintable(QString::number(t.elapsed())));
        QCOMPARE(r.events, QStringList{"cmd 5 bool 1"});
        // A close by the other end is told apart from silence: the report comes long before seven
        // beats could go unanswered.
        QCOMPARE(m.linkEnd(), ModeratorLinkEnd::Closed);
        QTest::qWait(2200);
        QCOMPARE(r.events.size(), 1);
    }

    void refusedFirstConnectionReportsOnce()
    {
        // The port was free a moment ago and has no listener, so the connection is refused rather
        // than left to time out.
        Messenger m(kNobody, closedPort(kNobody));
        Recorder r(&m);
        QElapsedTimer t;
        t.start();
        m.sendinfo();
        // Nothing waits on this thread: sendinfo returns at once.
        QVERIFY(t.elapsed() < 200);
        QTRY_VERIFY_WITH_TIMEOUT(!r.events.isEmpty(), 5000);
        QCOMPARE(r.events, QStringList{"cmd 5 bool 1"});
        QCOMPARE(m.linkEnd(), ModeratorLinkEnd::Unreachable);
        QVERIFY(!m.heartbeatRunning());
        // Leaves time for a retry or a late beat, neither of which may raise a second report.
        QTest::qWait(2500);
        QCOMPARE(r.events.size(), 1);
    }

    void notAnAddressIsNeverLookedUp()
    {
        // A host name the system could resolve, so only the Messenger's own check of the address
        // keeps it from connecting.
        Messenger m(QStringLiteral("localhost"));
        Recorder r(&m);
        m.sendinfo();
        QTRY_COMPARE(r.events, QStringList{"cmd 5 bool 1"});
        // The socket was not left connecting or looking up a name; the report came without it.
        QCOMPARE(m.socketOwner()->tcpSocket()->state(), QAbstractSocket::UnconnectedState);
    }
};

// Supplies main with an application object, which the event loop behind sockets and timers needs.
// The moc file is included below because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestMessenger)
#include "tst_messenger.moc"
