#pragma once
// Small centred one-line notice of the moderator host. Stand-in until the
// moderator windows land: a plain-text label on a frameless panel.
#include <QWidget>

class QLabel;

class QWidgetMainControl : public QWidget {
    Q_OBJECT
public:
    explicit QWidgetMainControl(QWidget* parent = nullptr);

    void showNotice(QString text);
    void hideNotice();
    QString noticeText() const;

private:
    QLabel* label;
};
