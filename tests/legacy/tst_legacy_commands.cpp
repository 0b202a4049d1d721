// The older window's own exchanges on port 8121 against receivers on their
// own loopback addresses, and its settings switches.
#include "app/settings.h"
#include "legacy/legacycommands.h"
#include "legacy/legacysettings.h"
#include "legacy/loopback_peer.h"

#include <QtConcurrent>
#include <QtTest>

using namespace LegacyCommands;

namespace {
const QString kReceiver = QStringLiteral("127.0.14.101");
const QString kSilent = QStringLiteral("127.0.14.102");
const QString kNobody = QStringLiteral("127.0.14.103");
const QString kOther = QStringLiteral("127.0.14.104");
// The exchanges block their thread; the fake receivers need this one.
template <class F>
auto offThread(F f) -> decltype(f())
{
    // Calling result() straight away would block this thread, the peer could never accept or
    // reply, and the exchange would run into its time limit. Waiting in 5 ms turns keeps the event
    // loop alive until the worker is done.
    auto future = QtConcurrent::run(f);
    while (!future.isFinished())
        QTest::qWait(5);
    return future.result();
}
}  // namespace

class TestLegacyCommands : public QObject {
    Q_OBJECT

private slots:
    void requestBytes()
    {
        QCOMPARE(passwordQuery().size(), 29);
        QCOMPARE(featureQuery(), QByteArray("getFeatures\r\ntrelvo\r\n\r\n"));
        QCOMPARE(greeting(QStringLiteral("pc-7")), QByteArray("sayHello\r\npc-7\r\n2\r\n\r\n"));
        // Carriage return and line feed are dropped from the name, so "pc\r\nSTOP" stays one line,
        // "pcSTOP", and cannot add a line to the command.
        QCOMPARE(farewell(QStringLiteral("pc\r\nSTOP")), QByteArray("sayByebye\r\npcSTOP\r\n2\r\n\r\n"));
    }

    void passwordQueries_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("result");
        QTest::newRow("password") << QByteArray("need password\r\n\r\n") << 1;
        // The word is found anywhere in the reply, but in lower case only.
        QTest::newRow("inside a word") << QByteArray("nopasswords") << 1;
        QTest::newRow("capitals") << QByteArray("PASSWORD") << 0;
        // The length 11 is spelled out because the constructor would otherwise stop at the zero
        // byte. The expected 0 shows that the search ends there too.
        QTest::newRow("after a zero byte") << QByteArray("ok\0password", 11) << 0;
        QTest::newRow("empty") << QByteArray("\r\n") << 0;
    }
    void passwordQueries()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, result);
        LoopbackPeer peer(kReceiver, 8121);
        QVERIFY2(peer.listening(), qPrintable(peer.errorString()));
        peer.answer({reply});
        QCOMPARE(offThread([] { return queryPasswordConfig(kReceiver); }), result);
        QCOMPARE(peer.received, passwordQuery());
    }

    void featureQueries_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("allowCast");
        QTest::newRow("400") << QByteArray("server_features:sn=0x400") << true;
        // The digits are hexadecimal and one bit decides: 0x10400 & 0x400 is 0x400, while 0x10000
        // & 0x400 is 0.
        QTest::newRow("10400") << QByteArray("server_features:sn=0x10400\r\n") << true;
        QTest::newRow("10000") << QByteArray("server_features:sn=0x10000") << false;
        // 0x80000400 does not fit a signed 32-bit int, so a signed parse would fail and lose the
        // bit.
        QTest::newRow("high word") << QByteArray("server_features:sn=0x80000400") << true;
        QTest::newRow("blank in prefix") << QByteArray("server_features: sn=0x400") << false;
        QTest::newRow("only sn part") << QByteArray("sn=0x400") << false;
        // Each group 4444 has the 0x400 bit set, so the false comes from the length of the number
        // and not from a clear bit.
        QTest::newRow("too long") << QByteArray("server_features:sn=0x" + QByteArray(40, '4')) << false;
    }
    void featureQueries()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, allowCast);
        LoopbackPeer peer(kReceiver, 8121);
        QVERIFY2(peer.listening(), qPrintable(peer.errorString()));
        peer.answer({reply});
        QCOMPARE(offThread([] { return isIPEnableAllowCastFeature(kReceiver); }), allowCast);
        QCOMPARE(peer.received, featureQuery());
        QVERIFY(featureDigits(reply).size() <= 31);
    }

    void silentAndUnreachable()
    {
        LoopbackPeer silent(kSilent, 8121);
        QVERIFY2(silent.listening(), qPrintable(silent.errorString()));
        silent.answer({}, QByteArray());
        QElapsedTimer t;
        t.start();
        QCOMPARE(offThread([] { return queryPasswordConfig(kSilent); }), 0);
        // A receiver that accepts but says nothing costs about two seconds and gives 0, the same
        // as a reply without the word. A refused connection gives -1.
        QVERIFY(t.elapsed() >= 1900 && t.elapsed() < 3500);
        QVERIFY(!offThread([] { return isIPEnableAllowCastFeature(kSilent); }));
        QCOMPARE(queryPasswordConfig(kNobody), -1);
        QVERIFY(!isIPEnableAllowCastFeature(kNobody));
    }

    void knownWords()
    {
        QVERIFY(isEnableAllowCastFeature(QStringLiteral("400")));
        QVERIFY(isEnableAllowCastFeature(QStringLiteral("0x400")));
        QVERIFY(!isEnableAllowCastFeature(QString()));
        QVERIFY(isEnableAllowCastFeature(QStringLiteral("80000400")));
    }

    // The greeting closes a connection still open from an earlier command.
    void greetingAndFarewell()
    {
        LoopbackPeer first(kReceiver, 8121);
        LoopbackPeer second(kOther, 8121);
        QVERIFY2(first.listening(), qPrintable(first.errorString()));
        QVERIFY2(second.listening(), qPrintable(second.errorString()));
        first.answer({}, QByteArray());
        second.answer({}, QByteArray());
        // Connecting needs no event loop on the receiver's side: the kernel
        // accepts, and the bytes wait for the peer to read them.
        QTcpSocket socket;
        QVERIFY(sayHello(&socket, kReceiver, QStringLiteral("pc-7")));
        QTRY_COMPARE(first.received, greeting(QStringLiteral("pc-7")));
        // The socket is still connected to kReceiver here, so the farewell reaches kOther only if
        // that connection is dropped first.
        QVERIFY(sayByeBye(&socket, kOther, QStringLiteral("pc-7")));
        QTRY_COMPARE(second.received, farewell(QStringLiteral("pc-7")));
        QCOMPARE(second.connections, 1);
        QVERIFY(!sayHello(&socket, kNobody, QStringLiteral("pc-7")));
    }

    void switches()
    {
        const int sound = readSoundEnable();
        toggleSoundEnable();
        // The stored value may be any number, and nonzero counts as on. Two toggles therefore end
        // at 0 or 1: a stored 5 would go to 0 and then to 1.
        QCOMPARE(readSoundEnable(), sound == 0 ? 1 : 0);
        toggleSoundEnable();
        QCOMPARE(readSoundEnable(), sound == 0 ? 0 : 1);
        writeAspectRatio(0);
        toggleAspectRatio();
        QCOMPARE(readAspectRatio(), 1);
        // This value lies above the largest signed 32-bit number, so it comes back unchanged only
        // if it is stored and read as unsigned.
        writeInstallTime(0xfffffff0u);
        QCOMPARE(readInstallTime(), 0xfffffff0u);
        setAudioFlag(true);
        QVERIFY(readAudioFlag());
    }
};

QTEST_GUILESS_MAIN(TestLegacyCommands)
#include "tst_legacy_commands.moc"
