/*
 * Asks a receiver for its screen in a modal dialog and puts another sender's request to the user
 * in a second box. acquireScreen() starts a worker and sits in exec() while the worker's signals
 * update the label or close the dialog. The answer from the question box goes back to the same
 * worker. A granted request leaves the worker running; every other outcome stops and deletes it.
 */
#include "legacy/authdialog.h"

#include "app/QsLog.h"
#include "legacy/desktop_auth_thread.h"
#include "legacy/ui_authdialog.h"
#include "legacy/ui_custommessagebox.h"
#include "ui/main/formfonts.h"

namespace {
constexpr Qt::WindowFlags kFlags = Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                                   Qt::WindowMaximizeButtonHint | Qt::WindowStaysOnTopHint;
}

CustomMessageBox::CustomMessageBox(QWidget* parent) : QDialog(parent), ui(new Ui_CustomMessageBox)
{
    setWindowFlags(kFlags);
    installFormFontSubstitutes();
    ui->setupUi(this);
    ui->widget_title->setStyleSheet(QStringLiteral(
        "#widget_title{background:qlineargradient(x1:0,y1:0,x2:0,y2:1,stop:0 #1B89CA,stop:1 #1077B5);}"));
    // The selector matches the class name, so renaming the class would lose the background and
    // border.
    setStyleSheet(QStringLiteral("CustomMessageBox{background:white;border:1px solid #1077B5;}"));
    ui->btnAllow->setText(tr("Allowed"));
    ui->btnDeny->setText(tr("Denyed"));
}

CustomMessageBox::~CustomMessageBox()
{
    delete ui;
}

void CustomMessageBox::setContent(const QString& text)
{
    // Names come from the network: plain text only.
    ui->labelContent->setText(text);
}

void CustomMessageBox::on_btnAllow_clicked()
{
    // Ends the exec() in onRequestPermission() with Accepted, which reaches the worker as answer
    // 1.
    accept();
}

void CustomMessageBox::on_btnDeny_clicked()
{
    reject();
}

AuthDialog::AuthDialog(QWidget* parent) : QDialog(parent), ui(new Ui_AuthDialog)
{
    installFormFontSubstitutes();
    ui->setupUi(this);
    setWindowFlags(kFlags);
    setStyleSheet(QStringLiteral("AuthDialog{background:white;border:1px solid #DDDDDD;}"));
    // Without a parent the box is a window of its own, and the destructor has to delete it.
    box = new CustomMessageBox(nullptr);
}

AuthDialog::~AuthDialog()
{
    // The worker goes first, since its signals lead to slots that use box and ui.
    stopAuthThread();
    delete box;
    delete ui;
}

void AuthDialog::stopAuthThread()
{
    // Makes repeated calls harmless; clearing the pointer below also tells onRequestPermission()
    // that nobody awaits an answer.
    if (!worker)
        return;
    worker->stop();
    delete worker;
    worker = nullptr;
}

bool AuthDialog::acquireScreen(const QString& ip)
{
    stopAuthThread();
    ui->btnCancel->setText(tr("Cancel"));
    ui->authLabel->setText(tr("connecting"));
    worker = new desktop_auth_thread(ip);
    // Connected before the start so that no early status is missed. A signal emitted on another
    // thread is queued to the dialog's thread, where widgets may be touched.
    connect(worker, &desktop_auth_thread::onStatusChanged, this, &AuthDialog::onAuthStatus, Qt::AutoConnection);
    connect(worker, &desktop_auth_thread::onRequestPermission, this, &AuthDialog::onRequestPermission,
            Qt::AutoConnection);
    worker->startThread();
    const int r = exec();
    if (r != QDialog::Accepted)
        stopAuthThread();
    QLOG_DEBUG() << "acquireScreen result is " << r << int(QDialog::Accepted);
    return r == QDialog::Accepted;
}

void AuthDialog::on_btnCancel_clicked()
{
    reject();
}

void AuthDialog::onAuthStatus(int status)
{
    QLOG_DEBUG() << "onAuthStatus status " << status;
    switch (status) {
    case AUTH_CONNECTING:
        ui->authLabel->setText(tr("connecting"));
        break;
    case AUTH_CONNECT_FAILED:
        ui->authLabel->setText(tr("connect failed"));
        // A final failure leaves the dialog open for reading. The button still rejects, so
        // acquireScreen() returns false once it is pressed.
        ui->btnCancel->setText(tr("OK"));
        break;
    case AUTH_REQUESTING:
        ui->authLabel->setText(tr("requesting_acquire_screen"));
        break;
    case AUTH_ALLOWED:
        // Hiding the box also ends its exec() if a question is still open, with a result other
        // than Accepted.
        box->hide();
        ui->authLabel->setText(tr("acquire screen allowed"));
        accept();
        break;
    case AUTH_TIMEOUT:
        box->hide();
        ui->authLabel->setText(tr("acquire screen timeout"));
        ui->btnCancel->setText(tr("OK"));
        break;
    case AUTH_DENIED:
        box->hide();
        ui->authLabel->setText(tr("acquire screen denyed"));
        ui->btnCancel->setText(tr("OK"));
        break;
    case AUTH_CANCELLED:
        box->hide();
        break;
    default:
        break;
    }
}

void AuthDialog::onRequestPermission(QString name)
{
    const QRect g = geometry();
    // Centres the box on the dialog: at x 100 and 400 wide, a box of 300 starts at 150.
    box->move(g.x() + (g.width() - box->width()) / 2, g.y() + (g.height() - box->height()) / 2);
    box->setContent(name + QLatin1Char(' ') + tr(" wants to share screen?"));
    const int r = box->exec();
    // Events keep running while the question is open, so the worker may be gone by now. Closing
    // the box without a choice counts as 2, like a denial.
    if (worker)
        worker->setAnswer(r == QDialog::Accepted ? 1 : 2);
}
