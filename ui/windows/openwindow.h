#pragma once
// Small button window that opens the annotation layer again after the user
// dragged the toolbar away.
#include <QDialog>

namespace Ui {
class OpenWindow;
}

class OpenWindow : public QDialog {
    Q_OBJECT
public:
    explicit OpenWindow(QWidget* parent = nullptr);
    ~OpenWindow() override;

    // The side of the square window for a primary screen of this width.
    static int sideForScreenWidth(int screenWidth);

signals:
    void SignalClick();

private slots:
    void on_pushButton_clicked();

private:
    Ui::OpenWindow* ui;
};
