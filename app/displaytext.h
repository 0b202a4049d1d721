#pragma once
// The one rule for showing text that other parties chose: names from the
// network (receivers, moderator clients) and the titles of other programs'
// windows. Such text is shown on one line and in the order it was sent:
// line and paragraph breaks and tabs become a space, other control
// characters and every bidirectional mark, embedding, override and isolate
// are removed, a lone surrogate becomes U+FFFD, and text longer than
// maxChars characters is cut with "…". Only the first characters of a huge
// text are ever looked at.
#include <QString>

constexpr int kDisplayTextChars = 64;

QString displayText(const QString& text, int maxChars = kDisplayTextChars);
