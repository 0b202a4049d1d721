#pragma once
// The small modal window shown while a receiver is asked for its screen,
// and the question box for another sender who wants the screen.
#include <QDialog>

class desktop_auth_thread;
class Ui_AuthDialog;
class Ui_CustomMessageBox;

class CustomMessageBox : public QDialog {
    Q_OBJECT
public:
    explicit CustomMessageBox(QWidget* parent = nullptr);
    ~CustomMessageBox() override;
    void setContent(const QString& text);

private slots:
    void on_btnAllow_clicked();
    void on_btnDeny_clicked();

private:
    Ui_CustomMessageBox* ui;
};

class AuthDialog : public QDialog {
    Q_OBJECT
public:
    explicit AuthDialog(QWidget* parent = nullptr);
    ~AuthDialog() override;

    // True when the receiver granted its screen; the conversation then stays
    // open until stopAuthThread() or the next call.
    bool acquireScreen(const QString& ip);
    void stopAuthThread();
    CustomMessageBox* questionBox() const { return box; }

private slots:
    void on_btnCancel_clicked();
    void onAuthStatus(int status);
    void onRequestPermission(QString name);

private:
    Ui_AuthDialog* ui;
    desktop_auth_thread* worker = nullptr;
    CustomMessageBox* box;
};
