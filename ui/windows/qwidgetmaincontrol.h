#pragma once
// The small centred notice of the main window: a line of text and one
// button that closes it. Modal while it shows.
#include <QWidget>

namespace Ui {
class QWidgetMainControl;
}

class QWidgetMainControl : public QWidget {
    Q_OBJECT
public:
    explicit QWidgetMainControl(QWidget* parent = nullptr);
    ~QWidgetMainControl() override;

    // The caller positions the notice first.
    void showNotice(QString text);
    void hideNotice();
    QString noticeText() const;

private slots:
    void on_pushButton_ok_clicked();

private:
    Ui::QWidgetMainControl* ui;
};
