// The main window's PIN path. A receiver that wants a PIN answers the
// password query (halvu_mainwindow_connect.cpp) with ST_PASSWORD_REQUIRED;
// checkState() in halvu_mainwindow.cpp then shows the six edits on the PIN
// page. Typing the sixth digit starts the PIN check, which tries the
// addresses the PIN stands for and reports ST_CONNECTED or
// ST_CONNECT_FAILED back to checkState(). The PIN button on the receiver
// list opens the same page without a receiver chosen.
#include "ui/main/halvu_mainwindow.h"

#include "app/QsLog.h"
#include "app/hardinfomanager.h"
#include "link/pincheck.h"
#include "link/pincode.h"
#include "ui/main/lineedit.h"
#include "ui/main/ui_halvu_mainwindow.h"

#include <QRegExpValidator>

// ---------------------------------------------------------------------------
// Checking a typed PIN

void Halvu_MainWindow::startCheckPinCode(QString pin)
{
    // One check at a time: the edits are disabled while it runs, but a PIN
    // set from elsewhere must not start a second one.
    if (pinCheckRunning)
        return;
    if (!pincode::isValidPin(pin)) {
        QLOG_INFO() << "PIN ignored: not six digits";
        emit SignalNotifyStatus(ST_CONNECT_FAILED);
        return;
    }
    HardInfoManager hardInfo;
    const QString preferred = hardInfo.getLocalIp();
    candidateIps.clear();
    const QStringList locals = hardInfo.getLocalIpList();
    if (preferred == QLatin1String("UNKNOWN IP")) {
        emit SignalNotifyStatus(ST_CONNECT_FAILED);
        return;
    }
    emit SignalNotifyStatus(ST_CONNECTING);
    candidateIps = PinCheck::candidates(locals, pin);
    pinCode = pin;
    pinCheckRunning = true;
    auto* runner = new PinCheckRunner(candidateIps, pinCode);
    // The window takes the result on its own thread; receiverIp changes only
    // to the candidate that accepted the PIN.
    connect(runner, &PinCheckRunner::finished, this,
            [this](int status, QString address, QString features, bool haveFeatures) {
                pinCheckRunning = false;
                if (status == ST_CONNECTED) {
                    receiverIp = address;
                    if (haveFeatures) {
                        pinDevice.ip = address;
                        pinDevice.sn = features;
                        // A receiver picked from the list keeps its name.
                        const QString name = currentDevice.ip == address ? currentDevice.name : QString();
                        currentDevice = pinDevice;
                        currentDevice.name = name;
                    } else if (currentDevice.ip != address) {
                        // Nothing known of this receiver but its address.
                        currentDevice = desktop_device();
                        currentDevice.ip = address;
                    }
                }
                emit SignalNotifyStatus(status);
            });
    runner->start();
}

// ---------------------------------------------------------------------------
// PIN page

// Sized for the screen; one digit each, focus moving on as digits are
// typed and back on backspace.
void Halvu_MainWindow::initPinEdits(const QSize& editSize)
{
    for (int i = 1; i <= 6; ++i)
        pinEdit(i)->setFixedSize(editSize);
    for (int i = 1; i < 6; ++i)
        QWidget::setTabOrder(pinEdit(i), pinEdit(i + 1));
    QWidget::setTabOrder(pinEdit(6), pinEdit(1));

    const QRegExp digit(QStringLiteral("[0-9]"), Qt::CaseSensitive);
    ui->lineEdit_01->setFocus(Qt::OtherFocusReason);
    for (int i = 1; i <= 6; ++i)
        pinEdit(i)->setValidator(new QRegExpValidator(digit, pinEdit(i)));
    const char* changed[] = {SLOT(edit_01_changed(QString)), SLOT(edit_02_changed(QString)),
                             SLOT(edit_03_changed(QString)), SLOT(edit_04_changed(QString)),
                             SLOT(edit_05_changed(QString)), SLOT(edit_06_changed(QString))};
    const char* back[] = {SLOT(edit_01_keyBackSpace()), SLOT(edit_02_keyBackSpace()), SLOT(edit_03_keyBackSpace()),
                          SLOT(edit_04_keyBackSpace()), SLOT(edit_05_keyBackSpace()), SLOT(edit_06_keyBackSpace())};
    for (int i = 1; i <= 6; ++i) {
        connect(pinEdit(i), SIGNAL(textChanged(QString)), this, changed[i - 1]);
        connect(pinEdit(i), SIGNAL(keyBackSpace()), this, back[i - 1]);
    }
}

LineEdit* Halvu_MainWindow::pinEdit(int index) const
{
    switch (index) {
    case 1: return ui->lineEdit_01;
    case 2: return ui->lineEdit_02;
    case 3: return ui->lineEdit_03;
    case 4: return ui->lineEdit_04;
    case 5: return ui->lineEdit_05;
    default: return ui->lineEdit_06;
    }
}

void Halvu_MainWindow::editChanged(int index, const QString& text)
{
    if (index == 6) {
        if (text.size() == 1) {
            QString pin;
            for (int i = 1; i <= 6; ++i)
                pin += pinEdit(i)->text();
            startCheckPinCode(pin);
        } else {
            pinEdit(6)->setFocus(Qt::OtherFocusReason);
        }
        return;
    }
    if (text.size() == 1)
        pinEdit(index + 1)->setFocus(Qt::OtherFocusReason);
    else
        pinEdit(index == 1 ? 1 : index - 1)->setFocus(Qt::OtherFocusReason);
}

void Halvu_MainWindow::editBackSpace(int index)
{
    LineEdit* target = pinEdit(index == 1 ? 1 : index - 1);
    target->clear();
    target->setFocus(Qt::OtherFocusReason);
}

void Halvu_MainWindow::edit_01_changed(QString text) { editChanged(1, text); }
void Halvu_MainWindow::edit_02_changed(QString text) { editChanged(2, text); }
void Halvu_MainWindow::edit_03_changed(QString text) { editChanged(3, text); }
void Halvu_MainWindow::edit_04_changed(QString text) { editChanged(4, text); }
void Halvu_MainWindow::edit_05_changed(QString text) { editChanged(5, text); }
void Halvu_MainWindow::edit_06_changed(QString text) { editChanged(6, text); }
void Halvu_MainWindow::edit_01_keyBackSpace() { editBackSpace(1); }
void Halvu_MainWindow::edit_02_keyBackSpace() { editBackSpace(2); }
void Halvu_MainWindow::edit_03_keyBackSpace() { editBackSpace(3); }
void Halvu_MainWindow::edit_04_keyBackSpace() { editBackSpace(4); }
void Halvu_MainWindow::edit_05_keyBackSpace() { editBackSpace(5); }
void Halvu_MainWindow::edit_06_keyBackSpace() { editBackSpace(6); }

void Halvu_MainWindow::showPinEdits()
{
    for (int i = 1; i <= 6; ++i)
        pinEdit(i)->setVisible(true);
}

void Halvu_MainWindow::resetPinEdits()
{
    for (int i = 1; i <= 6; ++i) {
        pinEdit(i)->setEnabled(true);
        pinEdit(i)->clear();
    }
    ui->lineEdit_01->setFocus(Qt::OtherFocusReason);
}

void Halvu_MainWindow::disablePinEdits()
{
    for (int i = 1; i <= 6; ++i)
        pinEdit(i)->setEnabled(false);
}

void Halvu_MainWindow::hidePinEdits()
{
    for (int i = 1; i <= 6; ++i)
        pinEdit(i)->setVisible(false);
}

void Halvu_MainWindow::on_pushButton_pinCode_clicked()
{
    ui->stackedWidget->setCurrentIndex(PAGE_PIN);
    showPinEdits();
    resetPinEdits();
}

void Halvu_MainWindow::on_pushButton_return_clicked()
{
    ui->stackedWidget->setCurrentIndex(PAGE_DEVICE_LIST);
}
