// The older moderator line client (never started by the program) against a
// raw server, and the fake receiver's document splitter.
#include "app/settings.h"
#include "fake_receiver/moderator_peer.h"
#include "link/checkackmanager.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

namespace {
// Apart from the addresses of the other link test, so the two programs can run at the same time
// without meeting.
const QString kService = QStringLiteral("127.0.64.1");
const QString kNobody = QStringLiteral("127.0.64.2");
}

class TestModeratorLineClient : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { saveDeviceName(QStringLiteral("Office-PC")); }

    void lines()
    {
        // Here clientOSType is the text "0", not a number, and the line has no newline at its end.
        QCOMPARE(CheckACKManager::helloLine(QStringLiteral("Office-PC")),
                 QByteArray("{\"clientName\":\"Office-PC\",\"clientOSType\":\"0\",\"protocol\":1}"));
        // The arguments are controlling, then annotating, but the keys are sorted, so the second
        // argument appears first.
        QCOMPARE(CheckACKManager::heartbeatLine(true, false),
                 QByteArray("{\"IsAnnotating\":false,\"IsControlling\":true,\"hostHeartBeat\":\"hostHeartBeat\"}"));
    }

    // Taking a request also clears it, so the sending loop cannot send it twice. Flags fall back
    // to false and numbers to -1, which means nothing is waiting.
    void pendingRequestsAreTakenOnce()
    {
        PendingModeratorRequests p;
        QVERIFY(!p.takeRequestCast());
        p.setRequestCast();
        QVERIFY(p.takeRequestCast());
        QVERIFY(!p.takeRequestCast());
        QCOMPARE(p.takeCastInvitationAnswer(), -1);
        p.setCastInvitationAnswer(1);
        QCOMPARE(p.takeCastInvitationAnswer(), 1);
        QCOMPARE(p.takeCastInvitationAnswer(), -1);
        // 7 is not an accepted answer, so it leaves nothing to take.
        p.setAllowClientCast(7);
        QCOMPARE(p.takeAllowClientCast(), -1);
        QString ip;
        int full = 0;
        p.setClientAction(1, QStringLiteral("198.18.0.3"), 1);
        QCOMPARE(p.takeClientAction(&ip, &full), 1);
        QCOMPARE(ip, QStringLiteral("198.18.0.3"));
        QCOMPARE(full, 1);
        QCOMPARE(p.takeClientAction(&ip, &full), -1);
    }

    void unreachableServiceReportsDisconnect()
    {
        PendingModeratorRequests p;
        QTcpServer probe;  // a port just given up: nobody listens there
        QVERIFY2(probe.listen(QHostAddress(kNobody), 0), qPrintable(probe.errorString()));
        const quint16 closed = probe.serverPort();
        probe.close();
        // The manager keeps a pointer to the requests, so p is declared first and outlives it.
        CheckACKManager m(&p, closed);
        // Attached before startWork so that an early state change is not missed.
        QSignalSpy state(&m, &CheckACKManager::stateChange);
        m.startWork(kNobody);
        QTRY_COMPARE_WITH_TIMEOUT(state.count(), 1, 6000);
        QCOMPARE(state.first().first().toInt(), 3);
    }

    void loopSendsPendingLinesAndReadsReplies()
    {
        QTcpServer server;
        QVERIFY2(server.listen(QHostAddress(kService), 0), qPrintable(server.errorString()));
        PendingModeratorRequests p;
        // Both requests are set before the start, so they are already waiting when the loop makes
        // its first pass.
        p.setAcceptHost(true);
        // The quotes in this address would close the JSON string and add a key "x" if it were
        // pasted in unescaped.
        p.setClientAction(3, QStringLiteral("198.18.0.5\",\"x\":\"y"), 0);
        CheckACKManager m(&p, server.serverPort());
        QSignalSpy state(&m, &CheckACKManager::stateChange);
        m.startWork(kService);
        QTRY_VERIFY(server.hasPendingConnections());
        QTcpSocket* s = server.nextPendingConnection();
        QByteArray got;
        // TCP may deliver the lines in several reads, so they are gathered until the heartbeat,
        // which comes after the pending lines.
        QTRY_VERIFY_WITH_TIMEOUT((got += s->readAll()).contains("hostHeartBeat"), 4000);
        // The hello has no newline, so the acceptHost line follows its closing brace directly.
        QVERIFY(got.startsWith(CheckACKManager::helloLine(QStringLiteral("Office-PC")) + "{\"acceptHost\": true}\n"));
        // The client's address stays inside its JSON string.
        QVERIFY2(got.contains("{\"disconnectWithServer\":true,\"clientIP\":\"198.18.0.5\\\",\\\"x\\\":\\\"y\"}\n"),
                 got.constData());
        s->write("{\"hostHeartBeat\":\"Success\"}");
        s->flush();
        // The next pass's command read: both codes, in table order.
        QTest::qWait(300);
        // Two documents in one write with nothing between them; becomeHost must give state 8 and
        // allowCast state 15.
        s->write("{\"becomeHost\":true}{\"allowCast\":true}");
        s->flush();
        QTRY_VERIFY_WITH_TIMEOUT(state.count() >= 2, 5000);
        QCOMPARE(state.at(0).first().toInt(), 8);
        QCOMPARE(state.at(1).first().toInt(), 15);
        // Ends the loop while the server and the pending requests still exist.
        m.stopWork();
    }

    void splitDocuments_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QList<QByteArray>>("docs");
        QTest::addColumn<QByteArray>("rest");
        QTest::addColumn<QByteArray>("stray");
        QTest::newRow("two indented") << QByteArray("{\n \"a\": 1\n}\n{\n \"b\": 2\n}\n")
                                      << QList<QByteArray>{"{\n \"a\": 1\n}", "{\n \"b\": 2\n}"} << QByteArray()
                                      << QByteArray();
        // Braces inside a string must not count, nor may an escaped quote end the string; the
        // nested object must not end its document early.
        QTest::newRow("braces and quotes in strings")
            << QByteArray("{\"n\":\"}{\\\"}\"}{\"m\":{\"x\":1}}")
            << QList<QByteArray>{"{\"n\":\"}{\\\"}\"}", "{\"m\":{\"x\":1}}"} << QByteArray() << QByteArray();
        // The incomplete tail stays in the buffer so that the next read can finish it.
        QTest::newRow("unfinished kept") << QByteArray("{\"a\":1}{\"b\":") << QList<QByteArray>{"{\"a\":1}"}
                                         << QByteArray("{\"b\":") << QByteArray();
        // Bytes outside any object are handed back separately, here without the space that
        // followed them.
        QTest::newRow("stray bytes") << QByteArray("xy {\"a\":1}") << QList<QByteArray>{"{\"a\":1}"} << QByteArray()
                                     << QByteArray("xy");
    }

    void splitDocuments()
    {
        QFETCH(QByteArray, input);
        QFETCH(QList<QByteArray>, docs);
        QFETCH(QByteArray, rest);
        QFETCH(QByteArray, stray);
        QByteArray buffer = input, gotStray;
        // The buffer is edited in place: what was split off is removed, and only the unfinished
        // rest remains.
        QCOMPARE(ModeratorPeer::splitDocuments(&buffer, &gotStray), docs);
        QCOMPARE(buffer, rest);
        QCOMPARE(gotStray, stray);
    }

    void unescape()
    {
        // After C++ escaping the input is a\nb\x41\\\" and it becomes a, a line feed, b, A, one
        // backslash and one quote.
        QCOMPARE(ModeratorPeer::unescape(QStringLiteral("a\\nb\\x41\\\\\\\"")), QByteArray("a\nbA\\\""));
        // The hex: prefix switches to pairs of digits: 7b and 7d are the two braces.
        QCOMPARE(ModeratorPeer::unescape(QStringLiteral("hex:7b7d")), QByteArray("{}"));
    }
};

QTEST_MAIN(TestModeratorLineClient)
#include "tst_moderator_line_client.moc"
