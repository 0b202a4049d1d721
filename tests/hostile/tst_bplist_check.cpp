// The structural check that binary property lists from the receiver pass
// before libplist reads them: well-formed lists pass, broken and hostile
// ones are refused with a reason, and nothing the check passes trips
// libplist.
#include "link/bplist_check.h"

#include <QRandomGenerator>
#include <QtTest>
#include <plist/plist.h>

namespace {
// Takes over `node`: it is freed here with everything under it, so callers pass a fresh tree and
// must not touch it again.
QByteArray toBinary(plist_t node)
{
    char* data = nullptr;
    uint32_t length = 0;
    plist_to_bin(node, &data, &length);
    // Copies the bytes, so libplist's own buffer can be freed on the next line.
    QByteArray out(data, int(length));
    plist_to_bin_free(data);
    plist_free(node);
    return out;
}

// The audio answer a receiver sends: {streams: [{type: 96, dataPort, controlPort}]}
QByteArray audioAnswer()
{
    // Each set or append hands the child to its parent, so freeing the root in toBinary releases
    // the whole tree.
    plist_t entry = plist_new_dict();
    plist_dict_set_item(entry, "type", plist_new_uint(96));
    plist_dict_set_item(entry, "dataPort", plist_new_uint(7000));
    plist_dict_set_item(entry, "controlPort", plist_new_uint(7001));
    plist_t streams = plist_new_array();
    plist_array_append_item(streams, entry);
    plist_t root = plist_new_dict();
    plist_dict_set_item(root, "streams", streams);
    return toBinary(root);
}

// A hand-made list: objects, then the offset table and trailer built here.
QByteArray handMade(const QList<QByteArray>& objects, int top = 0, int refSize = 1)
{
    // The header takes 8 bytes, so objects of 2 and 1 bytes get offsets 8 and 10, and the table
    // starts at 11.
    QByteArray out("bplist00");
    QList<int> offsets;
    for (const QByteArray& o : objects) {
        offsets << out.size();
        out += o;
    }
    // Offsets are written as one byte each, so every object must start below 256.
    const int table = out.size();
    for (int off : offsets)
        out += char(off);
    // In the 32-byte trailer, byte 6 is the offset size and byte 7 the reference size; object
    // count, top object and table position follow as 8-byte big-endian numbers. For three objects,
    // i = 0 puts 3 in byte 15 and the rest of that field stays zero.
    QByteArray trailer(32, '\0');
    trailer[6] = 1;
    trailer[7] = char(refSize);
    for (int i = 0; i < 8; ++i) {
        trailer[8 + 7 - i] = char(quint64(objects.size()) >> (8 * i));
        trailer[16 + 7 - i] = char(quint64(top) >> (8 * i));
        trailer[24 + 7 - i] = char(quint64(table) >> (8 * i));
    }
    return out + trailer;
}

// Overwrites one big-endian trailer field in a copy of the list, which must hold at least 32
// bytes. `at` counts from the trailer's start: 1000 at 16 puts 0x03 in byte 22 and 0xE8 in byte
// 23.
QByteArray withTrailerField(QByteArray list, int at, quint64 value, int bytes = 8)
{
    const int t = list.size() - 32;
    for (int i = 0; i < bytes; ++i)
        list[t + at + i] = char(value >> (8 * (bytes - 1 - i)));
    return list;
}
}  // namespace

class TestBplistCheck : public QObject {
    Q_OBJECT
private slots:
    void lists_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("good");
        const QByteArray answer = audioAnswer();
        QTest::newRow("audio answer") << answer << true;
        QTest::newRow("empty dict") << toBinary(plist_new_dict()) << true;
        // An array of four whose references 1 to 4 name the objects after it. "\x53" stands apart
        // from "abc" because the hex escape would otherwise swallow those letters.
        QTest::newRow("string, data, real, bool")
            << handMade({QByteArray("\xA4\x01\x02\x03\x04", 5), "\x53" "abc", QByteArray("\x42\x01\x02\x03\x04", 5),
                         QByteArray("\x23\x40\x09\x21\xfb\x54\x44\x2d\x18", 9), "\x09"})
            << true;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("XML list") << QByteArray("<?xml version=\"1.0\"?><plist><dict/></plist>") << false;
        QTest::newRow("header only") << QByteArray("bplist00") << false;
        // One byte less makes the last 32 bytes start a byte early, so every trailer field is read
        // shifted.
        QTest::newRow("cut short") << answer.left(answer.size() - 1) << false;
        QTest::newRow("object count huge") << withTrailerField(answer, 8, 0x7fffffffffffffffull) << false;
        QTest::newRow("top object out of range") << withTrailerField(answer, 16, 1000) << false;
        QTest::newRow("offset table beyond the end") << withTrailerField(answer, 24, 0xfffffffffffffff0ull) << false;
        QTest::newRow("offset size 0") << withTrailerField(answer, 6, 0, 1) << false;
        QTest::newRow("reference size 9") << withTrailerField(answer, 7, 9, 1) << false;
        // 0x5F says the length follows as an integer, and 0x13 makes that integer 8 bytes wide.
        QTest::newRow("string longer than the body") << handMade({"\x5F\x13\x7f\xff\xff\xff\xff\xff\xff\xf0" "abc"})
                                                     << false;
        // Adding this length to a position in 64 bits lands one byte before it, so a plain
        // end-of-data comparison would let it through.
        QTest::newRow("data length wraps") << handMade({"\x4F\x13\xff\xff\xff\xff\xff\xff\xff\xff" "abc"}) << false;
        QTest::newRow("array refers to a missing object") << handMade({"\xA1\x05"}) << false;
        QTest::newRow("array contains itself") << handMade({"\xA1\x00"}) << false;
        QTest::newRow("two arrays in a cycle") << handMade({"\xA1\x01", "\xA1\x00"}) << false;
        QTest::newRow("dict value contains the dict") << handMade({"\xD1\x01\x00", "\x51k"}) << false;
        QTest::newRow("unknown type") << handMade({"\x70"}) << false;
        // The low half of the marker is a power of two: 0x15 means 2^5 = 32 bytes.
        QTest::newRow("integer of 32 bytes") << handMade({QByteArray("\x15") + QByteArray(32, '\x01')}) << false;
        QList<QByteArray> deep;
        // Array i holds only object i + 1, and the last one holds the boolean, so the nesting
        // exceeds the limit without any cycle.
        for (int i = 0; i < bplist::kMaxDepth + 2; ++i)
            deep << QByteArray("\xA1") + char(i + 1);
        deep << "\x09";
        QTest::newRow("nested too deeply") << handMade(deep) << false;
        // The same object referred to twice is fine (no cycle).
        QTest::newRow("shared object") << handMade({"\xA2\x01\x01", "\x51x"}) << true;
    }

    void lists()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, good);
        QString why;
        QCOMPARE(bplist::wellFormed(bytes, &why), good);
        // A reason must be given exactly when a list is refused.
        QCOMPARE(why.isEmpty(), good);
        if (good) {
            plist_t root = nullptr;
            plist_from_bin(bytes.constData(), uint32_t(bytes.size()), &root);
            QVERIFY(root);
            plist_free(root);
        }
    }

    // Every cut and many changed bytes of a real answer: the check decides
    // quickly, and what it passes libplist reads.
    void mutations()
    {
        const QByteArray answer = audioAnswer();
        // The fixed seed repeats the same changes on each run, so a failure can be reproduced.
        QRandomGenerator random(16);
        int passed = 0;
        for (int round = 0; round < 20000; ++round) {
            QByteArray b = answer;
            // The first rounds cut the answer to 0, 1, 2 and so on up to one byte short; later
            // rounds keep its length and overwrite one to four bytes.
            if (round < answer.size()) {
                b.truncate(round);
            } else {
                const int changes = 1 + random.bounded(4);
                for (int i = 0; i < changes; ++i)
                    b[random.bounded(b.size())] = char(random.bounded(256));
            }
            if (!bplist::wellFormed(b))
                continue;
            ++passed;
            plist_t root = nullptr;
            plist_from_bin(b.constData(), uint32_t(b.size()), &root);
            // Unlike in lists(), a null root is accepted here: a changed list only has to get
            // through libplist without a crash.
            if (root)
                plist_free(root);
        }
        // If every changed list were refused, libplist would never have run and the test would
        // prove nothing.
        QVERIFY(passed > 0);
    }
};

QTEST_GUILESS_MAIN(TestBplistCheck)
#include "tst_bplist_check.moc"
