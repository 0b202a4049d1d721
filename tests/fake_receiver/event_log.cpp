/*
 * Cuts one event command off the front of a byte buffer. take() looks the first line up in
 * kShapes, which tells how many CRLF lines must follow, and removes nothing until they are all
 * there, so the caller can append bytes and call again. The lines, joined by '\n', are then
 * matched against the shape's pattern, whose captured groups become the event's values. summary()
 * puts the outcome on one line.
 */
#include "fake_receiver/event_log.h"

#include <QRegularExpression>

QString ReceivedEvent::summary() const
{
    if (!wellFormed)
        return QStringLiteral("malformed ") + word;
    QString s = word;
    for (int v : values)
        s += QLatin1Char(' ') + QString::number(v);
    return s;
}

namespace EventGrammar {
namespace {
struct Shape {
    const char* word;
    int lines;          // lines after the word line
    bool emptyLine;     // ends with an empty line
    const char* pattern;  // the lines after the word, joined by '\n'
};

const Shape kShapes[] = {
    {"MIRRORTOUCHEVENT", 2, false, R"(^([012])\n\{(-?\d+),(-?\d+)\}$)"},
    {"KEYEVENT", 1, false, R"(^(-?\d+)$)"},
    {"CLEAR", 1, true, R"(^true$)"},
    {"DRAW", 1, true, R"(^([01])$)"},
    {"PEN_STYLE", 2, true, R"(^(-?\d+)\n(\d+)$)"},
    {"PAINT_MSG", 1, true, R"(^([012]) (-?\d+) (-?\d+)$)"},
};

const Shape* shapeOf(const QByteArray& word)
{
    for (const Shape& s : kShapes) {
        if (word == s.word)
            return &s;
    }
    return nullptr;
}
}  // namespace

bool isEventWord(const QByteArray& word)
{
    return shapeOf(word) != nullptr;
}

Result take(QByteArray* bytes, ReceivedEvent* out)
{
    const int firstEnd = bytes->indexOf("\r\n");
    if (firstEnd < 0) {
        // A word still arriving: wait only if it can still become an event word.
        for (const Shape& s : kShapes) {
            // "KEY" can still grow into KEYEVENT and waits; "KEX" cannot. Every word starts with
            // an empty buffer, so that case is told apart here.
            if (QByteArray(s.word).startsWith(*bytes))
                return bytes->isEmpty() ? Result::NotEvent : Result::NeedMore;
        }
        return Result::NotEvent;
    }
    const Shape* shape = shapeOf(bytes->left(firstEnd));
    if (!shape)
        return Result::NotEvent;

    QStringList lines;
    int from = firstEnd + 2;
    for (int i = 0; i < shape->lines + (shape->emptyLine ? 1 : 0); ++i) {
        const int end = bytes->indexOf("\r\n", from);
        if (end < 0)
            return Result::NeedMore;
        lines << QString::fromLatin1(bytes->mid(from, end - from));
        from = end + 2;
    }
    ReceivedEvent e;
    e.word = QString::fromLatin1(shape->word);
    e.raw = bytes->left(from);
    // Gone even if the checks below fail: a malformed event is taken whole and cannot block the
    // bytes behind it.
    bytes->remove(0, from);
    if (shape->emptyLine && !lines.takeLast().isEmpty()) {
        e.wellFormed = false;
    } else {
        const QRegularExpressionMatch m =
            QRegularExpression(QString::fromLatin1(shape->pattern)).match(lines.join(QLatin1Char('\n')));
        e.wellFormed = m.hasMatch();
        for (int i = 1; e.wellFormed && i <= m.lastCapturedIndex(); ++i) {
            bool ok = false;
            e.values << m.captured(i).toInt(&ok);
            // The pattern sets no limit on digits: 3000000000 matches but overflows int, which
            // makes the event malformed.
            e.wellFormed = ok;
        }
    }
    *out = e;
    return Result::Taken;
}
}  // namespace EventGrammar
