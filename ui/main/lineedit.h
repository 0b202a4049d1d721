#pragma once
// One digit of the PIN. It changes only through typed keys: outside its own
// key handling it is read-only, which keeps paste, drag and drop and input
// method composition out. Backspace is reported first, so the window can
// move the focus back to the previous digit. A digit typed into a filled box
// replaces its digit.
#include <QLineEdit>

class LineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit LineEdit(QWidget* parent = nullptr);

signals:
    void keyBackSpace();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
