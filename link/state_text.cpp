#include "link/state_text.h"

namespace {
const QByteArray kStopMirror = QByteArrayLiteral("STOP_MIRROR");
}

bool StateTextScanner::feed(const QByteArray& bytes)
{
    // Only the tail of the earlier text is joined, so the work per read is
    // linear in the read and the memory kept is a word's length.
    const QByteArray window = carry + bytes.left(kStopMirror.size() - 1);
    const bool found = window.contains(kStopMirror) || bytes.contains(kStopMirror);
    if (found) {
        carry.clear();
        return true;
    }
    const QByteArray tail = carry + bytes.right(kStopMirror.size() - 1);
    carry = tail.right(kStopMirror.size() - 1);
    return false;
}

QString StateTextScanner::summary(const QByteArray& bytes)
{
    QString out = QStringLiteral("%1 bytes: \"").arg(bytes.size());
    int shown = 0;
    for (int i = 0; i < bytes.size() && shown < kSummaryChars; ++i, ++shown) {
        const uchar c = uchar(bytes.at(i));
        if (c < 0x20 || c >= 0x7f || c == '\\' || c == '"')
            out += QStringLiteral("\\x%1").arg(c, 2, 16, QLatin1Char('0'));
        else
            out += QLatin1Char(char(c));
    }
    out += QLatin1Char('"');
    if (bytes.size() > shown)
        out += QStringLiteral("...");
    return out;
}
