#pragma once
// Four small fields for an IPv4 address. Keys move between the fields the
// way an address is typed: a dot, a comma, a third digit or a lone 0 moves
// on; Backspace or Left at a field's start and Right at its end move back
// or forward.
#include <QFrame>
#include <QLineEdit>

class Ui_IPCtrl;

class IPCtrl : public QFrame {
    Q_OBJECT
public:
    explicit IPCtrl(QWidget* parent = nullptr);
    ~IPCtrl() override;

    // The dotted address, or "NULL" while any field is empty.
    QString text() const;
    void clear();
    QLineEdit* field(int index) const { return edits[index]; }

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void signalTextChanged(QLineEdit* pEdit);

private slots:
    void slotTextChanged(QLineEdit* pEdit);

private:
    void focusNextEdit(int index);
    void focusPrevEdit(int index);

    Ui_IPCtrl* ui;
    QLineEdit* edits[4];
};
