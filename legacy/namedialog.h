#pragma once
// Asks for the PC's device name when none is stored yet.
#include <QDialog>

class Ui_NameDialog;

class NameDialog : public QDialog {
    Q_OBJECT
public:
    explicit NameDialog(QWidget* parent = nullptr);
    ~NameDialog() override;
    void showIfUnnamed();

private slots:
    void on_buttonBox_accepted();

private:
    Ui_NameDialog* ui;
};
