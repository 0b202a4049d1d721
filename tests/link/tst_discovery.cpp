// Discovery on a real (namespaced) network: the fake receiver runs in the
// peer namespace, discovery here. Both namespaces belong to this test run.
#include "fake_receiver_process.h"
#include "app/settings.h"
#include "link/commandchannel.h"
#include "link/desktop_device.h"
#include "link/desktop_mdns.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtTest>
#include <memory>

namespace {
// Gives an empty string for an unset variable, which initTestCase() relies on.
QString env(const char* name)
{
    return qEnvironmentVariable(name);
}

// Collects every batch that discovery hands over.
struct Batches : QObject {
    // Kept apart rather than merged on arrival, so a test can tell an empty batch from no batch.
    QList<QList<desktop_device>> batches;
    // Takes ownership: the signal carries a bare pointer to a list on the heap, which is copied
    // and then deleted here. A second slot on the same signal that used the pointer would find the
    // list gone.
    void take(void* data)
    {
        std::unique_ptr<QList<desktop_device>> list(static_cast<QList<desktop_device>*>(data));
        batches.append(*list);
    }
    // Joins the batches in order of arrival. A receiver that answered several times appears
    // several times.
    QList<desktop_device> all() const
    {
        QList<desktop_device> out;
        for (const auto& b : batches)
            out += b;
        return out;
    }
};
}  // namespace

// Each test starts its own receiver process in the peer namespace and its own desktop_mdns here.
// What the receiver saw is read from its output lines, what discovery made of it from Batches.
class TestDiscovery : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void probesOnBothPortsEachCycle();
    void answersBecomeRecords_data();
    void answersBecomeRecords();
    void badAnswersAreDropped_data();
    void badAnswersAreDropped();
    void foundReceiverIsGreeted();

private:
    QString peerNs, peerIp, hostIp;
};

// A failed check here makes Qt Test skip the remaining tests, so outside the namespaces nothing is
// broadcast on the machine's real network.
void TestDiscovery::initTestCase()
{
    peerNs = env("LUMIVEX_NS_PEER");
    peerIp = env("LUMIVEX_IP_PEER");
    hostIp = env("LUMIVEX_IP_HOST");
    QVERIFY2(!peerNs.isEmpty(), "runs only inside the test namespaces");
}

void TestDiscovery::probesOnBothPortsEachCycle()
{
    FakeReceiverProcess peer;
    // Both replies are off, so the receiver merely logs the probes and the check for no batches at
    // the end means something.
    QVERIFY2(peer.start({"--channels", "discovery", "--discovery-reply", "off", "--discovery-alt-reply", "off"},
                       peerNs), qPrintable(peer.failure()));
    // Declared before mdns and so destroyed after it: the collector outlives the object that
    // signals to it.
    Batches got;
    desktop_mdns mdns;
    connect(&mdns, &desktop_mdns::notifyResults, &got, [&got](void* d) { got.take(d); });
    mdns.startDiscovery();

    // Two cycles: the second starts a little over 4 s after the first ended.
    QVERIFY(peer.waitFor(QStringLiteral("probe 48689"), 3000) >= 0);
    // Lines of the first cycle may still be on their way, so the loop below asks for more than one
    // further line and also for a second alternate probe, which comes at the end of the second
    // cycle.
    const int first = peer.linesStartingWith("probe").size();
    QTRY_VERIFY_WITH_TIMEOUT(peer.linesStartingWith("probe").size() > first + 1 &&
                                 peer.linesStartingWith("probe 48695").size() >= 2,
                             7000);
    // Leaves time for probe lines still in the pipe before the counts are taken.
    QTest::qWait(300);
    mdns.stopDiscovery();

    const QString mainHex = QString::fromLatin1(DiscoveryProbe::mainProbe().toHex());
    const QString altHex = QString::fromLatin1(DiscoveryProbe::alternateProbe().toHex());
    QList<qint64> mainTimes, altTimes;
    for (const auto& l : peer.linesStartingWith("probe")) {
        // A line reads "probe", port, sender, payload in hex, time in milliseconds. The payload
        // holds zero bytes, hence the hex form on both sides of the comparison.
        const QStringList f = l.text.split(' ');
        QCOMPARE(f.size(), 5);
        const qint64 at = f.at(4).toLongLong();  // when the fake receiver got it
        QCOMPARE(f.at(2), hostIp);  // sent from this namespace's address
        if (f.at(1) == "48689") {
            QCOMPARE(f.at(3), mainHex);
            mainTimes << at;
        } else {
            QCOMPARE(f.at(1), QStringLiteral("48695"));
            QCOMPARE(f.at(3), altHex);
            altTimes << at;
        }
    }
    QVERIFY(altTimes.size() >= 2);
    // The main probe goes to the limited broadcast address and to the subnet broadcast (this test runs in its own network namespaces).
    QVERIFY2(mainTimes.size() >= 2 * altTimes.size() - 1, qPrintable(QString::number(mainTimes.size())));
    // Alternate probe about 50 ms after the main probe of its cycle.
    const qint64 lag = altTimes.at(0) - mainTimes.at(0);
    QVERIFY2(lag >= 40 && lag < 1000, qPrintable(QString::number(lag)));
    // Next cycle: more than 4000 ms after the previous one ended.
    qint64 secondMain = -1;
    for (qint64 t : mainTimes) {
        // Skips both main copies of the first cycle, which come before its alternate probe. With
        // main probes at 0, 0, 4060 and 4060 and the first alternate at 50, the second cycle
        // starts at 4060 and the gap is 4010.
        if (t > altTimes.at(0)) {
            secondMain = t;
            break;
        }
    }
    const qint64 gap = secondMain - altTimes.at(0);
    QVERIFY2(gap > 3950 && gap < 5000, qPrintable(QString::number(gap)));
    // Nobody answered: no batch, not even from our own looped-back probes.
    QVERIFY(got.batches.isEmpty());
}

// Each row silences one port, so the record must have come through the other. The feature word is
// hexadecimal text that must arrive in sn unchanged.
void TestDiscovery::answersBecomeRecords_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("sn");
    QTest::addColumn<bool>("host");
    QTest::newRow("main port") << QStringList{"--name", "Room 1", "--features", "10000", "--discovery-alt-reply",
                                              "off"}
                               << "Room 1" << "10000" << true;
    // 0x440 lacks the bit 0x10000 that the other two words have, so this receiver does not count
    // as a host.
    QTest::newRow("alternate port") << QStringList{"--name", "Hall", "--features", "440", "--discovery-reply",
                                                   "off"}
                                    << "Hall" << "440" << false;
    // Too large for a signed 32-bit number, so reading the word as signed would lose the host bit
    // along with the rest.
    QTest::newRow("word above 0x80000000")
        << QStringList{"--name", "Lab", "--features", "80010000", "--discovery-alt-reply", "off"} << "Lab"
        << "80010000" << true;
}

void TestDiscovery::answersBecomeRecords()
{
    QFETCH(QStringList, args);
    FakeReceiverProcess peer;
    QVERIFY2(peer.start(QStringList{"--channels", "discovery"} + args, peerNs), qPrintable(peer.failure()));
    Batches got;
    desktop_mdns mdns;
    connect(&mdns, &desktop_mdns::notifyResults, &got, [&got](void* d) { got.take(d); });
    mdns.startDiscovery();
    QTRY_VERIFY_WITH_TIMEOUT(!got.batches.isEmpty(), 3000);
    mdns.stopDiscovery();

    // A drain that yields nothing must stay silent instead of handing over an empty list.
    for (const auto& batch : got.batches)
        QVERIFY(!batch.isEmpty());
    // Several answers may have come before the stop, and each of them must give the same record.
    for (const desktop_device& d : got.all()) {
        QTEST(d.name, "name");
        // The address is the one the datagram came from; no option of the receiver supplies it.
        QCOMPARE(d.ip, peerIp);
        QTEST(d.sn, "sn");
        QTEST((featureWord(d.sn) & FEATURE_HOST) != 0, "host");
    }
}

// In the first three rows one rule is broken at a time: too few fields, or six fields without the
// marker for that port. The rest send bytes that are no reply at all, and the "hex:" prefix lets
// them pass through a command line.
void TestDiscovery::badAnswersAreDropped_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("five fields") << QStringList{"--discovery-reply", "Tarnquill:Room 1:a:b:sn=10000",
                                                "--discovery-alt-reply", "off"};
    QTest::newRow("main without marker") << QStringList{"--discovery-reply", "Other:Room:a:b:c:sn=1",
                                                        "--discovery-alt-reply", "off"};
    // This text would do on the main port. The alternate port wants a marker of its own.
    QTest::newRow("alternate without marker")
        << QStringList{"--discovery-reply", "off", "--discovery-alt-reply", "Tarnquill:Room:a:b:c:sn=1"};
    QTest::newRow("garbage") << QStringList{"--discovery-reply", "hex:ff00ff00fffe", "--discovery-alt-reply",
                                            "hex:00"};
    QTest::newRow("short") << QStringList{"--discovery-reply", "T", "--discovery-alt-reply", "K"};
    QTest::newRow("long") << QStringList{"--discovery-reply", "hex:" + QString(QByteArray(20000, 'a').toHex()),
                                         "--discovery-alt-reply", "off"};
}

void TestDiscovery::badAnswersAreDropped()
{
    QFETCH(QStringList, args);
    FakeReceiverProcess peer;
    QVERIFY2(peer.start(QStringList{"--channels", "discovery"} + args, peerNs), qPrintable(peer.failure()));
    Batches got;
    desktop_mdns mdns;
    connect(&mdns, &desktop_mdns::notifyResults, &got, [&got](void* d) { got.take(d); });
    mdns.startDiscovery();
    // The answers went out and had time to be drained.
    QVERIFY(peer.waitFor(QStringLiteral("answer"), 3000) >= 0);
    QTest::qWait(600);
    // A bad datagram must be dropped without ending the discovery loop.
    QVERIFY(mdns.isRunning());
    mdns.stopDiscovery();
    QVERIFY(!mdns.isRunning());
    QVERIFY(got.batches.isEmpty());
}

// From discovery to the greeting over the namespaces' link, as a user's
// pick in the receiver list does it.
void TestDiscovery::foundReceiverIsGreeted()
{
    // This class has no init() that sets the name, and the greeting compared at the end contains
    // it.
    saveDeviceName(QStringLiteral("Office-PC"));
    FakeReceiverProcess peer;
    // The receiver needs both channels: discovery to be found, command to be greeted.
    QVERIFY2(peer.start({"--channels", "discovery,command", "--name", "Room 9", "--features", "10000"}, peerNs),
             qPrintable(peer.failure()));
    Batches got;
    desktop_mdns mdns;
    connect(&mdns, &desktop_mdns::notifyResults, &got, [&got](void* d) { got.take(d); });
    mdns.startDiscovery();
    QTRY_VERIFY_WITH_TIMEOUT(!got.batches.isEmpty(), 3000);
    mdns.stopDiscovery();
    const desktop_device found = got.all().first();
    QCOMPARE(found.ip, peerIp);

    // The exchange blocks, so it runs on a worker while the test thread keeps handling events. The
    // record is captured by value, so the worker shares nothing with this function.
    auto future = QtConcurrent::run([found] { return CommandExchanges::dowork_CheckIP(found.ip); });
    QTRY_VERIFY_WITH_TIMEOUT(future.isFinished(), 10000);
    QCOMPARE(future.result(), 0);
    // The receiver logs the bytes of a connection when it closes, so this line holds the complete
    // exchange.
    const int closed = peer.waitFor(QStringLiteral("command-closed 0"), 3000);
    QVERIFY(closed >= 0);
    // The hex text starts at the third word, after "command-closed" and the connection number.
    // Finding the greeting behind the query shows that both used connection 0.
    QCOMPARE(peer.lines.at(closed).text.section(' ', 2),
             QString::fromLatin1(QByteArray("GETPASSWORDCONFIG\r\n1\r\n\r\nsayHello\r\nOffice-PC\r\n2\r\n\r\n").toHex()));
}

QTEST_GUILESS_MAIN(TestDiscovery)
#include "tst_discovery.moc"
