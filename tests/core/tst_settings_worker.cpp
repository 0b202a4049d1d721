// Settings accessors and the worker-thread base.
#include "app/QsLog.h"
#include "app/desktop_thread.h"
#include "app/settings.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>
#include <QtTest>
#include <atomic>

namespace {
// Replaces the whole file and creates its folder if needed. A failed check in here marks the test
// as failed but returns only from this helper.
void writeIni(const QString& path, const QByteArray& text)
{
    // The settings cache tells files apart by size and time stamp: keep two
    // writes of the same size from landing in the same instant.
    QThread::msleep(20);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

// The media path may hold a file or, after unreadableStoreGivesDefaults(), a folder. The first
// call removes the one and removeRecursively() the other; the call that does not fit does nothing.
void removeStores()
{
    QFile::remove(mediaSettingsPath());
    QFile::remove(extendSettingsPath());
    QDir(mediaSettingsPath()).removeRecursively();
    QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Lumivex")).clear();
}

// A task with a configurable duration; loops while the base says so.
class Task : public desktop_thread {
public:
    // Read by the worker without a lock, so it must be set before startThread(). With 0 the loop
    // ends after its first pass, because the time is checked after the pass is counted.
    int durationMs = -1;  // -1: until stopped
    // Atomic because the worker writes it while the test thread reads it; the same holds for the
    // flag below.
    std::atomic<int> passes{0};
    std::atomic<bool> ranOnOwnThread{false};
    // Filled in while the object is constructed, hence on the test's thread. run() compares it
    // with the thread it finds itself on.
    QThread* creator = QThread::currentThread();

protected:
    void run() override
    {
        ranOnOwnThread = QThread::currentThread() != creator;
        QElapsedTimer t;
        t.start();
        // The flag is looked at about every 5 ms, which bounds how long stop() has to wait for
        // this task.
        while (isWorking()) {
            ++passes;
            if (durationMs >= 0 && t.elapsed() >= durationMs)
                break;
            QThread::msleep(5);
        }
    }
};
}  // namespace

// The first tests cover the settings accessors, the later ones the start and stop rules of the
// worker base. init() runs before each test function and each data row, so none of them sees
// values stored by another.
class TestSettingsWorker : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Runs once and before the first init(), so the application name is in place when the
        // store paths are first asked for.
        QCoreApplication::setApplicationName(QStringLiteral("Lumivex"));
        QsLogging::Logger::instance().setLoggingLevel(QsLogging::OffLevel);
    }
    void init() { removeStores(); }

    // Sound is the odd one out: it is on by default, while the two other numbers start at 0.
    void defaultsWithoutFiles()
    {
        QCOMPARE(readAspectRatio(), 0);
        QCOMPARE(readSoundEnable(), 1);
        QCOMPARE(readExtendScreenEnable(), 0);
        QCOMPARE(machineDisplayName(), QString());
    }

    // A missing key gives the default, but a key whose text is not a number reads as 0. So
    // "sound_enable=off" gives 0, while a file without that key gives 1. Numbers come back as
    // stored: sound 2 stays 2.
    void mediaValues_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<int>("aspect");
        QTest::addColumn<int>("sound");
        QTest::newRow("values") << QByteArray("[General]\nAspectRatio=2\nsound_enable=2\n") << 2 << 2;
        QTest::newRow("sound off as text") << QByteArray("[General]\nsound_enable=off\n") << 0 << 0;
        QTest::newRow("aspect not a number") << QByteArray("[General]\nAspectRatio=wide\n") << 0 << 1;
        // Keys count only in the General section; the same key elsewhere leaves the default.
        QTest::newRow("other section only") << QByteArray("[Video]\nAspectRatio=3\n") << 0 << 1;
        QTest::newRow("corrupt bytes") << QByteArray("\x01\x02[[[=\xff\xfe\nAspect") << 0 << 1;
        QTest::newRow("empty file") << QByteArray() << 0 << 1;
    }
    void mediaValues()
    {
        QFETCH(QByteArray, ini);
        QFETCH(int, aspect);
        QFETCH(int, sound);
        writeIni(mediaSettingsPath(), ini);
        QCOMPARE(readAspectRatio(), aspect);
        QCOMPARE(readSoundEnable(), sound);
    }

    void unreadableStoreGivesDefaults()
    {
        // A folder where the file should be cannot be read as settings.
        QDir().mkpath(mediaSettingsPath());
        QCOMPARE(readSoundEnable(), 1);
        QCOMPARE(readAspectRatio(), 0);
    }

    void extendSwitchAcrossThreads()
    {
        // Writes on one thread and reads on another, in both directions. result() and
        // waitForFinished() fix the order, so the reader must see the new value and not one cached
        // for its own thread.
        saveExtendScreenEnable(1);
        QCOMPARE(QtConcurrent::run(readExtendScreenEnable).result(), 1);
        QtConcurrent::run(saveExtendScreenEnable, 0).waitForFinished();
        QCOMPARE(readExtendScreenEnable(), 0);
        // Changed by hand in the file: seen by the next call.
        writeIni(extendSettingsPath(), "[General]\nextend_screen_enable=1\n");
        QCOMPARE(readExtendScreenEnable(), 1);
    }

    void deviceNameRoundTrip()
    {
        // The umlaut shows that the name survives storage outside plain ASCII.
        saveDeviceName(QString::fromUtf8("Büro-PC"));
        QCOMPARE(machineDisplayName(), QString::fromUtf8("Büro-PC"));
    }

    // There is no value to compare; the test passes if both calls return. A hook that really
    // formatted these texts would have to write through a null pointer for %n or read arguments
    // that were not given.
    void traceHooksAreSilent()
    {
        debugTrace("%s %d %n", "x", 1, nullptr);  // never interpreted
        debugTraceText(QStringLiteral("%s%s%s%n"));
    }

    // ---- worker base ----

    void startStopHandshake()
    {
        Task task;
        QVERIFY(!task.isWorking());
        task.startThread();
        // Checked without waiting: startThread() may return only once the task counts as working.
        QVERIFY(task.isWorking());
        QTRY_VERIFY(task.passes > 0);
        QVERIFY(task.ranOnOwnThread);
        task.stop();
        QVERIFY(!task.isWorking());
        // stop() must return after run() has ended. In the 50 ms that follow, a loop still alive
        // would add about ten passes and change the number.
        const int after = task.passes;
        QTest::qWait(50);
        QCOMPARE(int(task.passes), after);
    }

    // run() ends after one pass, yet the task must count as working for about 100 ms, so that the
    // starting thread cannot miss it. The limit of 90 leaves room for timer error.
    void shortTaskStaysRunning100ms()
    {
        Task task;
        task.durationMs = 0;
        QElapsedTimer t;
        t.start();
        task.startThread();  // must observe the task although it ends at once
        QTRY_VERIFY_WITH_TIMEOUT(!task.isWorking(), 2000);
        QVERIFY2(t.elapsed() >= 90, qPrintable(QString::number(t.elapsed())));
    }

    void longerTaskGetsNoExtraSleep()
    {
        Task task;
        // 150 ms is already past the 100 ms minimum. An added sleep of 100 would end near 250 and
        // break the limit of 240.
        task.durationMs = 150;
        QElapsedTimer t;
        t.start();
        task.startThread();
        QTRY_VERIFY_WITH_TIMEOUT(!task.isWorking(), 2000);
        QVERIFY2(t.elapsed() < 240, qPrintable(QString::number(t.elapsed())));
    }

    // The task was never started, so there is no end to wait for, and a second stop() must be just
    // as harmless.
    void stopWhenNotRunningReturnsAtOnce()
    {
        Task task;
        QElapsedTimer t;
        t.start();
        task.stop();
        task.stop();
        QVERIFY(t.elapsed() < 50);
    }

    void stopRacingTheTaskEnd()
    {
        // A task that ends by itself while stop() is on its way must not hang.
        for (int i = 0; i < 10; ++i) {
            Task task;
            // Moves the two events over each other's neighbourhood: with i = 3 the task runs for
            // 98 ms and stop() comes after about 93. The later rounds bring both close to the 100
            // ms minimum run time.
            task.durationMs = 95 + i;
            task.startThread();
            QThread::msleep(90 + i);
            QElapsedTimer t;
            t.start();
            task.stop();
            QVERIFY(t.elapsed() < 1000);
        }
    }

    void restartAndDelete()
    {
        auto* task = new Task;
        for (int i = 0; i < 3; ++i) {
            task->startThread();
            QVERIFY(task->isWorking());
            task->stop();
        }
        // The object must belong to the creating thread again after the last stop(), because a
        // QObject is to be deleted on the thread it lives in.
        QCOMPARE(task->thread(), QThread::currentThread());
        delete task;
    }
};

QTEST_GUILESS_MAIN(TestSettingsWorker)
#include "tst_settings_worker.moc"
