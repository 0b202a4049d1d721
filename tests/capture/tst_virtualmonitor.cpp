// The virtual monitor's identity blocks (checked with edid-decode) and the
// plug-in / plug-out commands against a recording driver and no driver.
#include "capture/virtualmonitor.h"
#include "platform/virtualdisplay.h"

#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Hands the block to edid-decode as a file in a temporary directory and returns what the tool
// prints. If the tool is absent or takes over ten seconds, the text is empty or incomplete and the
// caller's contains() checks fail.
QString decode(const QByteArray& edid)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/edid.bin");
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(edid);
    // Closing flushes the buffered bytes, so the other process reads the complete block.
    f.close();
    QProcess p;
    p.start(QStringLiteral("edid-decode"), {path});
    p.waitForFinished(10000);
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

// A missing record gives an empty list, so the comparison in the test fails instead of this
// helper.
QStringList recorded(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}
}  // namespace

class TestVirtualMonitor : public QObject {
    Q_OBJECT
    QString recordPath;

private slots:
    void initTestCase()
    {
        // Drops the seven characters of "record:" that main() puts before the path.
        recordPath = qEnvironmentVariable("LUMIVEX_VIRTUAL_DISPLAY").mid(7);
        QVERIFY(!recordPath.isEmpty());
    }

    void blocks_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("0") << 0 << QStringList{"Manufacturer: GSM", "Model: 22744", "Serial Number: 599783",
                                               "Made in: week 10 of 2013", "'IPS234'", "1920x1080",
                                               "148.500000 MHz"};
        QTest::newRow("1") << 1 << QStringList{"Manufacturer: ZQN", "Model: 8214", "Serial Number: 1297691187",
                                               "Made in: week 1 of 2010", "'RAZUDUV'", "'ZQN2019'",
                                               "3840x2160", "545.160000 MHz"};
        QTest::newRow("2") << 2 << QStringList{"Manufacturer: TRV", "Model: 8457", "Serial Number: 148120",
                                               "'TrelvoMonitor'", "1920x810", "185.580000 MHz"};
    }
    void blocks()
    {
        QFETCH(int, index);
        QFETCH(QStringList, expected);
        const QByteArray edid = edidBlock(index);
        QCOMPARE(edid.size(), 256);
        QCOMPARE(edid.left(8), QByteArray::fromHex("00FFFFFFFFFFFF00"));
        int sum = 0;
        // The 128 bytes of an EDID block, its checksum byte included, must add up to a multiple of
        // 256.
        for (int i = 0; i < 128; ++i)
            sum += quint8(edid[i]);
        QCOMPARE(sum % 256, 0);
        QCOMPARE(edid.mid(128), QByteArray(128, '\0'));
        const QString text = decode(edid);
        QVERIFY2(text.contains(QStringLiteral("EDID Structure Version & Revision: 1.3")), qPrintable(text));
        for (const QString& e : expected)
            QVERIFY2(text.contains(e), qPrintable(e + QStringLiteral("\n") + text));
        // Indexes 0 to 2 have a block; the one after them gives an empty array.
        QVERIFY(edidBlock(3).isEmpty());
    }

    void plugInAndOut()
    {
        // The comparison below covers the whole record, so entries of an earlier test must not be
        // left in it.
        QFile::remove(recordPath);
        QCOMPARE(platform::monitorCount(), 1);
        QElapsedTimer t;
        t.start();
        QCOMPARE(virtualMonitorPlugIn(1, 1920, 1080), 1);
        QVERIFY(t.elapsed() >= 1000);
        QCOMPARE(platform::monitorCount(), 2);
        QCOMPARE(virtualMonitorPlugOut(), 1);
        QCOMPARE(platform::monitorCount(), 1);
        const QString block = QString::fromLatin1(edidBlock(1).toHex());
        // Driver calls sit between "open" and "close"; the display layout steps come after the
        // close. The plug-in entry carries the block's size and its bytes in hex.
        QCOMPARE(recorded(recordPath),
                 (QStringList{"open", "plugin 256 " + block, "close", "query", "extend 1920x1080", "open",
                              "plugout", "close", "apply"}));
    }

    // Index 5 has no block, so no "plugin" entry appears and the count stays 1, yet the result is
    // 1. The return value therefore does not prove that a monitor was added.
    void unknownIndexSendsNothingButSucceeds()
    {
        QFile::remove(recordPath);
        QCOMPARE(virtualMonitorPlugIn(5, 1920, 1080), 1);
        QCOMPARE(recorded(recordPath), (QStringList{"open", "close", "query", "extend 1920x1080"}));
        QCOMPARE(platform::monitorCount(), 1);
    }

    // Runs this same program again without the variable, because main() sets it for the normal
    // run. The expected "0 0 1" means plug-in failed, plug-out failed, one monitor.
    void withoutDriverBothFail()
    {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("LUMIVEX_VIRTUAL_DISPLAY"));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--no-driver")});
        QVERIFY(child.waitForFinished(10000));
        QCOMPARE(child.exitCode(), 0);
        QCOMPARE(child.readAllStandardOutput().trimmed(), QByteArray("0 0 1"));
    }
};

int main(int argc, char** argv)
{
    // This must come before the qputenv() below, which would give the child the recording driver
    // again.
    if (argc > 1 && qstrcmp(argv[1], "--no-driver") == 0) {
        QGuiApplication app(argc, argv);
        const int in = virtualMonitorPlugIn(1, 1920, 1080);
        const int out = virtualMonitorPlugOut();
        printf("%d %d %d\n", in, out, platform::monitorCount());
        return 0;
    }
    // The process id keeps runs that happen at the same time from sharing a record.
    const QString record = QDir::tempPath() + QStringLiteral("/lumivex-vd-%1.txt").arg(QCoreApplication::applicationPid());
    qputenv("LUMIVEX_VIRTUAL_DISPLAY", ("record:" + record).toLocal8Bit());
    QGuiApplication app(argc, argv);
    TestVirtualMonitor test;
    const int rc = QTest::qExec(&test, argc, argv);
    QFile::remove(record);
    return rc;
}
#include "tst_virtualmonitor.moc"
