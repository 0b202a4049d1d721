#pragma once
// Keeps the system and the display awake while a cast runs: an inhibit
// request to the desktop's screen saver service, or to logind when there is
// no such service. Without either, acquire() reports false and nothing is
// held; the cast goes on.
#include <QString>

namespace platform {

class KeepAwake {
public:
    KeepAwake() = default;
    ~KeepAwake();
    KeepAwake(const KeepAwake&) = delete;
    KeepAwake& operator=(const KeepAwake&) = delete;

    bool acquire(const QString& reason);
    void release();
    bool held() const { return screenSaverCookie != 0 || logindFd >= 0; }

private:
    unsigned screenSaverCookie = 0;
    int logindFd = -1;
};

}  // namespace platform
