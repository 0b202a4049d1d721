// The receiver list as data: how discovery rounds merge into rows, the row
// limit, stale rows, and how names from the network are shown.
#include "link/receiver_list.h"

#include <QtTest>

namespace {
// The default sn of "0" lets a test change the features of a row alone, by passing another value
// for the same address and name.
desktop_device rec(const QString& ip, const QString& name, const QString& sn = QStringLiteral("0"))
{
    desktop_device d;
    d.ip = ip;
    d.name = name;
    d.sn = sn;
    return d;
}

// Writes the rows as "ip=name" in row order, so one comparison checks both content and order. The
// sn is left out; a test that cares about it reads records() itself.
QStringList names(const ReceiverList& list)
{
    QStringList out;
    for (const desktop_device& d : list.records())
        out << d.ip + QLatin1Char('=') + d.name;
    return out;
}
}  // namespace

class TestReceiverList : public QObject {
    Q_OBJECT
private slots:
    void merge()
    {
        ReceiverList list;
        auto changes = list.merge({rec("198.18.0.1", "A"), rec("198.18.0.2", "B"), rec("198.18.0.1", "A")});
        // The third record repeats the first, so three records give two changes, both additions.
        QCOMPARE(changes.size(), 2);
        QCOMPARE(changes.at(1).kind, ReceiverList::Change::Add);
        QCOMPARE(changes.at(1).row, 1);
        // Same address, new name or features: the row is updated in place.
        changes = list.merge({rec("198.18.0.2", "B2"), rec("198.18.0.1", "A", "400"), rec("198.18.0.2", "B2")});
        // The repeated B2 adds no third change. Changes follow the order of the records, not of
        // the rows: row 1 was named first, so it comes first.
        QCOMPARE(changes.size(), 2);
        QCOMPARE(changes.at(0).kind, ReceiverList::Change::Update);
        QCOMPARE(changes.at(0).row, 1);
        QCOMPARE(list.records().at(0).sn, QStringLiteral("400"));
        QCOMPARE(names(list), QStringList({"198.18.0.1=A", "198.18.0.2=B2"}));
    }

    void rowLimit()
    {
        ReceiverList list;
        QList<desktop_device> crowd;
        for (int i = 0; i < 10000; ++i)
            crowd << rec(QStringLiteral("198.18.%1.%2").arg(i / 250).arg(i % 250 + 1), QString::number(i));
        QElapsedTimer t;
        t.start();
        // The crowd is built before the timer starts, so the limit below measures the merge alone.
        const auto changes = list.merge(crowd);
        QVERIFY2(t.elapsed() < 200, qPrintable(QString::number(t.elapsed())));
        QCOMPARE(changes.size(), ReceiverList::kMaxRows);
        QCOMPARE(list.size(), ReceiverList::kMaxRows);
        // With no address repeated, each record beyond the limit counts as one drop.
        QCOMPARE(list.droppedRecords(), 10000 - ReceiverList::kMaxRows);
        // A row already shown is still updated when the list is full.
        const auto again = list.merge({rec("198.18.0.1", "renamed")});
        QCOMPARE(again.size(), 1);
        QCOMPARE(list.records().at(0).name, QStringLiteral("renamed"));
    }

    void staleRows()
    {
        ReceiverList list;
        list.merge({rec("198.18.0.1", "A"), rec("198.18.0.2", "B"), rec("198.18.0.3", "C")});
        QCOMPARE(list.removeStale(), QVector<int>());  // all heard since the last check
        list.merge({rec("198.18.0.1", "A"), rec("198.18.0.3", "C")});
        // B at row 1 was not heard since the previous check, while A and C were.
        QCOMPARE(list.removeStale(), QVector<int>{1});
        QCOMPARE(names(list), QStringList({"198.18.0.1=A", "198.18.0.3=C"}));
        // Rows keep their addresses after a removal.
        list.merge({rec("198.18.0.3", "C2")});
        // C moved from row 2 to row 1 when B went. The merge has to find it by address at its new
        // place.
        QCOMPARE(list.records().at(1).name, QStringLiteral("C2"));
        // C was heard in the last merge and stays; A, silent since the check before, goes. C then
        // moves up to row 0, which is why the next call reports 0 again.
        QCOMPARE(list.removeStale(), QVector<int>{0});
        QCOMPARE(list.removeStale(), QVector<int>{0});
        QCOMPARE(list.size(), 0);
        // A full list frees rows for new receivers once the stale ones go.
        QList<desktop_device> crowd;
        for (int i = 0; i < ReceiverList::kMaxRows; ++i)
            crowd << rec(QStringLiteral("198.18.1.%1").arg(i + 1), QString::number(i));
        list.merge(crowd);
        // It takes two calls to empty the list: the first still counts the merge above as heard,
        // the second finds every row silent.
        list.removeStale();
        list.removeStale();
        // One change means the new address got a row; a list still full would have dropped it.
        QCOMPARE(list.merge({rec("198.18.2.1", "new")}).size(), 1);
    }

    // One rule for every name another party chooses: breaks become one
    // space, controls and bidirectional formatting go, length is capped.
    void displayNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << QStringLiteral("Room 9") << QStringLiteral("Room 9");
        // CR and LF are two characters but make one space.
        QTest::newRow("line breaks") << QStringLiteral("Room\r\n9") << QStringLiteral("Room 9");
        // At the ends a break leaves no space at all, and a tab counts as a break too.
        QTest::newRow("breaks at the ends") << QStringLiteral("\n\tRoom\r\n") << QStringLiteral("Room");
        QTest::newRow("right-to-left override") << QString::fromUtf8("\u202ELIVE") << QStringLiteral("LIVE");
        QTest::newRow("embeddings, isolates and marks")
            << QString::fromUtf8("a\u202Bb\u202C\u2066c\u2069\u200Fd\u061C") << QStringLiteral("abcd");
        // The control characters go, but "[31m" is ordinary text once its ESC is missing, so it
        // stays.
        QTest::newRow("NUL, ESC, DEL, C1") << QStringLiteral("a") + QChar(0) + QChar(0x1B) + "[31mb" + QChar(0x7F) +
                                                  QChar(0x9B)
                                           << QStringLiteral("a[31mb");
        // U+0085 lies in the C1 range like the U+009B above, yet it becomes a space because it is
        // a line break.
        QTest::newRow("line and paragraph separators") << QString::fromUtf8("a\u2028b\u2029c") + QChar(0x85) + "d"
                                                       << QStringLiteral("a b c d");
        QTest::newRow("lone surrogate") << QStringLiteral("a") + QChar(0xD800) + "b"
                                        << QStringLiteral("a") + QChar(0xFFFD) + "b";
        QTest::newRow("other scripts stay") << QString::fromUtf8("会议室 Ω ☕ 😀 שלום")
                                            << QString::fromUtf8("会议室 Ω ☕ 😀 שלום");
        // The ellipsis is added after the cap, so a shortened name is one character longer than
        // kMaxDisplayNameChars.
        QTest::newRow("long") << QString(200, 'x') << QString(kMaxDisplayNameChars, 'x') + QChar(0x2026);
        // Each emoji takes two QChars. Counting QChars would keep half as many, and could cut a
        // pair in two.
        QTest::newRow("long, pairs counted once") << QString::fromUtf8("😀").repeated(100)
                                                  << QString::fromUtf8("😀").repeated(kMaxDisplayNameChars) +
                                                         QChar(0x2026);
        // 21845 times three characters plus the x make 65536, of which one is left. The cap
        // applies to the cleaned name, so no ellipsis appears.
        QTest::newRow("64 KiB of breaks and overrides")
            << QString::fromUtf8("\u202E\r\n").repeated(21845) + "x" << QStringLiteral("x");
    }
    void displayNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, shown);
        QCOMPARE(displayName(name), shown);
    }
};

QTEST_GUILESS_MAIN(TestReceiverList)
#include "tst_receiver_list.moc"
