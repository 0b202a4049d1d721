#pragma once
// The event commands the preview and the annotation overlay send on the
// command port 8121, read by their grammar. Touch and key texts end after
// their last line; the annotation texts end with an empty line:
//
//   MIRRORTOUCHEVENT CRLF action(0 press,1 release,2 move) CRLF {x,y} CRLF
//   KEYEVENT CRLF code CRLF
//   CLEAR CRLF true CRLF CRLF
//   DRAW CRLF 0|1 CRLF CRLF
//   PEN_STYLE CRLF colour(signed ARGB) CRLF width CRLF CRLF
//   PAINT_MSG CRLF action x y CRLF CRLF        (action then " x y" on one line)
#include <QByteArray>
#include <QString>
#include <QStringList>

struct ReceivedEvent {
    QString word;        // MIRRORTOUCHEVENT, KEYEVENT, ...
    QList<int> values;   // the numbers in order: action x y, code, colour width, 0/1 (CLEAR: none)
    bool wellFormed = false;
    QByteArray raw;      // the bytes taken for it

    // "word v1 v2 ..." or "malformed <word>".
    QString summary() const;
};

namespace EventGrammar {
enum class Result {
    Taken,     // *out holds an event (well formed or not); its bytes are gone from *bytes
    NeedMore,  // the front starts an event that has not fully arrived
    NotEvent,  // the front is no event text
};
// Takes the event at the front of *bytes.
Result take(QByteArray* bytes, ReceivedEvent* out);
bool isEventWord(const QByteArray& word);
}  // namespace EventGrammar
