#include "ui/windows/networktext.h"

#include <QLabel>

namespace {
bool dropped(char16_t c)
{
    return (c >= 0x80 && c <= 0x9F) || c == 0x2028 || c == 0x2029 || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F || c == 0x061C;
}
}  // namespace

QString networkDisplayText(const QString& text, int maxChars)
{
    QString out;
    out.reserve(qMin(text.size(), maxChars + 1));
    int shown = 0;
    for (int i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (dropped(c))
            continue;
        if (shown == maxChars) {
            out += QChar(0x2026);
            break;
        }
        if (c < 0x20)
            out += QChar(char16_t(0x2400 + c));
        else if (c == 0x7F)
            out += QChar(char16_t(0x2421));
        else if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out += text.at(i);
            out += text.at(++i);
        } else if (QChar::isSurrogate(c))
            out += QChar(QChar::ReplacementCharacter);  // a lone half of a pair
        else
            out += text.at(i);
        ++shown;
    }
    return out;
}

void setPlainLabelText(QLabel* label, const QString& text)
{
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
}
