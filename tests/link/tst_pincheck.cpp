// The PIN: every (hi, lo) pair round-trips through six digits, bad PINs and
// bad local addresses give no candidate, and the check against command peers
// on loopback addresses of this test's own tries candidates in order, reads
// split replies whole and takes the feature word.
#include "app/settings.h"
#include "fake_receiver/command_peer.h"
#include "link/pincheck.h"
#include "link/pincode.h"

#include <QElapsedTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <QtTest>

namespace {
// Tests in this file start peers on the first two addresses and never on the third, so a check
// that tries kNobody finds no peer there.
const QString kRefuses = QStringLiteral("127.0.62.1");
const QString kAccepts = QStringLiteral("127.0.62.2");
const QString kNobody = QStringLiteral("127.0.62.3");

// Runs the check on a pool thread and processes events here meanwhile, because the peers are
// created on this thread and depend on its event loop while the check waits for them.
PinCheckResult runCheck(const QStringList& candidates, const QString& pin, qint64* elapsedMs = nullptr)
{
    QElapsedTimer t;
    t.start();
    // The lambda copies both arguments, so the job does not refer to the caller's temporaries.
    auto future = QtConcurrent::run([=] { return PinCheck::run(candidates, pin); });
    // The 30 s limit ends the event loop, not the job: result() below still waits for a job that
    // has not finished.
    while (!future.isFinished() && t.elapsed() < 30000)
        QTest::qWait(10);
    // Taken before the extra wait below, so the 50 ms do not count against a caller's time bound.
    if (elapsedMs)
        *elapsedMs = t.elapsed();
    // Gives the peers time to record what the job sent last before the caller looks at them.
    QTest::qWait(50);
    return future.result();
}

// Joins the bytes of the peer's connections, so the borders between connections are lost; a test
// that cares how many there were checks connectionCount() as well.
QByteArray allBytes(const CommandPeer& peer)
{
    QByteArray out;
    for (const QByteArray& b : peer.connectionBytes())
        out += b;
    return out;
}
}  // namespace

class TestPinCheck : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test and data row. The name must match the one in the sayHello bytes that
    // firstAcceptingCandidateInOrder() expects.
    void init() { saveDeviceName(QStringLiteral("Office-PC")); }

    void everyPairRoundTrips()
    {
        QSet<QString> pins;
        for (int hi = 0; hi <= 255; ++hi) {
            for (int lo = 0; lo <= 255; ++lo) {
                const QString pin = pincode::encode(hi, lo);
                QVERIFY2(pincode::isValidPin(pin), qPrintable(pin));
                // -1 lies outside 0..255, so a decode that returned true without setting its
                // outputs would still fail the comparison.
                int h = -1, l = -1;
                QVERIFY(pincode::decode(pin, &h, &l));
                if (h != hi || l != lo)
                    QFAIL(qPrintable(QStringLiteral("%1.%2 -> %3 -> %4.%5").arg(hi).arg(lo).arg(pin).arg(h).arg(l)));
                pins.insert(pin);
            }
        }
        // 256 * 256 pairs must give as many different PINs; two pairs sharing one would make the
        // set smaller.
        QCOMPARE(pins.size(), 65536);
    }

    void anySixDigitsDecodeWithinRange()
    {
        // 999999 is 7 * 142857, so the steps hit both ends of the range and 142858 values in all.
        // Most of them were not made by encode(), yet decode must still accept them.
        for (int n = 0; n <= 999999; n += 7) {
            int h = -1, l = -1;
            QVERIFY(pincode::decode(QString::number(n).rightJustified(6, QLatin1Char('0')), &h, &l));
            QVERIFY(h >= 0 && h <= 255 && l >= 0 && l <= 255);
        }
    }

    void candidates_data()
    {
        const QString pin = pincode::encode(5, 20);
        QTest::addColumn<QStringList>("locals");
        QTest::addColumn<QString>("pin");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("one address") << QStringList{"198.18.7.9"} << pin << QStringList{"198.18.5.20"};
        QTest::newRow("two networks, list order")
            << QStringList{"198.19.1.1", "198.18.7.9"} << pin << QStringList{"198.19.5.20", "198.18.5.20"};
        // Duplicates are kept: the result has one entry per usable local address, even when the
        // entries are equal.
        QTest::newRow("same first parts twice")
            << QStringList{"198.18.1.1", "198.18.2.2"} << pin << QStringList{"198.18.5.20", "198.18.5.20"};
        QTest::newRow("five digits") << QStringList{"198.18.7.9"} << QStringLiteral("12345") << QStringList{};
        QTest::newRow("seven digits") << QStringList{"198.18.7.9"} << QStringLiteral("1234567") << QStringList{};
        QTest::newRow("letters") << QStringList{"198.18.7.9"} << QStringLiteral("12a456") << QStringList{};
        // Six characters that would parse as a number, so a check of length and conversion alone
        // would let them through.
        QTest::newRow("signs") << QStringList{"198.18.7.9"} << QStringLiteral("-12345") << QStringList{};
        // Unicode counts these as decimal digits and QChar::isDigit() accepts them, but a PIN
        // takes ASCII digits only.
        QTest::newRow("full-width digits") << QStringList{"198.18.7.9"} << QString::fromUtf8("１２３４５６")
                                           << QStringList{};
        // An unusable local address is skipped and does not end the search: the second one still
        // gives its candidate.
        QTest::newRow("local part above 255") << QStringList{"198.300.7.9", "198.18.7.9"} << pin
                                              << QStringList{"198.18.5.20"};
        QTest::newRow("local not an address")
            << QStringList{"UNKNOWN IP", "host.example", "fe80::1", "1.2.3"} << pin << QStringList{};
    }

    void candidates()
    {
        QFETCH(QStringList, locals);
        QFETCH(QString, pin);
        QFETCH(QStringList, expected);
        QCOMPARE(PinCheck::candidates(locals, pin), expected);
    }

    void featureText_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("text");
        QTest::newRow("middle piece") << "x sn=10040 y" << true << "10040";
        QTest::newRow("none") << "model=TQ-100" << false << "";
        QTest::newRow("last wins") << "sn=1 sn=2" << true << "2";
        QTest::newRow("empty value") << "sn=" << true << "";
    }

    void featureText()
    {
        QFETCH(QString, reply);
        QFETCH(bool, found);
        QFETCH(QString, text);
        QString out;
        QCOMPARE(PinCheck::featureText(reply, &out), found);
        // The output is compared only on success, so this test leaves open what it holds when
        // nothing was found.
        if (found)
            QCOMPARE(out, text);
    }

    void firstAcceptingCandidateInOrder()
    {
        const QString pin = QStringLiteral("482910");
        CommandPeer refuses, accepts;
        refuses.setPin(QStringLiteral("000000"));
        accepts.setPin(pin);
        accepts.setFeatures(QStringLiteral("10040"));
        QVERIFY2(refuses.listen(QHostAddress(kRefuses)), qPrintable(refuses.errorString()));
        QVERIFY2(accepts.listen(QHostAddress(kAccepts)), qPrintable(accepts.errorString()));
        // The silent address comes first and must be passed over. The refusing one is listed again
        // after the accepting one, so a check that went on after success would raise its
        // connection count to 2.
        const PinCheckResult r = runCheck({kNobody, kRefuses, kAccepts, kRefuses}, pin);
        QCOMPARE(r.status, 0);
        QCOMPARE(r.address, kAccepts);
        QVERIFY(r.haveFeatures);
        QCOMPARE(r.featureText, QStringLiteral("10040"));
        // The refusing receiver heard the PIN once (it comes before the
        // accepting one) and nothing more; the other got all three requests.
        QCOMPARE(refuses.connectionCount(), 1);
        QCOMPARE(allBytes(refuses), QByteArray("reportVer\r\n1\r\n\r\nCHECKPASSWORD\r\n482910\r\n\r\n"));
        // Retries because the peer may still be receiving the last request. getFeatures repeats
        // the PIN, while sayHello carries the device name.
        QTRY_COMPARE(allBytes(accepts), QByteArray("reportVer\r\n1\r\n\r\nCHECKPASSWORD\r\n482910\r\n\r\n"
                                                   "reportVer\r\n1\r\n\r\ngetFeatures\r\n482910\r\n\r\n"
                                                   "sayHello\r\nOffice-PC\r\n2\r\n\r\n"));
    }

    void splitRepliesAreReadWhole()
    {
        const QString pin = QStringLiteral("111111");
        CommandPeer peer;
        peer.setPin(pin);
        peer.setFeatures(QStringLiteral("10000"));
        peer.setReplySplit(3, 200);  // "suc" ... "cess"; "mod" ... "el=TQ-100 sn=10000"
        QVERIFY2(peer.listen(QHostAddress(kAccepts)), qPrintable(peer.errorString()));
        // A check that judged the first piece alone would see "suc" and miss the acceptance, or
        // lose the feature word that comes after the split.
        const PinCheckResult r = runCheck({kAccepts}, pin);
        QCOMPARE(r.status, 0);
        QCOMPARE(r.featureText, QStringLiteral("10000"));
    }

    void noCandidateAccepts()
    {
        CommandPeer refuses;
        refuses.setPin(QStringLiteral("000000"));
        QVERIFY2(refuses.listen(QHostAddress(kRefuses)), qPrintable(refuses.errorString()));
        qint64 ms = 0;
        const PinCheckResult r = runCheck({kRefuses, kNobody}, QStringLiteral("123456"), &ms);
        QCOMPARE(r.status, 1);
        QVERIFY(r.address.isEmpty());
        // A refusal is judged when the reply pauses, not at the time limit.
        QVERIFY2(ms < 2500, qPrintable(QString::number(ms)));
        // Both requests belong after an accepted PIN, so a refusing peer must see neither.
        QVERIFY(!allBytes(refuses).contains("getFeatures"));
        QVERIFY(!allBytes(refuses).contains("sayHello"));
        // An empty candidate list ends with the same status as a refusal.
        QCOMPARE(runCheck({}, QStringLiteral("123456")).status, 1);
    }

    void badPinSendsNothing()
    {
        CommandPeer peer;
        QVERIFY2(peer.listen(QHostAddress(kAccepts)), qPrintable(peer.errorString()));
        QCOMPARE(runCheck({kAccepts}, QStringLiteral("12345")).status, 1);
        // The count shows that the PIN is rejected before any connection is opened, not after a
        // peer has refused it.
        QCOMPARE(peer.connectionCount(), 0);
    }
};

QTEST_MAIN(TestPinCheck)
#include "tst_pincheck.moc"
