#pragma once
// Runs the fake-receiver program (optionally inside a network namespace)
// and collects its event lines with their arrival times.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>
#include <QTest>

class FakeReceiverProcess {
public:
    struct Line {
        qint64 ms;
        QString text;
    };

    ~FakeReceiverProcess() { stop(); }

    // `netns` empty: runs here. Returns once the program said "ready".
    bool start(const QStringList& args, const QString& netns = QString(), int timeoutMs = 5000)
    {
        clock.start();
        QObject::connect(&process, &QProcess::readyReadStandardOutput, [this] { collect(); });
        QStringList all = args;
        all << QStringLiteral("--exit-after") << QStringLiteral("120000");
        if (netns.isEmpty()) {
            process.start(QStringLiteral(FAKE_RECEIVER_PATH), all);
        } else {
            process.start(QStringLiteral("ip"),
                          QStringList{QStringLiteral("netns"), QStringLiteral("exec"), netns,
                                      QStringLiteral(FAKE_RECEIVER_PATH)} + all);
        }
        if (waitFor(QStringLiteral("ready"), timeoutMs) >= 0)
            return true;
        startFailure = describeFailure(timeoutMs);
        qWarning("%s", qPrintable(startFailure));
        return false;
    }

    // Why the last start failed: the program's error lines, or that it gave
    // no sign of life in time.
    QString failure() const { return startFailure; }

    void stop()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!process.waitForFinished(3000)) {
            process.kill();
            process.waitForFinished(3000);
        }
    }

    // Index of the first line from `from` on that starts with `prefix`, or -1
    // when none came within the time.
    int waitFor(const QString& prefix, int timeoutMs, int from = 0)
    {
        QElapsedTimer t;
        t.start();
        for (;;) {
            for (int i = from; i < lines.size(); ++i) {
                if (lines.at(i).text.startsWith(prefix))
                    return i;
            }
            if (t.elapsed() > timeoutMs || process.state() == QProcess::NotRunning)
                return -1;
            QTest::qWait(20);
        }
    }

    QList<Line> linesStartingWith(const QString& prefix) const
    {
        QList<Line> out;
        for (const Line& l : lines) {
            if (l.text.startsWith(prefix))
                out.append(l);
        }
        return out;
    }

    // One line on the program's standard input (its live commands).
    void command(const QByteArray& line)
    {
        process.write(line + '\n');
        process.waitForBytesWritten(1000);
    }

    QList<Line> lines;
    QByteArray errors() { return process.readAllStandardError(); }

private:
    QString describeFailure(int timeoutMs)
    {
        collect();
        QStringList said;
        for (const Line& l : lines) {
            if (l.text.startsWith(QLatin1String("error")))
                said << l.text;
        }
        const QString errors = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
        if (!errors.isEmpty())
            said << errors;
        QString what = process.state() == QProcess::NotRunning
                           ? QStringLiteral("fake-receiver ended with status %1").arg(process.exitCode())
                           : QStringLiteral("fake-receiver was not ready within %1 ms").arg(timeoutMs);
        if (process.error() == QProcess::FailedToStart)
            what = QStringLiteral("fake-receiver could not be run: %1").arg(process.errorString());
        return said.isEmpty() ? what : what + QStringLiteral(": ") + said.join(QStringLiteral("; "));
    }

    void collect()
    {
        buffer += process.readAllStandardOutput();
        int nl;
        while ((nl = buffer.indexOf('\n')) >= 0) {
            lines.append({clock.elapsed(), QString::fromUtf8(buffer.left(nl))});
            buffer.remove(0, nl + 1);
        }
    }

    QProcess process;
    QString startFailure;
    QByteArray buffer;
    QElapsedTimer clock;
};
