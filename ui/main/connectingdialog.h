#pragma once
// The modal "Reconnecting" dialog shown while a lost cast is retried: it
// counts the attempts (at most 20), lets the user cancel, and closes itself
// after the last attempt.
#include <QDialog>

class Ui_ConnectingDialog;

class ConnectingDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMaxAttempts = 20;

    explicit ConnectingDialog(QWidget* parent = nullptr);
    ~ConnectingDialog() override;

    bool isReconnecting() const { return reconnecting; }
    void setReconnecting(bool on);
    // Goes on with a series that already made `attemptsSoFar` attempts.
    void continueSeries(int attemptsSoFar);
    // Counts and shows the next attempt, or ends the series after the last.
    // The first attempt of a series runs the dialog modally and returns only
    // when it closes.
    void nextAttempt();
    void stopReconnecting();

    int attempt() const { return attempts; }
    Ui_ConnectingDialog* form() const { return ui; }

    // Width and height for a primary screen of the given width.
    static QSize sizeForScreenWidth(int screenWidth);

signals:
    // The last attempt failed too: the series is over without the user's
    // word, and the user must be told.
    void gaveUp();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private slots:
    void on_btn_ok_clicked();

private:
    Ui_ConnectingDialog* ui;
    int attempts = 0;
    bool reconnecting = false;
};
