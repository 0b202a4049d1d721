#pragma once
// The on-screen keyboard: a configured program, started detached. Only a
// keyboard this object started is ever closed, and only while the process
// is still the one started (its start time is checked, not just its id).
#include <QString>
#include <QtGlobal>

namespace platform {

class OnScreenKeyboard {
public:
    // `command`: program and arguments, shell-style quoting.
    explicit OnScreenKeyboard(const QString& command);

    bool isShown() const;
    // Starts the keyboard; false (and a log line) when it cannot be started.
    bool show();
    // Closes the keyboard we started; does nothing otherwise.
    void close();
    qint64 processId() const { return pid; }

private:
    QString command;
    qint64 pid = 0;
    QString startTime;  // field 22 of /proc/<pid>/stat at launch
};

}  // namespace platform
