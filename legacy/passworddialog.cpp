/*
 * Runs a modal password prompt whose network check happens on a second thread. showForDevice
 * copies the record, resets the form and enters exec(); OK stores the text and address and starts
 * a QThread that runs doWork. Results come back only through SignalNotifyStatus, with 0 for busy,
 * 1 for accepted and -1 for refused or failed, and changeLayoutStatus turns them into a page
 * change or accept(). The worker reads password and deviceIp without a lock, so they may be
 * written only after the previous worker has been waited for.
 */
#include "legacy/passworddialog.h"

#include "legacy/ui_passworddialog.h"
#include "ui/main/formfonts.h"

#include <QApplication>
#include <QDesktopWidget>
#include <QElapsedTimer>
#include <QRegExpValidator>
#include <QShowEvent>
#include <QTcpSocket>
#include <QThread>

namespace {
quint16 checkPort = 8121;
constexpr int kConnectMs = 4000;
constexpr int kReplyMs = 4000;
// Tested between reads, so the last readAll() can carry a reply somewhat past this size.
constexpr int kReplyCap = 64 * 1024;

const char* const kStyle =
    "#Widget_PSDialog_bg{background-color:#ffffff;border:1px solid #DDDDDD;border-radius:6px;}"
    "#label_title_dialog{color:black;}"
    "#btn_OK,#btn_Cancel{background-color:white;border:1px solid #DDDDDD;}"
    "#btn_OK{color:#1a8dee;}#btn_Cancel{color:#53595f;}"
    "#btn_OK:hover,#btn_Cancel:hover{background-color:#f9f9f9;}"
    "#btn_OK:pressed,#btn_Cancel:pressed{background-color:#f1f1f1;}"
    "#btn_close_dialog{border-radius:0px;border-image:url(:/res/x-normal.png);}"
    "#btn_close_dialog:hover{border-image:url(:/res/x-hover.png);}"
    "#btn_close_dialog:pressed{border-image:url(:/res/x-click.png);}"
    "QLineEdit{border:1px solid #747a80;border-radius:4px;color:#52595f;}";
}  // namespace

// The port is shared by all dialogs and read without a lock when doWork connects, so move it only
// while no check runs.
void PassWorddialog::setCheckPortForTest(quint16 port)
{
    checkPort = port;
}

int PassWorddialog::sizeBase(int w, int h)
{
    return windowSizeBase(w, h);
}

PassWorddialog::PassWorddialog(QWidget* parent) : QDialog(parent), ui(new Ui_PassWorddialog)
{
    installFormFontSubstitutes();
    ui->setupUi(this);
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowMaximizeButtonHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setStyleSheet(QString::fromLatin1(kStyle));

    const QRect desk = QApplication::desktop()->geometry();
    const int c = sizeBase(desk.width(), desk.height());
    // Multiplying before dividing matters in integer arithmetic: c = 969 gives 534 x 324, while
    // 356 / 646 on its own would be 0.
    setFixedSize(c * 356 / 646, c * 216 / 646);

    // Keeps the user from typing line breaks, which checkRequest uses as delimiters and does not
    // escape.
    ui->lineEdit->setValidator(
        new QRegExpValidator(QRegExp(QStringLiteral("^[A-Za-z0-9]+$"), Qt::CaseSensitive), ui->lineEdit));
    setWidgetPixelFont(ui->btn_Cancel, c * 14 / 646, 50);
    setWidgetPixelFont(ui->btn_OK, c * 14 / 646, 50);
    setWidgetPixelFont(ui->label, c * 12 / 646, 50);
    setWidgetPixelFont(ui->lineEdit, c * 12 / 646, 50);
    setWidgetPixelFont(ui->label_title_dialog, c * 12 / 646, 50);
    // The kind of delivery is chosen at each emit: the 0 sent by the OK handler is handled at
    // once, while a result from the worker is queued to the GUI thread, the only one that may
    // touch widgets.
    connect(this, &PassWorddialog::SignalNotifyStatus, this, &PassWorddialog::changeLayoutStatus,
            Qt::AutoConnection);
}

PassWorddialog::~PassWorddialog()
{
    // Must come before anything is torn down, because a running doWork still reads members of this
    // object and emits its signal.
    releaseWorker();
    delete ui;
}

void PassWorddialog::releaseWorker()
{
    if (!worker)
        return;
    // A check ends by itself within its two 4 s limits.
    worker->wait(kConnectMs + kReplyMs + 2000);
    // quit() only ends an event loop and cannot interrupt a blocking socket call, hence the
    // second, short wait. Qt aborts the program when a running QThread is destroyed, so the delete
    // below depends on isRunning().
    if (worker->isRunning()) {
        worker->quit();
        worker->wait(1000);
    }
    if (!worker->isRunning())
        delete worker;
    worker = nullptr;
}

bool PassWorddialog::isEnablePasswordFeature(const QString& sn)
{
    return (featureWord(sn) & FEATURE_PASSWORD) != 0;
}

bool PassWorddialog::showForDevice(const desktop_device* dev)
{
    clearFocus();
    if (!isHidden())
        return false;
    if (dev)
        device = *dev;
    else
        device = desktop_device();
    // The dialog is reused, so the busy page, error text or password of an earlier round has to be
    // cleared before it shows again.
    ui->stackedWidget->setCurrentIndex(0);
    ui->label->setStyleSheet(QStringLiteral("color: #e96f6f;"));
    ui->label->setText(QString());
    ui->lineEdit->setText(QString());
    ui->lineEdit->setPlaceholderText(tr("please_input_ps"));
    if (!dev || !isEnablePasswordFeature(device.sn))
        return true;
    // The keyboard grab is taken when the dialog shows and released when it
    // hides, so a closed dialog never keeps the keyboard.
    return exec() == QDialog::Accepted;
}

void PassWorddialog::showEvent(QShowEvent* event)
{
    activateWindow();
    ui->lineEdit->setFocus(Qt::OtherFocusReason);
    ui->lineEdit->grabKeyboard();
    QWidget::showEvent(event);
}

// Cancel, close and accept() all hide the dialog, so releasing the grab here covers each way out.
void PassWorddialog::hideEvent(QHideEvent* event)
{
    ui->lineEdit->releaseKeyboard();
    QDialog::hideEvent(event);
}

void PassWorddialog::on_btn_close_clicked()
{
    reject();
}

void PassWorddialog::on_btn_Cancel_clicked()
{
    reject();
}

void PassWorddialog::on_btn_close_dialog_clicked()
{
    reject();
}

void PassWorddialog::on_btn_OK_clicked()
{
    // While a check runs, password and deviceIp belong to the worker, so a second OK is ignored.
    if (worker && worker->isRunning())
        return;
    releaseWorker();
    emit SignalNotifyStatus(0);
    password = ui->lineEdit->text().trimmed();
    deviceIp = device.ip;
    worker = new QThread;
    // The dialog lives on the GUI thread, so a queued call would run doWork there and freeze the
    // window. started is emitted by the new thread, and a direct call stays on it.
    connect(worker, &QThread::started, this, &PassWorddialog::doWork, Qt::DirectConnection);
    worker->start(QThread::InheritPriority);
}

// For "abc1" this gives CHECKPASSWORD, CR LF, abc1 and two CR LF pairs, 23 bytes in all; the empty
// line ends the request.
QByteArray PassWorddialog::checkRequest(const QString& pw)
{
    return "CHECKPASSWORD\r\n" + pw.toUtf8() + "\r\n\r\n";
}

// Only text before the first NUL counts, and case matters: "success" followed by NUL and other
// bytes is accepted, "Success" is not.
bool PassWorddialog::replyAccepts(const QByteArray& reply)
{
    const int zero = reply.indexOf('\0');
    const QString text = QString::fromUtf8(zero < 0 ? reply : reply.left(zero));
    return text.contains(QLatin1String("success"), Qt::CaseSensitive);
}

// Runs on the worker thread. The password is never logged.
void PassWorddialog::doWork()
{
    // Stays -1 unless a reply accepts, so no connection, a timeout and a refusal all lead to the
    // same message.
    int status = -1;
    auto* socket = new QTcpSocket;
    socket->connectToHost(deviceIp, checkPort, QIODevice::ReadWrite);
    if (socket->waitForConnected(kConnectMs)) {
        socket->write(checkRequest(password));
        socket->flush();
        socket->waitForBytesWritten(kConnectMs);
        // Gather the reply until it can be judged, the receiver closes, or
        // the limit passes: a reply may arrive in several pieces.
        QByteArray reply;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < kReplyMs && reply.size() < kReplyCap) {
            if (socket->bytesAvailable() > 0 || socket->waitForReadyRead(int(kReplyMs - t.elapsed())))
                reply += socket->readAll();
            if (replyAccepts(reply) || reply.contains('\0') || reply.contains("\r\n\r\n") ||
                socket->state() != QAbstractSocket::ConnectedState)
                break;
        }
        // Takes bytes still buffered when the loop ended, for example those that arrived together
        // with the close.
        reply += socket->readAll();
        status = replyAccepts(reply) ? 1 : -1;
    }
    emit SignalNotifyStatus(status);
    socket->close();
    delete socket;
    // The default run() enters an event loop after started has been handled; without this the
    // thread would not finish and releaseWorker would wait out its limits.
    QThread::currentThread()->quit();
}

void PassWorddialog::changeLayoutStatus(int status)
{
    switch (status) {
    case -1:
        ui->stackedWidget->setCurrentIndex(0);
        ui->lineEdit->setFocus(Qt::OtherFocusReason);
        ui->label->setText(tr("str_password_erro"));
        break;
    case 0:
        ui->stackedWidget->setCurrentIndex(1);
        break;
    case 1:
        // Back to the input page first, so the dialog does not close on the busy page.
        ui->stackedWidget->setCurrentIndex(0);
        accept();
        break;
    default:
        break;
    }
}
