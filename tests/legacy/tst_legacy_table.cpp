// The older window's receiver table: merging passes, renames, feature-word
// changes, pruning, clearing, and the copied current receiver.
#include "legacy/device_tableview.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTranslator>
#include <QtTest>

namespace {
// The sn default serves tests where the feature word plays no part; mergesPasses passes its own
// when that value matters.
desktop_device dev(const char* name, const char* ip, const char* sn = "1c4e")
{
    desktop_device d;
    d.name = QString::fromUtf8(name);
    d.ip = QString::fromLatin1(ip);
    d.sn = QString::fromLatin1(sn);
    return d;
}

// Flattens the model to "name@ip" strings in row order, so one comparison covers row count, order
// and both cells. The sn is not part of the string, so a changed feature word has to be read
// through currentDevice.
QStringList rows(const device_tableview& t)
{
    QStringList out;
    for (int r = 0; r < t.model()->rowCount(); ++r)
        out << t.model()->index(r, 0).data().toString() + QLatin1Char('@') + t.model()->index(r, 1).data().toString();
    return out;
}
}  // namespace

class TestLegacyTable : public QObject {
    Q_OBJECT
    QTranslator english;

private slots:
    void initTestCase()
    {
        // The header texts are compared in English, so the translation has to be in place before a
        // table is built.
        QVERIFY(english.load(QStringLiteral(":/res/res/en.qm")));
        qApp->installTranslator(&english);
    }

    // The steps are uneven: 640 more pixels add 40 from 1280 to 1920, but 80 from 1920 to 2560.
    void columns_data()
    {
        QTest::addColumn<int>("screen");
        QTest::addColumn<int>("width");
        QTest::newRow("1280") << 1280 << 182;
        QTest::newRow("1920") << 1920 << 222;
        QTest::newRow("2560") << 2560 << 302;
    }
    void columns()
    {
        QFETCH(int, screen);
        QFETCH(int, width);
        QCOMPARE(device_tableview::columnWidthFor(screen), width);
    }

    void construction()
    {
        device_tableview t;
        QCOMPARE(t.model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Device"));
        QCOMPARE(t.model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("IP Address"));
        // The expected width is computed from the real primary screen, so this holds on any
        // display; columns() pins the actual numbers.
        QCOMPARE(t.columnWidth(0), device_tableview::columnWidthFor(QGuiApplication::primaryScreen()->geometry().width()));
        QVERIFY(t.verticalHeader()->isHidden());
        QVERIFY(!t.hasDevices());
        // With no current row the call returns false, and a null target is accepted.
        QVERIFY(!t.currentDevice(nullptr));
    }

    void mergesPasses()
    {
        device_tableview t;
        t.resize(480, 300);
        t.show();
        // hasFocus() is true only inside the active window, so the table is exposed and activated
        // before the first pass arrives.
        QVERIFY(QTest::qWaitForWindowExposed(&t));
        QApplication::setActiveWindow(&t);
        QList<desktop_device> pass{dev("Room A", "198.18.0.1"), dev("Room B", "198.18.0.2"), dev("Room A", "198.18.0.1")};
        t.addDevices(&pass);
        QCOMPARE(rows(t), (QStringList{"Room A@198.18.0.1", "Room B@198.18.0.2"}));
        QCOMPARE(t.currentIndex().row(), 0);
        QVERIFY(t.hasFocus());
        // The same pass again adds nothing: three entries with one repeat gave two rows, and the
        // count stays at 2.
        t.addDevices(&pass);
        QCOMPARE(t.deviceCount(), 2);

        // Select B; B renamed keeps its row and stays selected.
        t.selectRow(1);
        desktop_device held;
        QVERIFY(t.currentDevice(&held));
        QList<desktop_device> renamed{dev("Room B2", "198.18.0.2")};
        t.addDevices(&renamed);
        QCOMPARE(rows(t), (QStringList{"Room A@198.18.0.1", "Room B2@198.18.0.2"}));
        QCOMPARE(t.currentIndex().row(), 1);
        // The copy taken earlier is not changed under the caller.
        QCOMPARE(held.name, QStringLiteral("Room B"));

        // A new feature word changes no cell, but the record.
        QList<desktop_device> word{dev("Room B2", "198.18.0.2", "80000040")};
        t.addDevices(&word);
        QCOMPARE(rows(t), (QStringList{"Room A@198.18.0.1", "Room B2@198.18.0.2"}));
        desktop_device now;
        QVERIFY(t.currentDevice(&now));
        QCOMPARE(now.sn, QStringLiteral("80000040"));
        // The text is read as hexadecimal. This value has the top bit set, so it needs an unsigned
        // 32-bit result.
        QCOMPARE(featureWord(now.sn), 0x80000040u);

        QList<desktop_device> third{dev("<b>C</b>", "198.18.0.3")};
        t.addDevices(&third);
        QCOMPARE(t.currentIndex().row(), 1);
        const QString dir = qEnvironmentVariable("LUMIVEX_BINARY_DIR") + QStringLiteral("/screenshots");
        QDir().mkpath(dir);
        t.grab().save(dir + QStringLiteral("/legacy_receiver_table.png"));
    }

    // A row survives a prune only if a pass has reported it since the previous prune.
    void prunes()
    {
        device_tableview t;
        QList<desktop_device> pass{dev("A", "198.18.0.1"), dev("B", "198.18.0.2"), dev("C", "198.18.0.3")};
        t.addDevices(&pass);
        t.pruneDevices();  // all reported since the start
        QCOMPARE(t.deviceCount(), 3);
        QList<desktop_device> some{dev("A", "198.18.0.1"), dev("C", "198.18.0.3")};
        t.addDevices(&some);
        t.pruneDevices();
        QCOMPARE(rows(t), (QStringList{"A@198.18.0.1", "C@198.18.0.3"}));
        // C was row 2 before B went, so the record lookup has to follow the shifted rows.
        t.selectRow(1);
        desktop_device d;
        QVERIFY(t.currentDevice(&d));
        QCOMPARE(d.name, QStringLiteral("C"));
        // No pass between two prunes: every row goes.
        t.pruneDevices();
        QCOMPARE(t.deviceCount(), 0);
        QVERIFY(!t.hasDevices());
    }

    void clears()
    {
        device_tableview t;
        QList<desktop_device> pass{dev("A", "198.18.0.1")};
        t.addDevices(&pass);
        t.clearDevices();
        QCOMPARE(t.deviceCount(), 0);
        // A cleared receiver can come back as a new row, and this pass counts as a report, so the
        // prune below keeps it.
        t.addDevices(&pass);
        QCOMPARE(t.deviceCount(), 1);
        t.pruneDevices();
        QCOMPARE(t.deviceCount(), 1);
    }
};

QTEST_MAIN(TestLegacyTable)
#include "tst_legacy_table.moc"
