#include "platform/onscreen_keyboard.h"

#include <QFile>
#include <QProcess>
#include <QStringList>
#include <csignal>
#include <sys/types.h>

namespace platform {
namespace {
// Start time of a process (clock ticks since boot), empty when it is gone
// or a zombie.
QString processStartTime(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !f.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray stat = f.readAll();
    // The command name may hold blanks and parentheses: fields start after the last ')'.
    const int close = stat.lastIndexOf(')');
    if (close < 0)
        return QString();
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    // fields[0] is field 3 (state), so field 22 is fields[19].
    if (fields.size() < 20 || fields.at(0) == "Z" || fields.at(0) == "X")
        return QString();
    return QString::fromLatin1(fields.at(19));
}
}  // namespace

OnScreenKeyboard::OnScreenKeyboard(const QString& c) : command(c) {}

bool OnScreenKeyboard::isShown() const
{
    return pid > 0 && !startTime.isEmpty() && processStartTime(pid) == startTime;
}

bool OnScreenKeyboard::show()
{
    QStringList parts = QProcess::splitCommand(command);
    if (parts.isEmpty()) {
        qWarning("on-screen keyboard: no program configured");
        return false;
    }
    const QString program = parts.takeFirst();
    qint64 started = 0;
    if (!QProcess::startDetached(program, parts, QString(), &started)) {
        qWarning("on-screen keyboard: cannot start %s", qPrintable(program));
        return false;
    }
    pid = started;
    startTime = processStartTime(pid);
    return true;
}

void OnScreenKeyboard::close()
{
    if (!isShown())
        return;
    ::kill(pid_t(pid), SIGTERM);
    pid = 0;
    startTime.clear();
}

}  // namespace platform
