#include "ui/main/lineedit.h"

#include <QKeyEvent>

LineEdit::LineEdit(QWidget* parent) : QLineEdit(parent)
{
    setReadOnly(true);
    setAlignment(Qt::AlignCenter);
}

void LineEdit::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Backspace)
        emit keyBackSpace();
    setReadOnly(false);
    // A filled digit takes a newly typed digit in its place: the box holds
    // one character, so the key would otherwise be dropped.
    const QString typed = event->text();
    if (typed.size() == 1 && typed.at(0).isDigit() && !text().isEmpty())
        selectAll();
    QLineEdit::keyPressEvent(event);
    setReadOnly(true);
}
