// The leveled logger, its line format and the rotating file destination.
#include "app/QsLog.h"
#include "app/QsLogDest.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <iostream>
#include <sstream>

using namespace QsLogging;

namespace {
// Lines received from the logger during the current test; init() empties it.
QStringList captured;
// The level is ignored because the line already begins with its name.
void capture(const QString& line, LogLevel) { captured << line; }

// Collects what a destination writes to std::cerr while alive.
struct CerrCapture {
    std::stringstream buf;
    std::streambuf* old;
    // The order of the members matters: the buffer has to be constructed before its address is
    // given to std::cerr here.
    CerrCapture() : old(std::cerr.rdbuf(buf.rdbuf())) {}
    // Runs before the members are destroyed, so std::cerr does not keep pointing at a buffer that
    // is gone.
    ~CerrCapture() { std::cerr.rdbuf(old); }
};

// A file that cannot be opened gives an empty array, so the comparison in the test fails.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

void writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// Counts the calls of sideEffect(), which shows whether a log statement evaluated its arguments.
int evaluated = 0;
int sideEffect() { return ++evaluated; }
}  // namespace

// The tests of levels and line format go through the one shared Logger and read what capture()
// collected. The file tests make their own destination in a temporary directory and write to it
// directly, so the shared threshold does not affect them.
class TestLogger : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Registered once for the whole class; lineFormat() expects a single captured line for
        // each statement.
        Logger::instance().addDestination(DestinationFactory::makeFunctorDestination(&capture));
    }
    void init()
    {
        captured.clear();
        // thresholdSkipsEvaluation() raises the threshold. Without this reset the debug lines of a
        // later test would be dropped.
        Logger::instance().setLoggingLevel(TraceLevel);
    }

    void levelText_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("text");
        QTest::newRow("trace") << 0 << "TRACE";
        QTest::newRow("debug") << 1 << "DEBUG";
        // The four-letter names are padded to five characters, so the dates after them line up.
        QTest::newRow("info") << 2 << "INFO ";
        QTest::newRow("warn") << 3 << "WARN ";
        QTest::newRow("error") << 4 << "ERROR";
        QTest::newRow("fatal") << 5 << "FATAL";
        QTest::newRow("off") << 6 << "";
        // Numbers outside 0 to 6 are treated as INFO on both sides of the range, unlike "off",
        // which has no text.
        QTest::newRow("out of range") << 7 << "INFO ";
        QTest::newRow("negative") << -1 << "INFO ";
    }
    void levelText()
    {
        QFETCH(int, level);
        QFETCH(QString, text);
        QCOMPARE(LevelToText(level), text);
    }

    void lineFormat_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty statement") << 0 << "";
        QTest::newRow("QString item is quoted") << 1 << "\"abc\" ";
        QTest::newRow("C string item is plain") << 2 << "abc ";
        QTest::newRow("items joined by blanks") << 3 << "n 42 ";
        QTest::newRow("newline kept, blank after") << 4 << "desktop_thread stop over\n ";
    }
    void lineFormat()
    {
        QFETCH(int, which);
        QFETCH(QString, message);
        // A data row cannot hold a log statement, so it holds a number that selects one. The line
        // has been delivered by the end of the statement and can be checked right after the
        // switch.
        switch (which) {
        case 0: QLOG_DEBUG(); break;
        case 1: QLOG_DEBUG() << QStringLiteral("abc"); break;
        case 2: QLOG_DEBUG() << "abc"; break;
        case 3: QLOG_DEBUG() << "n" << 42; break;
        case 4: QLOG_DEBUG() << "desktop_thread stop over\n"; break;
        }
        QCOMPARE(captured.size(), 1);
        const QString line = captured.first();
        // The dot must also match a line break, or the message of case 4 would not be captured
        // whole.
        QRegularExpression re(QStringLiteral(
            "^DEBUG \\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}\\.\\d{3} (.*)$"),
            QRegularExpression::DotMatchesEverythingOption);
        auto m = re.match(line);
        QVERIFY2(m.hasMatch(), qPrintable(line));
        QCOMPARE(m.captured(1), message);
    }

    // A statement below the threshold must not even compute its arguments, so costly ones are free
    // when switched off. Anything with a needed side effect does not belong in a log statement.
    void thresholdSkipsEvaluation()
    {
        Logger::instance().setLoggingLevel(InfoLevel);
        evaluated = 0;
        QLOG_DEBUG() << sideEffect();
        QCOMPARE(evaluated, 0);
        QVERIFY(captured.isEmpty());
        QLOG_ERROR() << sideEffect();
        QCOMPARE(evaluated, 1);
        QCOMPARE(captured.size(), 1);
        QVERIFY(captured.first().startsWith(QStringLiteral("ERROR ")));
    }

    void parseLevelPrefix()
    {
        bool ok = false;
        QCOMPARE(Logger::parseLevelPrefix(QStringLiteral("WARN 2020"), &ok), WarnLevel);
        QVERIFY(ok);
        // The names are case-sensitive. As ok is still true from the first call, this also shows
        // that a failure sets it to false.
        QCOMPARE(Logger::parseLevelPrefix(QStringLiteral("warn x"), &ok), OffLevel);
        QVERIFY(!ok);
    }

    // The rotation cases with a limit of 2 backups: which files exist before,
    // and which generation of content each name holds after.
    void rotation_data()
    {
        QTest::addColumn<bool>("has1");
        QTest::addColumn<bool>("has2");
        QTest::newRow("no backups") << false << false;
        QTest::newRow("backup 1 only") << true << false;
        QTest::newRow("both backups") << true << true;
    }
    void rotation()
    {
        QFETCH(bool, has1);
        QFETCH(bool, has2);
        QTemporaryDir dir;
        const QString path = dir.path() + "/Lumivex.txt";
        writeFile(path, "live\n");
        if (has1)
            writeFile(path + ".1", "old1\n");
        if (has2)
            writeFile(path + ".2", "old2\n");
        {
            // Max = current size: the first non-empty line rotates.
            auto dest = DestinationFactory::makeFileDestination(path, EnableLogRotation, 5, 2);
            // The file holds the 5 bytes of "live" and its line end. Two more would make 7, above
            // the limit of 5, so the old content moves to backup 1 first.
            dest->write(QStringLiteral("x"), InfoLevel);
        }
        QCOMPARE(readAll(path), QByteArray("x\n"));
        QCOMPARE(readAll(path + ".1"), QByteArray("live\n"));
        // Backup 1 has moved up to 2, replacing the "old2" that was there; the oldest generation
        // is lost.
        if (has1)
            QCOMPARE(readAll(path + ".2"), QByteArray("old1\n"));
        else
            QVERIFY(!QFile::exists(path + ".2"));
        QVERIFY(!QFile::exists(path + ".3"));
    }

    void rotationBoundaryAndRealSize()
    {
        QTemporaryDir dir;
        const QString path = dir.path() + "/Lumivex.txt";
        const qint64 max = 10485760;
        auto dest = DestinationFactory::makeFileDestination(path, EnableLogRotation, max, 2);
        // Lines count with their end of line: 1024 bytes each fill the file
        // up to exactly the limit.
        const QString chunk(1023, QLatin1Char('a'));
        // The limit is 10240 times 1024, so the loop writes 10240 lines and stops with the file
        // exactly full.
        for (qint64 counted = 0; counted + 1024 <= max; counted += 1024)
            dest->write(chunk, InfoLevel);
        QVERIFY(!QFile::exists(path + ".1"));  // exactly at the limit: no rotation
        // Read while the destination still has the file open, so written lines must not be held
        // back in a buffer.
        QCOMPARE(QFileInfo(path).size(), max);
        dest->write(QStringLiteral("next"), InfoLevel);
        QVERIFY(QFile::exists(path + ".1"));
        QCOMPARE(QFileInfo(path + ".1").size(), max);
        QCOMPARE(readAll(path), QByteArray("next\n"));
        // Lines longer than a whole file are cut: no file passes the limit,
        // and exactly two backups stay.
        for (int round = 0; round < 2; ++round) {
            // The long line rotates the file and fills a fresh one to the limit, so the short line
            // after it rotates again. After the second round the live file holds "r1", backup 1
            // the cut line and backup 2 "r0".
            dest->write(QString(int(3 * max), QLatin1Char('c')), InfoLevel);
            for (const QString& f : {path, path + ".1", path + ".2"})
                QVERIFY2(QFileInfo(f).size() <= max, qPrintable(f));
            dest->write(QStringLiteral("r%1").arg(round), InfoLevel);
        }
        QVERIFY(QFile::exists(path + ".2"));
        QVERIFY(!QFile::exists(path + ".3"));
        QCOMPARE(readAll(path), QByteArray("r1\n"));
        QCOMPARE(QFileInfo(path + ".1").size(), max);
        QVERIFY(readAll(path + ".1").endsWith(QByteArray(" [31457280 bytes cut]\n")));
    }

    void cutLines_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<QByteArray>("written");
        // The limit includes the line end: three characters and one newline make 4.
        QTest::newRow("fits") << QStringLiteral("abc") << qint64(4) << QByteArray("abc\n");
        // Zero switches the limit off.
        QTest::newRow("no limit") << QString(100, 'x') << qint64(0) << QByteArray(100, 'x') + '\n';
        // The note with its line end takes 17 bytes, leaving 13 of 30 for text. The number in it
        // is the length of the whole line, not of the part removed.
        QTest::newRow("cut with a note") << QString(100, 'x') << qint64(30)
                                         << QByteArray(13, 'x') + " [100 bytes cut]\n";
        // The note would not fit in 4 bytes, so it is left out and the text is cut to make room
        // for the line end.
        QTest::newRow("too small for the note") << QStringLiteral("abcdef") << qint64(4) << QByteArray("abc\n");
        // Two-byte characters: the cut never splits one.
        QTest::newRow("character boundary") << QString(40, QChar(0xE9)) << qint64(29)
                                            << QString(6, QChar(0xE9)).toUtf8() + " [80 bytes cut]\n";
        QTest::newRow("limit of one") << QStringLiteral("abc") << qint64(1) << QByteArray("\n");
    }
    void cutLines()
    {
        QFETCH(QString, line);
        QFETCH(qint64, limit);
        QFETCH(QByteArray, written);
        // In the row with two-byte characters the note takes 16 of 29 bytes. Thirteen remain,
        // which hold six whole characters, so the result is 28 bytes, one below the limit.
        const QByteArray got = FileDestination::fitLine(line, limit);
        QCOMPARE(got, written);
        if (limit > 0)
            QVERIFY(got.size() <= limit);
    }

    void backupLimitOne()
    {
        QTemporaryDir dir;
        const QString path = dir.path() + "/log.txt";
        auto dest = DestinationFactory::makeFileDestination(path, EnableLogRotation, 8, 1);
        dest->write(QStringLiteral("first"), InfoLevel);   // 6 bytes fit
        dest->write(QStringLiteral("second"), InfoLevel);  // 6 + 7 > 8: rotates "first"
        QCOMPARE(readAll(path + ".1"), QByteArray("first\n"));
        QVERIFY(!QFile::exists(path + ".2"));
        QCOMPARE(readAll(path), QByteArray("second\n"));
    }

    void utf8InFile()
    {
        QTemporaryDir dir;
        const QString path = dir.path() + "/u.txt";
        const QString text = QString::fromUtf8("Grüße 投屏");
        {
            auto dest = DestinationFactory::makeFileDestination(path, EnableLogRotation, 1 << 20, 2);
            dest->write(text, InfoLevel);
        }
        // Compared as bytes, so the file must hold UTF-8 whatever the locale of the system.
        QCOMPARE(readAll(path), text.toUtf8() + "\n");
    }

    void unopenableFileComplains()
    {
        QTemporaryDir dir;
        // The directories in this path do not exist and are not created, so opening the file
        // fails.
        const QString path = dir.path() + "/missing/dir/Lumivex.txt";
        // In place before the destination is made, so a complaint raised while opening is caught
        // too.
        CerrCapture cerr;
        auto dest = DestinationFactory::makeFileDestination(path, EnableLogRotation, 100, 2);
        QVERIFY(!dest->isValid());
        dest->write(QStringLiteral("lost"), InfoLevel);  // must not crash
        // The whole output is compared, so the complaint must appear once and the lost line must
        // add nothing to it.
        QCOMPARE(QString::fromStdString(cerr.buf.str()),
                 QStringLiteral("QsLog: could not open log file ") + path);
    }
};

QTEST_GUILESS_MAIN(TestLogger)
#include "tst_logger.moc"
