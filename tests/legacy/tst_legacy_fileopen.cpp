// Opening a file on a receiver: the two commands on port 8121, and the file
// server that hands the announced file to that receiver and to nobody else.
// Every peer has its own loopback address; the server listens on 127.0.14.95.
#include "legacy/fileopen.h"
#include "legacy/loopback_peer.h"
#include "legacy/webserver.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Plays both ends of opening a file on a receiver over real loopback sockets. The main test starts
// the server, announces a file for one address, sends the two commands to a listening peer, then
// takes port and target out of the received bytes and fetches the file with them. fetch binds to a
// chosen source address, so the same helper acts as the receiver or as a stranger. The file, its
// random content and a neighbouring secret are written once in initTestCase and shared by the
// later tests.
const QString kServer = QStringLiteral("127.0.14.95");
const QString kReceiver = QStringLiteral("127.0.14.96");
const QString kStranger = QStringLiteral("127.0.14.97");

// status stays 0 when binding or connecting fails or no status line arrives, so a dead connection
// cannot pass for an expected HTTP code.
struct HttpAnswer {
    int status = 0;
    QByteArray headers;
    QByteArray body;
};

// One HTTP request from `source`, read to the end.
HttpAnswer fetch(const QString& source, quint16 port, const QByteArray& method, const QByteArray& target,
                 const QByteArray& extra = QByteArray())
{
    HttpAnswer a;
    QTcpSocket s;
    // Binding before connecting fixes the address the server sees as its peer. Without it the
    // system would choose the source, and the receiver and the stranger could not be told apart.
    // The local port is left to the system.
    if (!s.bind(QHostAddress(source)))
        return a;
    s.connectToHost(kServer, port);
    if (!s.waitForConnected(2000))
        return a;
    // extra lands before the closing blank line. An extra that carries its own blank line and a
    // body therefore ends the headers itself, and the last line break trails behind the body.
    s.write(method + ' ' + target + " HTTP/1.1\r\nHost: " + kServer.toLatin1() + "\r\nConnection: close\r\n" + extra +
            "\r\n");
    QByteArray all;
    QElapsedTimer t;
    t.start();
    // Ends on a complete answer, on a close by the server or after about five seconds, so a
    // hanging server fails the test instead of blocking it.
    while (t.elapsed() < 5000 && s.state() == QAbstractSocket::ConnectedState) {
        if (s.waitForReadyRead(200))
            all += s.readAll();
        // Done once the headers and the announced body are in.
        const int end = all.indexOf("\r\n\r\n");
        const QRegularExpression len(QStringLiteral("Content-Length: *(\\d+)"), QRegularExpression::CaseInsensitiveOption);
        const auto m = len.match(QString::fromLatin1(all.left(end)));
        // With the header end at 120 and a length of 300000, the answer is complete at 300124
        // bytes. A HEAD answer names a length but brings no body, so its headers are enough.
        // Without a length the loop waits for the close or the time limit.
        if (end >= 0 && m.hasMatch() && (method == "HEAD" || all.size() >= end + 4 + m.captured(1).toLongLong()))
            break;
    }
    // Collects what was still buffered when the connection closed and ended the loop.
    all += s.readAll();
    const int end = all.indexOf("\r\n\r\n");
    a.headers = all.left(end);
    a.body = end < 0 ? QByteArray() : all.mid(end + 4);
    // "HTTP/1.1 200 OK" splits into three parts and gives 200; an empty answer splits into one
    // part and gives 0.
    const QList<QByteArray> first = all.left(all.indexOf("\r\n")).split(' ');
    a.status = first.size() > 1 ? first.at(1).toInt() : 0;
    return a;
}
}  // namespace

class TestLegacyFileOpen : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    // The path has a space, letters outside ASCII and a plus sign, so folder and name both depend
    // on correct percent-encoding.
    QString file;
    QString secret;
    // Kept in memory to compare with what the server delivers, and to check that a refusal carries
    // none of it.
    QByteArray content;

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        QDir(dir.path()).mkpath(QStringLiteral("shared dir/é"));
        file = dir.path() + QStringLiteral("/shared dir/é/Notes ü+1.txt");
        content.resize(300000);
        for (int i = 0; i < content.size(); ++i)
            content[i] = char(QRandomGenerator::global()->bounded(256));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        secret = dir.path() + QStringLiteral("/shared dir/secret.txt");
        QFile s(secret);
        QVERIFY(s.open(QIODevice::WriteOnly));
        s.write("not for you");
    }

    // The lookup takes the suffix exactly as given: callers have to lower it first, as the "MP4"
    // rows show. An unknown suffix gives an empty type, not a default.
    void mediaTypes_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("type");
        QTest::newRow("c") << "c" << "text/plain";
        QTest::newRow("ts") << "ts" << "video/mp2ts";
        QTest::newRow("MP4 lowered") << QString(QStringLiteral("MP4")).toLower() << "video/mp4";
        QTest::newRow("mp2") << "mp2" << "audio/cedara";
        QTest::newRow("aac") << "aac" << "audio/aac";
        QTest::newRow("m3u") << "m3u" << "audio/x-mpegurl";
        QTest::newRow("m3u8") << "m3u8" << "application/vnd.apple.mpegurl";
        QTest::newRow("mkv") << "mkv" << "video/*";
        QTest::newRow("aif unknown") << "aif" << "";
        QTest::newRow("capital not found") << "MP4" << "";
    }
    void mediaTypes()
    {
        QFETCH(QString, suffix);
        QFETCH(QString, type);
        QCOMPARE(mimeTypeForSuffix(suffix), type);
    }

    void commandBytes()
    {
        QCOMPARE(FileOpenCommand::announcement(8990), QByteArray("auth\r\n test 8990 trelvo \r\n\r\n"));
        // The leading slash stays, while the slashes of the path itself become %2F. The letter ü
        // is encoded from its UTF-8 bytes C3 BC, and the space becomes %20, so the target holds no
        // raw space that would end it early.
        QCOMPARE(FileOpenCommand::openRequest(QStringLiteral("/home/a b/ü.txt"), QStringLiteral("text/plain")),
                 QByteArray("Openfile\r\nOpen /%2Fhome%2Fa%20b%2F%C3%BC.txt text/plain \r\n"));
        // An empty type still keeps the spaces on both sides of it, hence two in a row.
        QCOMPARE(FileOpenCommand::openRequest(QStringLiteral("/x.aif"), QString()),
                 QByteArray("Openfile\r\nOpen /%2Fx.aif  \r\n"));
        QCOMPARE(LegacyWebServer::encodedPath(QStringLiteral("/a~b-c_d.e")), QByteArray("/%2Fa~b-c_d.e"));
    }

    // The receiver gets both commands, fetches the announced file and gets
    // identical bytes; with 8989 busy the server and the announcement use 8990.
    void receiverFetchesTheAnnouncedFile()
    {
        // Held open for the whole test, so that the server's first choice of port is taken.
        QTcpServer busy;
        QVERIFY2(busy.listen(QHostAddress(kServer), 8989), qPrintable(busy.errorString()));
        LegacyWebServer server;
        QVERIFY(server.start(8989, 10, kServer));
        QCOMPARE(server.port(), quint16(8990));
        // Announced before the commands go out, because a receiver may fetch as soon as it has
        // read them.
        QVERIFY(server.announce(file, kReceiver));

        LoopbackPeer receiver(kReceiver, 8121);
        QVERIFY2(receiver.listening(), qPrintable(receiver.errorString()));
        receiver.answer({}, QByteArray());
        QTcpSocket commands;
        const QString type = mimeTypeForSuffix(QFileInfo(file).suffix().toLower());
        QVERIFY(FileOpenCommand::send(&commands, kReceiver, 8121, server.port(), file, type));
        const QByteArray expected = "auth\r\n test 8990 trelvo \r\n\r\nOpenfile\r\nOpen " +
                                    LegacyWebServer::encodedPath(file) + " text/plain \r\n";
        // Retried while events are processed, since the two commands may arrive in several pieces.
        QTRY_COMPARE(receiver.received, expected);

        // What a receiver does with it: the port from "auth", the target from "Open".
        const QList<QByteArray> auth = receiver.received.split('\n').at(1).trimmed().split(' ');
        // The second line is " test 8990 trelvo "; trimmed and split at spaces, its element 1 is
        // "8990".
        const quint16 port = quint16(auth.at(1).toUInt());
        // The trailing space in the search text skips "Openfile", which comes first. The target
        // then runs up to the next space.
        QByteArray open = receiver.received.mid(receiver.received.indexOf("Open ") + 5);
        const QByteArray target = open.left(open.indexOf(' '));
        // fetch blocks this thread without running its event loop, so the server has to answer
        // from threads of its own.
        const HttpAnswer got = fetch(kReceiver, port, "GET", target);
        QCOMPARE(got.status, 200);
        QCOMPARE(got.body.size(), content.size());
        QCOMPARE(QCryptographicHash::hash(got.body, QCryptographicHash::Sha256),
                 QCryptographicHash::hash(content, QCryptographicHash::Sha256));

        const HttpAnswer head = fetch(kReceiver, port, "HEAD", target);
        QCOMPARE(head.status, 200);
        QVERIFY(head.headers.contains("Content-Length: " + QByteArray::number(content.size())));
        QVERIFY(head.body.isEmpty());
    }

    // The first three rows ask for the announced target and differ in peer or method, giving 403
    // or 405. The others come from the right receiver with GET, so only the target can cause their
    // 404.
    void refusals_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("targetKind");
        QTest::addColumn<int>("status");
        QTest::newRow("another peer") << kStranger << QByteArray("GET") << "announced" << 403;
        QTest::newRow("post") << kReceiver << QByteArray("POST") << "announced" << 405;
        QTest::newRow("put") << kReceiver << QByteArray("PUT") << "announced" << 405;
        QTest::newRow("other file") << kReceiver << QByteArray("GET") << "secret" << 404;
        QTest::newRow("traversal") << kReceiver << QByteArray("GET") << "traversal" << 404;
        QTest::newRow("encoded traversal") << kReceiver << QByteArray("GET") << "encoded traversal" << 404;
        QTest::newRow("double encoded") << kReceiver << QByteArray("GET") << "double encoded" << 404;
        QTest::newRow("folder") << kReceiver << QByteArray("GET") << "folder" << 404;
        QTest::newRow("root") << kReceiver << QByteArray("GET") << "root" << 404;
        QTest::newRow("plain path") << kReceiver << QByteArray("GET") << "plain" << 404;
    }
    void refusals()
    {
        QFETCH(QString, source);
        QFETCH(QByteArray, method);
        QFETCH(QString, targetKind);
        QFETCH(int, status);
        // One server for every row: stopping one takes civetweb a while.
        static LegacyWebServer server;
        // Only the first row starts the server; later rows find it running and just announce
        // again.
        if (!server.isRunning())
            QVERIFY(server.start(8989, 10, kServer));
        QVERIFY(server.announce(file, kReceiver));
        // The secret lies next to the announced file's folder.
        const QString viaDotDot = dir.path() + QStringLiteral("/shared dir/é/../secret.txt");
        // Double encoding turns %2F into %252F, which one decoding brings back only to the text
        // %2F. The plain form keeps its slashes and lacks the extra leading one, so it decodes to
        // "/tmp/..." where the announced target decodes to "//tmp/...".
        QByteArray target;
        if (targetKind == QLatin1String("announced"))
            target = LegacyWebServer::encodedPath(file);
        else if (targetKind == QLatin1String("secret"))
            target = LegacyWebServer::encodedPath(secret);
        else if (targetKind == QLatin1String("traversal"))
            target = "/" + viaDotDot.toUtf8().toPercentEncoding("/.");  // a literal "/../"
        else if (targetKind == QLatin1String("encoded traversal"))
            target = LegacyWebServer::encodedPath(viaDotDot);
        else if (targetKind == QLatin1String("double encoded"))
            target = "/" + LegacyWebServer::encodedPath(file).mid(1).replace("%", "%25");
        else if (targetKind == QLatin1String("folder"))
            target = LegacyWebServer::encodedPath(QFileInfo(file).absolutePath());
        else if (targetKind == QLatin1String("root"))
            target = "/";
        else
            target = file.toUtf8().toPercentEncoding("/");
        const HttpAnswer got = fetch(source, server.port(), method, target,
                                     method == "POST" ? QByteArray("Content-Length: 2\r\n\r\nab") : QByteArray());
        QCOMPARE(got.status, status);
        // The status alone would not show a refusal that still sends file data, so the body is
        // checked for both files.
        QVERIFY(!got.body.contains("not for you"));
        QVERIFY(!got.body.contains(content.left(64)));
    }

    void unreadableFilesAreNotAnnounced()
    {
        LegacyWebServer server;
        // The server was never started: announce judges the path by itself and turns down a folder
        // as well as a missing file.
        QVERIFY(!server.announce(dir.path(), kReceiver));
        QVERIFY(!server.announce(dir.path() + QStringLiteral("/missing.txt"), kReceiver));
    }

    void portWalkIsBounded()
    {
        QTcpServer a, b;
        QVERIFY2(a.listen(QHostAddress(kServer), 18989), qPrintable(a.errorString()));
        QVERIFY2(b.listen(QHostAddress(kServer), 18990), qPrintable(b.errorString()));
        LegacyWebServer server;
        // The second argument counts the ports to try. Two from 18989 covers 18989 and 18990, both
        // taken; three reaches 18991. The failed start leaves the same object usable for the next
        // one.
        QVERIFY(!server.start(18989, 2, kServer));
        QVERIFY(!server.isRunning());
        QVERIFY(server.start(18989, 3, kServer));
        QCOMPARE(server.port(), quint16(18991));
        LegacyWebServer top;
        // A hundred ports from 65535 reach past the highest TCP port, and no bind can succeed on
        // this address, so start has to give up and return false.
        QVERIFY(!top.start(65535, 100, QStringLiteral("198.18.0.1")));  // no such local address
    }

    void noReceiverMeansNoCommand()
    {
        QTcpSocket commands;
        // Nothing listens on this address, so the connection fails and send reports it.
        QVERIFY(!FileOpenCommand::send(&commands, QStringLiteral("127.0.14.98"), 8121, 8989, file, QString()));
    }
};

QTEST_GUILESS_MAIN(TestLegacyFileOpen)
#include "tst_legacy_fileopen.moc"
