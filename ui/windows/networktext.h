#pragma once
// Text that arrives from the network (client names, host names) is shown
// as plain text, never as markup: control characters are made visible or
// dropped so that they cannot break lines or turn the text around, and a
// very long name is cut so that it cannot push a dialog's buttons away.
#include <QString>

class QLabel;

// C0 controls become their visible pictures (U+2400...), DEL becomes U+2421;
// C1 controls, line and paragraph separators and the bidirectional
// overrides and isolates are dropped. Longer than maxChars: cut, with "…".
QString networkDisplayText(const QString& text, int maxChars = 64);

// Sets a label to show text exactly as plain text.
void setPlainLabelText(QLabel* label, const QString& text);
