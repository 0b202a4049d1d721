// Discovery datagrams without a network: the probe layout, the reply rules
// and the choice between the two ports of one drain step.
#include "link/desktop_device.h"

#include <QtTest>

// Checks the pure functions of discovery with fixed bytes, so no socket, timing or second process
// is involved. In use they follow one another: a probe is built, choose() picks the port whose
// datagram counts, parse() turns that datagram into a record, and featureWord() reads the record's
// sn as a number. Each step has its own table here and gets its input directly, so a datagram that
// one step accepts may still fail the next. No state passes between the tests.
class TestDiscoveryRules : public QObject {
    Q_OBJECT
private slots:
    void probes_data();
    void probes();
    void replies_data();
    void replies();
    void choice_data();
    void choice();
    void featureWords_data();
    void featureWords();
};

// The parts add up to 4 + 8 + 4 + 4 + 30 = 50 bytes. The length counts the text without its
// padding.
void TestDiscoveryRules::probes_data()
{
    QTest::addColumn<QByteArray>("probe");
    // 13 letters give the length 0x0d and leave 17 zero bytes of the 30.
    QTest::addColumn<QByteArray>("expected");
    // command u32 BE | 8 zero | textLength u32 BE | 4 zero | text, zero padded to 30
    QTest::newRow("main") << DiscoveryProbe::mainProbe()
                          << QByteArray::fromHex("00000000" "0000000000000000" "0000000d" "00000000") +
                                 QByteArray("FindTarnquill") + QByteArray(17, '\0');
    // 20 characters, so the length is 0x14 and 10 zero bytes remain.
    QTest::newRow("alternate") << DiscoveryProbe::alternateProbe()
                               << QByteArray::fromHex("00000000" "0000000000000000" "00000014" "00000000") +
                                      QByteArray("FindTarnquill_Kelvor") + QByteArray(10, '\0');
    // The command number is a parameter too: 26 appears as 0x1a in the first word, with the most
    // significant byte first.
    QTest::newRow("preview request") << DiscoveryProbe::build(26, "getScreenCap")
                                     << QByteArray::fromHex("0000001a" "0000000000000000" "0000000c" "00000000") +
                                            QByteArray("getScreenCap") + QByteArray(18, '\0');
    // A text longer than its field is cut, never written past the 50 bytes.
    QTest::newRow("overlong text") << DiscoveryProbe::build(0, QByteArray(40, 'x'))
                                   << QByteArray::fromHex("00000000" "0000000000000000" "0000001e" "00000000") +
                                          QByteArray(30, 'x');
}

void TestDiscoveryRules::probes()
{
    QFETCH(QByteArray, probe);
    QFETCH(QByteArray, expected);
    QCOMPARE(probe.size(), 50);
    // Compared as hex so that a failure shows the zero bytes legibly.
    QCOMPARE(probe.toHex(), expected.toHex());
}

// An accepted reply has at least six fields separated by colons. The second is the name, the sixth
// holds the feature word after "=", and the address comes from the sender.
void TestDiscoveryRules::replies_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<QString>("sender");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("sn");

    QTest::newRow("six fields") << QByteArray("Tarnquill:Room 1:a:b:c:sn=10000") << "198.18.1.20" << true
                                << "Room 1" << "198.18.1.20" << "10000";
    // One field short, so the sn text stands fifth. It must not be searched for elsewhere.
    QTest::newRow("five fields") << QByteArray("Tarnquill:Room 1:a:b:sn=10000") << "198.18.1.20" << false
                                 << "" << "" << "";
    QTest::newRow("empty name counts") << QByteArray("Tarnquill::a:b:c:sn=40") << "198.18.0.5" << true << ""
                                       << "198.18.0.5" << "40";
    // Five colons make six fields, the first of them empty. The marker is thus no concern of
    // parse(); choose() looks for it.
    QTest::newRow("empty fields count") << QByteArray(":::::sn=1") << "198.18.0.5" << true << "" << "198.18.0.5"
                                        << "1";
    // The extra field is ignored and does not become part of the sn.
    QTest::newRow("seven fields") << QByteArray("Tarnquill:R:a:b:c:sn=ff:extra") << "198.18.0.5" << true << "R"
                                  << "198.18.0.5" << "ff";
    // "sn=40=x" gives "40": the value ends at the second "=".
    QTest::newRow("value between first and second =") << QByteArray("Tarnquill:R:a:b:c:sn=40=x") << "198.18.0.5"
                                                       << true << "R" << "198.18.0.5" << "40";
    QTest::newRow("any key") << QByteArray("Tarnquill:R:a:b:c:id=1f") << "198.18.0.5" << true << "R" << "198.18.0.5"
                             << "1f";
    // A sixth field without "=" is no reason to refuse the reply. The receiver is still listed,
    // with no features known.
    QTest::newRow("no = gives empty word") << QByteArray("Tarnquill:R:a:b:c:10000") << "198.18.0.5" << true << "R"
                                           << "198.18.0.5" << "";
    // The text is not checked here, so a malformed word first matters in featureWord().
    QTest::newRow("word kept as sent") << QByteArray("Tarnquill:R:a:b:c:sn=0x1G") << "198.18.0.5" << true << "R"
                                       << "198.18.0.5" << "0x1G";
    // The explicit 23 keeps the bytes after the zero in the array. What counts is "Tarnquill:R:a",
    // three fields, so the reply is refused.
    QTest::newRow("text ends at zero byte")
        << QByteArray("Tarnquill:R:a\0:b:c:sn=1", 23) << "198.18.0.5" << false << "" << "" << "";
    // Six fields are complete before the zero byte, and the text behind it neither spoils the
    // reply nor joins the word.
    QTest::newRow("fields before zero byte")
        << QByteArray("Tarnquill:R:a:b:c:sn=7\0:garbage", 31) << "198.18.0.5" << true << "R" << "198.18.0.5" << "7";
    // A dual-stack socket reports IPv4 senders in this form. The record must hold the plain dotted
    // address.
    QTest::newRow("IPv4-mapped sender") << QByteArray("Tarnquill:R:a:b:c:sn=1") << "::ffff:198.18.0.5" << true
                                        << "R" << "198.18.0.5" << "1";
    QTest::newRow("UTF-8 name") << QByteArray("Tarnquill:Salle \xc3\xa9t\xc3\xa9:a:b:c:sn=1") << "198.18.0.5"
                                << true << QString::fromUtf8("Salle \xc3\xa9t\xc3\xa9") << "198.18.0.5" << "1";
    QTest::newRow("empty datagram") << QByteArray() << "198.18.0.5" << false << "" << "" << "";
    // The five colons would make six fields, but the zero byte is third, which leaves two fields
    // and a refusal.
    QTest::newRow("binary garbage") << QByteArray::fromHex("ff3a00ff3a3a3a3a") << "198.18.0.5" << false << ""
                                    << "" << "";
    // 60001 colons with nothing between them: the field count is met, while the name and the word
    // are empty.
    QTest::newRow("long datagram") << QByteArray("Tarnquill:") + QByteArray(60000, ':') << "198.18.0.5" << true
                                   << "" << "198.18.0.5" << "";
}

void TestDiscoveryRules::replies()
{
    QFETCH(QByteArray, datagram);
    QFETCH(QString, sender);
    QFETCH(bool, accepted);
    desktop_device d;
    // A mark that shows whether parse() wrote to the record. A refused datagram must leave it in
    // place, so a caller never sees a half-filled record.
    d.name = QStringLiteral("untouched");
    QCOMPARE(DiscoveryReply::parse(datagram, QHostAddress(sender), &d), accepted);
    if (!accepted) {
        QCOMPARE(d.name, QStringLiteral("untouched"));
        return;
    }
    QTEST(d.name, "name");
    QTEST(d.ip, "ip");
    QTEST(d.sn, "sn");
    // The reserved fields take nothing from the a, b and c parts of the datagram.
    QCOMPARE(d.reserved1 + d.reserved2 + d.reserved3, 0);
}

// An empty array stands for a port on which nothing came. Any datagram on the alternate port
// decides the step, whatever the main port holds.
void TestDiscoveryRules::choice_data()
{
    QTest::addColumn<QByteArray>("mainPort");
    QTest::addColumn<QByteArray>("altPort");
    QTest::addColumn<int>("choice");
    QTest::newRow("main alone") << QByteArray("Tarnquill:R:a:b:c:sn=1") << QByteArray() << int(DiscoveryReply::UseMain);
    QTest::newRow("main without marker") << QByteArray("Other:R:a:b:c:sn=1") << QByteArray()
                                         << int(DiscoveryReply::None);
    QTest::newRow("marker is case-sensitive") << QByteArray("tarnquill:R:a:b:c:sn=1") << QByteArray()
                                              << int(DiscoveryReply::None);
    // The search for the marker runs past the zero byte, unlike parse(), which would see just
    // "R:a" here. Being chosen therefore does not mean being accepted.
    QTest::newRow("marker after zero byte") << QByteArray("R:a\0xTarnquill", 14) << QByteArray()
                                            << int(DiscoveryReply::UseMain);
    QTest::newRow("alternate alone") << QByteArray() << QByteArray("KelvorHub204Zed:R:a:b:c:sn=1")
                                     << int(DiscoveryReply::UseAlternate);
    QTest::newRow("alternate wins over main") << QByteArray("Tarnquill:R:a:b:c:sn=1")
                                              << QByteArray("KelvorHub204Zed:S:a:b:c:sn=2")
                                              << int(DiscoveryReply::UseAlternate);
    // The main datagram would do alone, yet there is no falling back to it once the alternate port
    // has delivered something.
    QTest::newRow("alternate without marker drops both") << QByteArray("Tarnquill:R:a:b:c:sn=1")
                                                         << QByteArray("Tarnquill:S:a:b:c:sn=2")
                                                         << int(DiscoveryReply::None);
    QTest::newRow("nothing") << QByteArray() << QByteArray() << int(DiscoveryReply::None);
}

void TestDiscoveryRules::choice()
{
    QFETCH(QByteArray, mainPort);
    QFETCH(QByteArray, altPort);
    QFETCH(int, choice);
    QCOMPARE(int(DiscoveryReply::choose(mainPort, altPort)), choice);
}

// The text is read as hexadecimal, with or without 0x. The third column tells whether the bit for
// FEATURE_HOST is set.
void TestDiscoveryRules::featureWords_data()
{
    QTest::addColumn<QString>("sn");
    QTest::addColumn<quint32>("word");
    QTest::addColumn<bool>("host");
    QTest::newRow("moderator bit") << "10000" << quint32(0x10000) << true;
    QTest::newRow("with 0x") << "0x10440" << quint32(0x10440) << true;
    QTest::newRow("no moderator") << "440" << quint32(0x440) << false;
    // Above 0x7fffffff, so a signed conversion would fail or turn negative.
    QTest::newRow("top bit set stays unsigned") << "80010000" << quint32(0x80010000) << true;
    QTest::newRow("all bits") << "ffffffff" << quint32(0xffffffff) << true;
    // Unreadable text gives 0, the same as an empty word, so such a receiver counts as one without
    // the host bit.
    QTest::newRow("not hex") << "zz" << quint32(0) << false;
    QTest::newRow("empty") << "" << quint32(0) << false;
}

void TestDiscoveryRules::featureWords()
{
    QFETCH(QString, sn);
    QFETCH(quint32, word);
    QFETCH(bool, host);
    QCOMPARE(featureWord(sn), word);
    // The same mask test that tst_discovery.cpp applies to records from the network.
    QCOMPARE((featureWord(sn) & FEATURE_HOST) != 0, host);
}

QTEST_GUILESS_MAIN(TestDiscoveryRules)
#include "tst_discovery_rules.moc"
