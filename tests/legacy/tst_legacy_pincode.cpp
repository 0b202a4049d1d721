// The web PIN check against a small PIN service and receivers, each on its
// own loopback address; and the address codes.
#include "app/settings.h"
#include "legacy/loopback_peer.h"
#include "legacy/pincode.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>

namespace {
// Runs the PIN check against a scripted HTTP service and a listening receiver, and tests the
// conversions between addresses and their codes. A test sets the service's next answer, calls
// checkPinCode and compares the whole list of emitted status codes. The service address travels
// through the settings file, so initTestCase writes it before a PinCode is created. The service
// object is shared by the tests, which therefore set its answer fields themselves.
const QString kService = QStringLiteral("127.0.14.81");
const quint16 kServicePort = 18081;

// Answers every POST with the scripted body (or never, when silent), and
// records the last request.
class PinService : public QObject {
public:
    QByteArray body;
    // A silent service still records and counts the request; it just leaves the connection open
    // without an answer.
    bool silent = false;
    int httpStatus = 200;
    QByteArray lastRequest;
    // Counts complete requests and is not reset between tests, so tests compare it with a value
    // taken beforehand.
    int requests = 0;
    bool listen() { return server.listen(QHostAddress(kService), kServicePort); }
    QString errorString() const { return server.errorString(); }
    PinService()
    {
        connect(&server, &QTcpServer::newConnection, this, [this] {
            // Drains the queue, as more than one connection may be waiting.
            while (QTcpSocket* s = server.nextPendingConnection()) {
                // One buffer per connection, because a request can arrive in pieces. The
                // disconnected handler below owns its release.
                auto* buffer = new QByteArray;
                // The socket is the sender of this signal, so it is deleted later and not inside
                // its own handler.
                connect(s, &QTcpSocket::disconnected, s, [s, buffer] {
                    delete buffer;
                    s->deleteLater();
                });
                connect(s, &QTcpSocket::readyRead, this, [this, s, buffer] {
                    *buffer += s->readAll();
                    const int end = buffer->indexOf("\r\n\r\n");
                    if (end < 0)
                        return;
                    const QRegularExpression len(QStringLiteral("Content-Length: *(\\d+)"),
                                                 QRegularExpression::CaseInsensitiveOption);
                    const auto m = len.match(QString::fromLatin1(buffer->left(end)));
                    // With the header end at 200 and the 18 bytes of "tv_pin_code=222222", the
                    // request is complete at 222 bytes. Without a length header the body counts as
                    // empty.
                    if (buffer->size() < end + 4 + (m.hasMatch() ? m.captured(1).toInt() : 0))
                        return;
                    lastRequest = *buffer;
                    ++requests;
                    buffer->clear();
                    // Checked after the request is counted, so that a test can wait for its
                    // arrival even when no answer follows.
                    if (silent)
                        return;
                    s->write("HTTP/1.1 " + QByteArray::number(httpStatus) +
                             " X\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                             QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    s->flush();
                    // Stays last: with nothing left to write it can emit disconnected at once, and
                    // that frees the buffer.
                    s->disconnectFromHost();
                });
            }
        });
    }

private:
    QTcpServer server;
};

void setService(const QString& value)
{
    // The object writes its changes to the file when it is destroyed, so the value is stored by
    // the time the function returns.
    QSettings s(extendSettingsPath(), QSettings::IniFormat);
    s.setValue(QStringLiteral("pin_service_server"), value);
}

// Takes the first argument of each recorded signal in order, so comparing lists checks the
// sequence as well as the values.
QList<int> codes(const QSignalSpy& spy)
{
    QList<int> out;
    for (const auto& args : spy)
        out << args.at(0).toInt();
    return out;
}
}  // namespace

class TestLegacyPinCode : public QObject {
    Q_OBJECT
    PinService service;
    LoopbackPeer receiver;

public:
    TestLegacyPinCode() : receiver(QStringLiteral("127.0.14.82"), 8121) {}

private slots:
    void initTestCase()
    {
        QVERIFY2(service.listen(), qPrintable(service.errorString()));
        QVERIFY2(receiver.listening(), qPrintable(receiver.errorString()));
        receiver.answer({}, QByteArray());
        setService(QStringLiteral("http://%1:%2").arg(kService).arg(kServicePort));
    }

    // Each run starts with 0. Then 1 means the receiver accepted a connection, -2 a valid address
    // that did not, -3 an answer without a usable address and -1 a failed request. The address is
    // kept for 1 and -2 and stays empty for -3 and -1.
    void statuses_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("http");
        QTest::addColumn<QList<int>>("expected");
        QTest::addColumn<QString>("ip");
        QTest::newRow("found, reachable") << QByteArray("{\"status\":\"OK\",\"ipAddress\":\"127.0.14.82\"}") << 200
                                          << QList<int>{0, 1} << "127.0.14.82";
        // After JSON decoding the value still has quote characters around the address, and they
        // have to be stripped.
        QTest::newRow("quoted address") << QByteArray("{\"status\":\"OK\",\"ipAddress\":\"\\\"127.0.14.82\\\"\"}") << 200
                                        << QList<int>{0, 1} << "127.0.14.82";
        QTest::newRow("found, unreachable") << QByteArray("{\"status\":\"OK\",\"ipAddress\":\"127.0.14.83\"}") << 200
                                            << QList<int>{0, -2} << "127.0.14.83";
        QTest::newRow("lower-case ok") << QByteArray("{\"status\":\"ok\",\"ipAddress\":\"127.0.14.82\"}") << 200
                                       << QList<int>{0, -3} << "";
        QTest::newRow("empty address") << QByteArray("{\"status\":\"OK\",\"ipAddress\":\"\"}") << 200
                                       << QList<int>{0, -3} << "";
        QTest::newRow("missing address") << QByteArray("{\"status\":\"OK\"}") << 200 << QList<int>{0, -3} << "";
        // A name is not looked up; only a numeric address is accepted.
        QTest::newRow("host name") << QByteArray("{\"status\":\"OK\",\"ipAddress\":\"receiver.example\"}") << 200
                                   << QList<int>{0, -3} << "";
        QTest::newRow("octet too large") << QByteArray("{\"status\":\"OK\",\"ipAddress\":\"127.0.14.300\"}") << 200
                                         << QList<int>{0, -3} << "";
        QTest::newRow("not json") << QByteArray("<html>") << 200 << QList<int>{0, -3} << "";
        // The body is the same as in the first row, so only the HTTP status can cause the failure.
        QTest::newRow("http error") << QByteArray("{\"status\":\"OK\",\"ipAddress\":\"127.0.14.82\"}") << 500
                                    << QList<int>{0, -1} << "";
    }
    void statuses()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, http);
        QFETCH(QList<int>, expected);
        QFETCH(QString, ip);
        service.body = answer;
        service.httpStatus = http;
        service.silent = false;
        PinCode pin;
        QSignalSpy spy(&pin, &PinCode::pincode_status);
        pin.checkPinCode(QStringLiteral("12 4+&="));
        QTRY_COMPARE_WITH_TIMEOUT(spy.size(), expected.size(), 7000);
        // Leaves time for a surplus signal, which the list comparison would then show.
        QTest::qWait(50);
        QCOMPARE(codes(spy), expected);
        QCOMPARE(pin.getIp(), ip);
        QVERIFY(service.lastRequest.startsWith("POST /auth.php HTTP/1.1\r\n"));
        QVERIFY(service.lastRequest.contains("Content-Type: application/x-www-form-urlencoded\r\n"));
        // The space becomes %20, and the plus, ampersand and equals signs are encoded too. A raw
        // ampersand would end the field, and a raw plus would be read as a space.
        QVERIFY(service.lastRequest.endsWith("\r\n\r\ntv_pin_code=12%204%2B%26%3D"));
    }

    void silentServiceTimesOut()
    {
        service.silent = true;
        service.httpStatus = 200;
        PinCode pin;
        QSignalSpy spy(&pin, &PinCode::pincode_status);
        QElapsedTimer t;
        t.start();
        pin.checkPinCode(QStringLiteral("111111"));
        QTRY_COMPARE_WITH_TIMEOUT(spy.size(), 2, 8000);
        QCOMPARE(codes(spy), (QList<int>{0, -1}));
        // The failure has to come from a timeout of about six seconds, not from an early error;
        // the wait above allows up to eight.
        QVERIFY2(t.elapsed() >= 5900, qPrintable(QString::number(t.elapsed())));
    }

    void secondCheckReplacesPending()
    {
        service.silent = true;
        service.httpStatus = 200;
        PinCode pin;
        QSignalSpy spy(&pin, &PinCode::pincode_status);
        const int start = service.requests;
        pin.checkPinCode(QStringLiteral("111111"));
        // The first request must have reached the silent service before the script changes, or it
        // would be answered as well.
        QTRY_COMPARE(service.requests, start + 1);
        const int before = service.requests;
        service.silent = false;
        service.body = "{\"status\":\"OK\",\"ipAddress\":\"127.0.14.82\"}";
        pin.checkPinCode(QStringLiteral("222222"));
        QTRY_COMPARE_WITH_TIMEOUT(spy.size(), 4, 7000);
        // The first request ends as a failure, the second finds the receiver.
        QCOMPARE(codes(spy), (QList<int>{0, 0, -1, 1}));
        QCOMPARE(service.requests, before + 1);
        QVERIFY(service.lastRequest.endsWith("tv_pin_code=222222"));
    }

    void noServiceMeansOff()
    {
        setService(QString());
        PinCode pin;
        QVERIFY(pin.endpoint().isEmpty());
        QSignalSpy spy(&pin, &PinCode::pincode_status);
        const int before = service.requests;
        pin.checkPinCode(QStringLiteral("123456"));
        // Compared without waiting: with no service set, both codes are emitted before
        // checkPinCode returns.
        QCOMPARE(codes(spy), (QList<int>{0, -1}));
        QTest::qWait(100);
        QCOMPARE(service.requests, before);
        // Puts the address back for tests that run later.
        setService(QStringLiteral("http://%1:%2").arg(kService).arg(kServicePort));
    }

    // Scheme, host and port survive, and the path is always replaced by /auth.php. A bare host
    // gets http. Another scheme or user info gives an empty address, which switches the check off.
    void endpoints_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("endpoint");
        QTest::newRow("host") << "198.18.0.5" << "http://198.18.0.5/auth.php";
        QTest::newRow("with port") << "http://198.18.0.5:8080" << "http://198.18.0.5:8080/auth.php";
        QTest::newRow("path ignored") << "http://pins.example/x?y" << "http://pins.example/auth.php";
        QTest::newRow("https refused") << "https://pins.example" << "";
        QTest::newRow("user info refused") << "http://a:b@pins.example" << "";
        QTest::newRow("empty") << "" << "";
    }
    void endpoints()
    {
        QFETCH(QString, setting);
        QFETCH(QString, endpoint);
        QCOMPARE(PinCode::endpointFor(setting).toString(), endpoint);
    }

    void addressCodes()
    {
        // Each octet becomes one byte, the first one highest: 198, 18, 1, 20 are C6, 12, 01, 14.
        QCOMPARE(ipToNumber(QStringLiteral("198.18.1.20")), quint64(0xC6120114));
        QCOMPARE(numberToBase16(0xC6120114), QStringLiteral("C6120114"));
        // Each digit holds five bits: 3, 3, 1, 4, 0, 8 and K, which stands for 20.
        QCOMPARE(numberToBase32(0xC6120114), QStringLiteral("331408K"));
        QCOMPARE(numberToIp(base32ToNumber("331408K")), QStringLiteral("198.18.1.20"));
        // Codes are padded to seven digits, not eight, so 0B000001 loses its leading zero.
        QCOMPARE(numberToBase16(quint32(ipToNumber(QStringLiteral("11.0.0.1")))), QStringLiteral("B000001"));
        QCOMPARE(numberToIp(qint64(ipToNumber(QStringLiteral("11.0.0.1")))), QStringLiteral("11.0.0.1"));
        QCOMPARE(numberToIp(qint64(ipToNumber(QStringLiteral("0.171.205.239")))), QStringLiteral("0.171.205.239"));
        QCOMPARE(numberToBase16(0), QStringLiteral("0000000"));
        QCOMPARE(numberToBase32(0), QStringLiteral("0000000"));
        // An octet that is not a number counts as 0, and the others keep their places.
        QCOMPARE(ipToNumber(QStringLiteral("1.x.3.4")), quint64(0x01000304));
    }
};

QTEST_GUILESS_MAIN(TestLegacyPinCode)
#include "tst_legacy_pincode.moc"
