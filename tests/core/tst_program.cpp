// The real program under Xvfb: start-up, its log file, and the
// single-instance guard between two processes.
#include "app/startup.h"
#include "ui/main/messagebox.h"
#include "ui/main/ui_messagebox.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTranslator>
#include <QtTest>
#include <csignal>

namespace {
// The folder comes from the environment of the test run. With LUMIVEX_BINARY_DIR unset the path
// becomes "/lumivex", and the first waitForStarted() fails.
QString programPath()
{
    return qEnvironmentVariable("LUMIVEX_BINARY_DIR") + QStringLiteral("/lumivex");
}

// Built by hand from the home folder. The started program inherits this environment, so both sides
// mean the same home.
QString logPath()
{
    return QDir::homePath() + QStringLiteral("/.local/share/Lumivex/Lumivex.txt");
}

// A missing or unreadable log reads as empty text, so callers count zero matches and keep polling
// instead of failing.
QString readLog()
{
    QFile f(logPath());
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

// Top-level windows of the given size on this display.
int windowsOfSize(const QString& size)
{
    // Counts matches in the window tree that xwininfo prints. The size needs white space before it
    // and a plus after it: "400x132" matches " 400x132+10+20" but not " 1400x132+10+20". If
    // xwininfo cannot run, the output is empty and the count is 0.
    QProcess p;
    p.start(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")});
    p.waitForFinished(5000);
    const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
    return out.count(QRegularExpression(QStringLiteral("\\s") + QRegularExpression::escape(size) + QStringLiteral("\\+")));
}

// Sizes of the program's top-level windows, topmost first.
QList<QSize> programWindowsTopFirst()
{
    QProcess p;
    p.start(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")});
    p.waitForFinished(5000);
    QList<QSize> out;
    // Matches on the window class pair followed by the geometry, so windows of other programs and
    // children without that class drop out. The lines are kept in the order xwininfo prints them,
    // which carries the stacking order.
    QRegularExpression re(QStringLiteral("\\(\"lumivex\" \"Lumivex\"\\)\\s+(\\d+)x(\\d+)\\+"));
    for (const QString& line : QString::fromLocal8Bit(p.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const auto m = re.match(line);
        if (m.hasMatch())
            out << QSize(m.captured(1).toInt(), m.captured(2).toInt());
    }
    return out;
}

// Polls the file every 50 ms. The count covers the whole log, so a test that starts the program
// twice asks for 2 the second time.
bool waitForLog(const QString& needle, int count, int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        if (readLog().count(needle) >= count)
            return true;
        QTest::qWait(50);
    }
    return false;
}

void stopProcess(QProcess& p)
{
    if (p.state() == QProcess::NotRunning)
        return;
    // Asks politely first and kills after 3 seconds, so that no instance survives to hold the
    // single-instance guard against the next test.
    p.terminate();
    if (!p.waitForFinished(3000)) {
        p.kill();
        p.waitForFinished(3000);
    }
}
}  // namespace

// Three of the tests start the real binary and judge it from outside, by its log, its error
// output, its exit code and the X window tree. The last one calls the notice handler inside this
// process. They share one home folder and one display, so a started program must be gone before
// the next test begins.
class TestProgram : public QObject {
    Q_OBJECT
private slots:
    void startsAndLogs()
    {
        // The counts of 1 and 2 below are right only if the log starts out empty.
        QFile::remove(logPath());
        QProcess first;
        first.start(programPath(), QStringList());
        QVERIFY(first.waitForStarted(5000));
        QVERIFY2(waitForLog(QStringLiteral("main window created"), 1, 10000), qPrintable(readLog()));
        QVERIFY(first.state() == QProcess::Running);

        const QStringList lines = readLog().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // The level is padded to five characters and followed by one more space, so an INFO line
        // has two spaces before the date. The loop tests each line, so a message that spilled onto
        // a second line without this head would fail too.
        QRegularExpression re(QStringLiteral(
            "^(TRACE|DEBUG|INFO |WARN |ERROR|FATAL) \\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}\\.\\d{3} "));
        for (const QString& line : lines)
            QVERIFY2(re.match(line).hasMatch(), qPrintable(line));
        QVERIFY(readLog().contains(QStringLiteral("INFO ")));

        // A second start wakes the first and ends with code 0.
        QProcess second;
        second.start(programPath(), QStringList());
        QVERIFY(second.waitForFinished(10000));
        // An exit code has a meaning only after a normal exit, so the status is checked first.
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        // The first shows its notice (the 400x132 box) and keeps running.
        QTRY_VERIFY_WITH_TIMEOUT(windowsOfSize(QStringLiteral("400x132")) >= 1, 5000);
        QVERIFY(first.state() == QProcess::Running);

        // Killed without cleaning up: the next start must still run.
        ::kill(pid_t(first.processId()), SIGKILL);
        // SIGKILL cannot be caught, so the first had no chance to release its guard. Waiting here
        // makes sure that the third start meets a dead owner and not one still on its way out.
        QVERIFY(first.waitForFinished(5000));
        QProcess third;
        third.start(programPath(), QStringList());
        QVERIFY(third.waitForStarted(5000));
        QVERIFY2(waitForLog(QStringLiteral("main window created"), 2, 10000), qPrintable(readLog()));
        // A start that is refused ends by itself, as the second did. The pause gives the third
        // time to do so before its state is read.
        QTest::qWait(500);
        QCOMPARE(third.state(), QProcess::Running);
        // And it in turn refuses a fourth start.
        QProcess fourth;
        fourth.start(programPath(), QStringList());
        QVERIFY(fourth.waitForFinished(10000));
        QCOMPARE(fourth.exitCode(), 0);
        QCOMPARE(third.state(), QProcess::Running);
        stopProcess(third);
    }

    void firstStartNameDialogIsOnTop()
    {
        // No stored name: the rename dialog opens, and being modal it must
        // not end up behind the window (there is no window manager here).
        QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Lumivex")).clear();
        QProcess p;
        p.start(programPath(), QStringList());
        QVERIFY(p.waitForStarted(5000));
        QList<QSize> windows;
        // The assignment inside the condition keeps the last list polled. Two windows are needed:
        // the main window and the dialog.
        QTRY_VERIFY_WITH_TIMEOUT((windows = programWindowsTopFirst()).size() >= 2, 10000);
        // The stacking order can still change just after the windows appear, so it is read again
        // once things have settled.
        QTest::qWait(500);
        windows = programWindowsTopFirst();
        // The windows are told apart by area alone: the dialog is the smaller one and must come
        // first in the list.
        QVERIFY2(windows.first().width() * windows.first().height() <
                     windows.at(1).width() * windows.at(1).height(),
                 "the name dialog is not the topmost window");
        stopProcess(p);
    }

    void missingLogFolderDoesNotStopStartUp()
    {
        // The data folder cannot be created: a file stands where it should be.
        const QString data = QDir::homePath() + QStringLiteral("/.local/share/Lumivex");
        // The order matters: the old folder goes, its parent is created, and then a plain file
        // takes the name. This blocks the folder even for a user whom permission bits would not
        // stop.
        QDir(data).removeRecursively();
        QDir().mkpath(QDir::homePath() + QStringLiteral("/.local/share"));
        QFile blocker(data);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QProcess p;
        p.start(programPath(), QStringList());
        QVERIFY(p.waitForStarted(5000));
        QElapsedTimer t;
        t.start();
        QByteArray err;
        // The error output arrives in pieces, so it is collected and searched as a whole, for at
        // most 8 seconds.
        while (t.elapsed() < 8000 && !err.contains("could not open log file"))
        {
            p.waitForReadyRead(100);
            err += p.readAllStandardError();
        }
        QVERIFY2(err.contains("QsLog: could not open log file "), err.constData());
        QTest::qWait(300);
        QCOMPARE(p.state(), QProcess::Running);
        stopProcess(p);
        // Left in place, this file would keep later starts from creating their data folder.
        QFile::remove(data);
    }

    void alreadyRunningNotice()
    {
        QTranslator tr;
        QVERIFY(tr.load(QStringLiteral(":/res/res/en.qm")));
        qApp->installTranslator(&tr);
        QWidget window;
        window.hide();
        QString shown;
        // Set before the handler is called, because the handler is expected to stay in its own
        // event loop while the box is open. The timer fires inside that loop, and closing the box
        // lets the call return.
        QTimer::singleShot(200, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (auto* box = qobject_cast<messageBox*>(w)) {
                    if (box->isVisible()) {
                        // The text is copied before close(), since the box may delete itself on
                        // closing.
                        shown = box->form()->label_middle->text();
                        box->close();
                    }
                }
            }
        });
        instanceStartedHandler{&window}();
        QCOMPARE(shown, QStringLiteral("Application is running!"));
        // The window was hidden on purpose: the handler must also bring it back.
        QVERIFY(window.isVisible());
        qApp->removeTranslator(&tr);
    }
};

QTEST_MAIN(TestProgram)
#include "tst_program.moc"
