/*
 * Builds the shown line in a single pass, one code point at a time: breaks only set a flag,
 * removed characters leave nothing behind, and the rest is copied until the limit is reached.
 */
#include "app/displaytext.h"

namespace {
bool isBreak(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isRemoved(char32_t c)
{
    const bool control = c < 0x20 || (c >= 0x7F && c < 0xA0);
    const bool bidi = c == 0x200E || c == 0x200F || c == 0x061C || (c >= 0x202A && c <= 0x202E) ||
                      (c >= 0x2066 && c <= 0x2069);
    return control || bidi;
}
}  // namespace

QString displayText(const QString& text, int maxChars)
{
    QString out;
    out.reserve(qMin(text.size(), maxChars + 2) + 1);
    int shown = 0;
    bool pendingSpace = false;  // a run of breaks becomes one space
    for (int i = 0; i < text.size(); ++i) {
        char32_t c = text.at(i).unicode();
        const bool pair = QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        if (pair)
            c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
        else if (QChar::isSurrogate(c))
            c = QChar::ReplacementCharacter;
        // Breaks must be tested first, because isRemoved matches most of them too. Leading breaks
        // vanish as nothing is shown yet, and trailing ones are never written.
        if (isBreak(c)) {
            pendingSpace = shown > 0;
        } else if (!isRemoved(c)) {
            // A waiting space is counted with its next character: at a limit of 3, "ab\ncd" gives
            // "ab…", not "ab …".
            const int need = pendingSpace ? 2 : 1;
            if (shown + need > maxChars) {
                out += QChar(0x2026);
                return out;
            }
            if (pendingSpace)
                out += QLatin1Char(' ');
            pendingSpace = false;
            out += QString::fromUcs4(&c, 1);
            shown += need;
        }
        if (pair)
            ++i;
    }
    return out;
}
