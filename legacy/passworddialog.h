#pragma once
// Asks for a receiver's password and checks it with the receiver over its
// text-command port on a worker thread. The main window constructs one at
// start-up and never shows it, so the constructor touches nothing outside
// the dialog: no grab, no socket, no thread.
#include "link/desktop_device.h"

#include <QDialog>
#include <QMutex>
#include <QString>

class QThread;
class Ui_PassWorddialog;

class PassWorddialog : public QDialog {
    Q_OBJECT
public:
    explicit PassWorddialog(QWidget* parent = nullptr);
    ~PassWorddialog() override;

    // True when no password is needed or the receiver accepted it; false
    // when the user closed or cancelled, or when the dialog is already open.
    // The record is copied: the caller's table may change meanwhile.
    bool showForDevice(const desktop_device* device);
    static bool isEnablePasswordFeature(const QString& sn);

    // Size base for a desktop of this size; the dialog is 356 x 216 at 646.
    static int sizeBase(int desktopWidth, int desktopHeight);

    // The exact bytes of one check request, and whether a reply accepts.
    static QByteArray checkRequest(const QString& password);
    static bool replyAccepts(const QByteArray& reply);

    // Port of the check; a test may move it.
    static void setCheckPortForTest(quint16 port);

signals:
    void SignalNotifyStatus(int status);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private slots:
    void on_btn_Cancel_clicked();
    void on_btn_OK_clicked();
    void changeLayoutStatus(int status);
    void doWork();
    void on_btn_close_dialog_clicked();

private:
    // Not a slot: the form has no such button, and a by-name slot without
    // one would log a warning at every start.
    void on_btn_close_clicked();
    void releaseWorker();

    Ui_PassWorddialog* ui = nullptr;
    QThread* worker = nullptr;
    // Read by the worker; written on the GUI thread only while no check runs.
    QString deviceIp;
    QString password;
    desktop_device device;
};
