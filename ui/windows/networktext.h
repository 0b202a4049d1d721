#pragma once
// Text that arrives from the network (client names, host names) is shown
// as plain text, never as markup, cleaned by displayText's rule so that it
// cannot break lines or turn the text around, and cut so that it cannot push
// a dialog's buttons away.
#include <QString>

class QLabel;

// displayText(text, maxChars): the same rule as receivers' names.
QString networkDisplayText(const QString& text, int maxChars = 64);

// Sets a label to show text exactly as plain text.
void setPlainLabelText(QLabel* label, const QString& text);
