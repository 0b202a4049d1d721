// The mirror-state listener against the fake receiver's state writer.
#include "fake_receiver/state_writer.h"
#include "app/QsLog.h"
#include "app/QsLogDest.h"
#include "link/mirrorstatemanager.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <atomic>

#include <QElapsedTimer>
#include <QtTest>

namespace {
const QString kPeer = QStringLiteral("127.0.61.11");
const QString kNobody = QStringLiteral("127.0.61.12");
}

class TestState : public QObject {
    Q_OBJECT
private slots:
    void messages_data();
    void messages();
    void resetByOwner();
    void noListenerStaysQuiet_data();
    void noListenerStaysQuiet();
    void flood();
};

namespace {
// Atomic because the listener works in a thread of its own, so lines can be counted there while
// the test waits and reads the total here.
std::atomic<qint64> gLoggedBytes{0};
// The extra 1 stands for the line break, so a line of 40 characters adds 41.
void countLine(const QString& line, QsLogging::LogLevel) { gLoggedBytes += line.size() + 1; }

// Reads this process's resident memory from the kernel's status text: for "VmRSS:   12345 kB",
// mid(6) drops the label and the first field left is 12345. Returns 0 when the file can't be
// opened or has no such line.
qint64 residentKiB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}
}  // namespace

// A receiver that floods the state channel: the log gets a bounded summary,
// no log file passes its limit, memory stays flat, and a stop said after
// the flood is still heard.
void TestState::flood()
{
    using namespace QsLogging;
    QTemporaryDir dir;
    const QString logPath = dir.filePath(QStringLiteral("Lumivex.txt"));
    const qint64 limit = 256 * 1024;
    Logger& logger = Logger::instance();
    logger.setLoggingLevel(TraceLevel);
    DestinationPtr file = DestinationFactory::makeFileDestination(logPath, EnableLogRotation, limit, 2);
    DestinationPtr counter = DestinationFactory::makeFunctorDestination(countLine);
    logger.addDestination(file);
    logger.addDestination(counter);

    StateWriter writer;
    writer.setFlood(2000, QByteArrayLiteral("STOP_MIRROR"));
    // Stays at -1 until the writer reports the end of the flood; the wait loop below runs on that,
    // and the size check then also fails if the report never came.
    qint64 floodBytes = -1;
    connect(&writer, &StateWriter::floodEnded, this, [&floodBytes](qint64 n) { floodBytes = n; });
    QVERIFY2(writer.listen(QHostAddress(kPeer)), qPrintable(writer.errorString()));
    const qint64 rssBefore = residentKiB();
    auto* listener = new MirrorStateManager(kPeer);
    qint64 rssPeak = 0;
    QElapsedTimer t;
    t.start();
    bool stoppedEarly = false;
    // qWait runs the event loop, which the writer needs because it sends from this same thread.
    // The early-stop check covers the first 1500 ms alone, so the real stop that follows the flood
    // isn't taken for a false one.
    while (floodBytes < 0 && t.elapsed() < 10000) {
        QTest::qWait(50);
        rssPeak = qMax(rssPeak, residentKiB());
        if (t.elapsed() < 1500)
            stoppedEarly = stoppedEarly || listener->isReconnect.load() == 0;
    }
    QVERIFY(floodBytes > 10 * 1024 * 1024);
    QVERIFY(!stoppedEarly);  // near misses only during the flood
    // Flood data may still be queued ahead of the stop when the writer reports the end, hence the
    // time allowed for reading through it.
    QTRY_COMPARE_WITH_TIMEOUT(listener->isReconnect.load(), 0, 5000);
    // The listener goes first and the destinations after it, so that the byte count and the log
    // files no longer change while they are checked.
    delete listener;
    logger.dropDestination(file);
    logger.dropDestination(counter);

    qInfo("flood of %lld MB: %lld bytes logged, resident peak +%lld KiB", floodBytes >> 20,
          qint64(gLoggedBytes), qMax<qint64>(rssPeak - rssBefore, 0));
    // Against a flood of at least 10 MiB, 16 KiB of log is less than a 640th of what came in, so
    // logging every message would fail here.
    QVERIFY2(gLoggedBytes < 16 * 1024, qPrintable(QString::number(gLoggedBytes)));
    for (const QFileInfo& f : QDir(dir.path()).entryInfoList(QDir::Files))
        QVERIFY2(f.size() <= limit, qPrintable(f.fileName()));
    // The writer keeps a few megabytes queued; the listener adds little.
    QVERIFY2(rssPeak - rssBefore < 64 * 1024, qPrintable(QString::number(rssPeak - rssBefore)));
}

void TestState::messages_data()
{
    QTest::addColumn<QList<QByteArray>>("writes");
    QTest::addColumn<int>("flag");
    QTest::newRow("whole") << QList<QByteArray>{"STOP_MIRROR"} << 0;
    QTest::newRow("embedded") << QList<QByteArray>{"STATE:STOP_MIRROR:1"} << 0;
    QTest::newRow("split across two writes") << QList<QByteArray>{"STOP_", "MIRROR"} << 0;
    QTest::newRow("split one byte at a time") << QList<QByteArray>{"S", "TOP_MIRRO", "R"} << 0;
    QTest::newRow("after other messages") << QList<QByteArray>{"START_MIRROR", "PING", "xxSTOP_MIRROR"} << 0;
    // NUL bytes separate messages; what follows one is still read.
    QTest::newRow("after a NUL byte") << QList<QByteArray>{QByteArray("OK\0STOP_MIRROR", 14)} << 0;
    QTest::newRow("small letters") << QList<QByteArray>{"stop_mirror"} << 1;
    QTest::newRow("other text") << QList<QByteArray>{"START_MIRROR"} << 1;
    // Joined, the two writes read STOP_xMIRROR: a listener that keeps the tail of one read for the
    // next must not skip the x between them.
    QTest::newRow("near miss across writes") << QList<QByteArray>{"STOP_", "xMIRROR"} << 1;
    QTest::newRow("garbage") << QList<QByteArray>{QByteArray::fromHex("fffe00ff80"), QByteArray(70000, '\xff')} << 1;
}

void TestState::messages()
{
    QFETCH(QList<QByteArray>, writes);
    StateWriter writer;
    QVERIFY2(writer.listen(QHostAddress(kPeer)), qPrintable(writer.errorString()));
    // Three writes get delays of 100, 250 and 400 ms.
    int delay = 100;
    for (const QByteArray& w : writes) {
        writer.addWrite(delay, w);
        delay += 150;  // separate reads on the listener's side
    }
    int sent = 0;
    // No event loop has run since the writes were queued, so no written signal can have been
    // missed by connecting here.
    connect(&writer, &StateWriter::written, this, [&sent] { ++sent; });
    auto* listener = new MirrorStateManager(kPeer);
    QCOMPARE(listener->isReconnect.load(), 1);
    QTRY_COMPARE(writer.clientCount(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(sent, writes.size(), 5000);
    QFETCH(int, flag);
    if (flag == 0)
        QTRY_COMPARE(listener->isReconnect.load(), 0);
    else {
        // There is no signal for "nothing happened", so a wrongly cleared flag gets 300 ms after
        // the last write to show itself.
        QTest::qWait(300);
        QCOMPARE(listener->isReconnect.load(), 1);
    }
    QElapsedTimer t;
    t.start();
    delete listener;  // ends its thread and closes the connection
    QVERIFY(t.elapsed() < 2000);
    QTRY_COMPARE(writer.clientCount(), 0);
}

void TestState::resetByOwner()
{
    StateWriter writer;
    QVERIFY2(writer.listen(QHostAddress(kPeer)), qPrintable(writer.errorString()));
    MirrorStateManager listener(kPeer);
    QTRY_COMPARE(writer.clientCount(), 1);
    writer.send("STOP_MIRROR");
    QTRY_COMPARE(listener.isReconnect.load(), 0);
    // The owner re-arms it when the next cast connects; a new stop clears it.
    listener.isReconnect = 1;
    writer.send("STOP_MIRROR");
    QTRY_COMPARE(listener.isReconnect.load(), 0);
}

void TestState::noListenerStaysQuiet_data()
{
    QTest::addColumn<QString>("host");
    // The test binds no listener to this address, so the connection fails.
    QTest::newRow("nothing listening") << kNobody;
    QTest::newRow("not an address") << QStringLiteral("receiver.example");
}

void TestState::noListenerStaysQuiet()
{
    QFETCH(QString, host);
    QElapsedTimer t;
    t.start();
    {
        // The inner scope puts the destructor inside the measured time: 300 ms of waiting plus the
        // shutdown of a listener that has no connection must stay below 3 s.
        MirrorStateManager listener(host);
        QTest::qWait(300);
        QCOMPARE(listener.isReconnect.load(), 1);
    }
    QVERIFY(t.elapsed() < 3000);
}

QTEST_GUILESS_MAIN(TestState)
#include "tst_state.moc"
