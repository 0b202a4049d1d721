#pragma once
// The receiver's state channel text. It has no framing, so the scanner keeps
// only the few bytes that could start a word split across two reads; what a
// read holds is logged as a short summary, never whole.
#include <QByteArray>
#include <QString>

class StateTextScanner {
public:
    // True when "STOP_MIRROR" ends within these bytes (it may have begun in
    // an earlier read).
    bool feed(const QByteArray& bytes);

    // A log text for one read: its size and its start, control bytes shown
    // as escapes, at most kSummaryChars characters of it.
    static QString summary(const QByteArray& bytes);
    static constexpr int kSummaryChars = 80;

private:
    QByteArray carry;
};
