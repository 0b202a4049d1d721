/*
 * Passes text through displayText's cleaning and limit, and sets labels to plain text before
 * filling them.
 */
#include "ui/windows/networktext.h"

#include "app/displaytext.h"

#include <QLabel>

QString networkDisplayText(const QString& text, int maxChars)
{
    return displayText(text, maxChars);
}

void setPlainLabelText(QLabel* label, const QString& text)
{
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
}
