/*
 * Runs one series of reconnect attempts, whose whole state is the counter and the reconnecting
 * flag. The caller must drive it by calling nextAttempt once per try; there is no timer here.
 * Later calls arrive while exec() runs its nested event loop and then only change the text.
 * Cancel, Escape and running out of attempts all end in stopReconnecting.
 */
#include "ui/main/connectingdialog.h"

#include "ui/main/formfonts.h"
#include "ui/main/ui_connectingdialog.h"

#include <QApplication>
#include <QDesktopWidget>
#include <QKeyEvent>
#include <QScreen>

ConnectingDialog::ConnectingDialog(QWidget* parent) : QDialog(parent, Qt::WindowFlags()), ui(new Ui_ConnectingDialog)
{
    installFormFontSubstitutes();
    ui->setupUi(this);
    ui->label_title->setText(tr("Reconnecting"));
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowMaximizeButtonHint | Qt::WindowStaysOnTopHint);
    ui->label_middle->setWordWrap(true);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    setFixedSize(sizeForScreenWidth(screen.width()));
}

ConnectingDialog::~ConnectingDialog()
{
    delete ui;
}

QSize ConnectingDialog::sizeForScreenWidth(int screenWidth)
{
    // A 1920 px screen gives base 480 and a 360x216 dialog; 1366 px gives 341, raised to 400, so
    // 300x180.
    const int base = screenWidth / 4 < 400 ? 400 : screenWidth / 4;
    const int width = int(base * 0.75);
    const int height = int(width * 0.6);
    return QSize(width, height);
}

void ConnectingDialog::setReconnecting(bool on)
{
    reconnecting = on;
    attempts = 0;
}

void ConnectingDialog::continueSeries(int attemptsSoFar)
{
    reconnecting = true;
    attempts = qBound(0, attemptsSoFar, kMaxAttempts);
}

void ConnectingDialog::nextAttempt()
{
    ++attempts;
    if (attempts > kMaxAttempts) {
        // Stopping first means that gaveUp handlers already see the series ended and the counter
        // at 0.
        stopReconnecting();
        emit gaveUp();
        return;
    }
    ui->label_middle->setText(tr("ReconnectingTip01").arg(attempts).arg(kMaxAttempts));
    if (isHidden())
        exec();
}

void ConnectingDialog::stopReconnecting()
{
    // Slots connected directly to rejected() still see the old counter and flag, which are cleared
    // afterwards.
    reject();
    attempts = 0;
    reconnecting = false;
}

void ConnectingDialog::on_btn_ok_clicked()
{
    stopReconnecting();
}

void ConnectingDialog::keyPressEvent(QKeyEvent* event)
{
    // Escape is the Cancel button: it ends the series, not only the dialog.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        on_btn_ok_clicked();
        return;
    }
    QDialog::keyPressEvent(event);
}
