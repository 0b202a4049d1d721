/*
 * Asks the session bus's screen saver service for an inhibit first and turns to logind on the
 * system bus when that yields nothing. A success leaves one handle set, the cookie or the
 * descriptor, and held() is derived from those two. acquire() returns early while something is
 * held, so repeated calls do not stack up requests and one release() undoes them. The destructor
 * releases too.
 */
#include "platform/keepawake.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#include <unistd.h>

namespace platform {

namespace {
const int kCallTimeoutMs = 1000;  // a hung bus must not hold up a cast

QDBusInterface screenSaver(QDBusConnection bus)
{
    return QDBusInterface(QStringLiteral("org.freedesktop.ScreenSaver"),
                          QStringLiteral("/org/freedesktop/ScreenSaver"),
                          QStringLiteral("org.freedesktop.ScreenSaver"), bus);
}
}  // namespace

KeepAwake::~KeepAwake()
{
    release();
}

bool KeepAwake::acquire(const QString& reason)
{
    if (held())
        return true;
    QDBusConnection session = QDBusConnection::sessionBus();
    if (session.isConnected()) {
        QDBusInterface ss = screenSaver(session);
        ss.setTimeout(kCallTimeoutMs);
        if (ss.isValid()) {
            QDBusReply<uint> reply = ss.call(QStringLiteral("Inhibit"), QStringLiteral("Lumivex"), reason);
            // A zero cookie counts as a refusal: held() reads zero as "nothing held", so release()
            // would never undo such a request.
            if (reply.isValid() && reply.value() != 0) {
                screenSaverCookie = reply.value();
                return true;
            }
        }
    }
    QDBusConnection system = QDBusConnection::systemBus();
    if (system.isConnected()) {
        QDBusInterface logind(QStringLiteral("org.freedesktop.login1"),
                              QStringLiteral("/org/freedesktop/login1"),
                              QStringLiteral("org.freedesktop.login1.Manager"), system);
        logind.setTimeout(kCallTimeoutMs);
        if (logind.isValid()) {
            // The reply's descriptor object closes its fd when this block ends, which would drop
            // the lock. "block" forbids idling and sleep outright, where "delay" would only
            // postpone them.
            QDBusReply<QDBusUnixFileDescriptor> reply =
                logind.call(QStringLiteral("Inhibit"), QStringLiteral("idle:sleep"),
                            QStringLiteral("Lumivex"), reason, QStringLiteral("block"));
            if (reply.isValid() && reply.value().isValid()) {
                // The lock lasts as long as we keep our own copy of the fd.
                logindFd = ::dup(reply.value().fileDescriptor());
                return logindFd >= 0;
            }
        }
    }
    return false;
}

void KeepAwake::release()
{
    if (screenSaverCookie != 0) {
        QDBusConnection session = QDBusConnection::sessionBus();
        if (session.isConnected()) {
            QDBusInterface ss = screenSaver(session);
            ss.setTimeout(kCallTimeoutMs);
            // Sent without waiting for an answer, so a destructor running this does not wait on
            // the service.
            ss.call(QDBus::NoBlock, QStringLiteral("UnInhibit"), screenSaverCookie);
        }
        screenSaverCookie = 0;
    }
    if (logindFd >= 0) {
        ::close(logindFd);
        // Reset so that a second release() cannot close an unrelated file that has since been
        // given the same number.
        logindFd = -1;
    }
}

}  // namespace platform
