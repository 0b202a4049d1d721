/*
 * Gathers one reply piece by piece until a caller's test accepts its text or it outgrows the
 * limit, and sorts password answers by the words in them.
 */
#include "link/command_reply.h"

bool CommandReplyCollector::add(const QByteArray& more)
{
    if (done)
        return true;
    // room() allows one byte past the limit, so tooLong() can tell an oversized reply from one
    // that just fits.
    bytes += more.left(room());
    if ((complete && complete(text())) || tooLong())
        done = true;
    return done;
}

QString CommandReplyCollector::textUpToNul(const QByteArray& bytes)
{
    const int nul = bytes.indexOf('\0');
    return QString::fromUtf8(nul < 0 ? bytes : bytes.left(nul));
}

namespace PasswordReply {
bool complete(const QString& text)
{
    return text.contains(QLatin1String("password")) || text.contains(QLatin1String("none"));
}

Verdict judge(const QString& text)
{
    if (text.contains(QLatin1String("password")))
        return PasswordRequired;
    if (text.contains(QLatin1String("none")))
        return NoPassword;
    return Unknown;
}
}  // namespace PasswordReply
