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
        return waitFor(QStringLiteral("ready"), timeoutMs) >= 0;
    }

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
    QByteArray buffer;
    QElapsedTimer clock;
};
