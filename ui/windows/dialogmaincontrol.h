#pragma once
// The one small box for every moderator question and notice: a bold title,
// a wrapped text and one or two flat text buttons. It only shows texts and
// says which button was pressed; its owner decides what an answer means.
#include "ui/main/clientdata.h"

#include <QDialog>
#include <QTimer>

namespace Ui {
class DialogMainControl;
}

class DialogMainControl : public QDialog {
    Q_OBJECT
public:
    explicit DialogMainControl(QWidget* parent = nullptr);
    ~DialogMainControl() override;

    // A client's request, put to the host (OK allows, Cancel refuses).
    void setFileRequest(QString name);
    void setPictureRequest(QString name);
    void setMusicRequest(QString name);
    void setVideoRequest(QString name);
    void setRemoteRequest(QString name);
    void setApkRequest(QString name);
    void setCameraRequest(QString name);
    void setCastRequest(QString name);
    void setFullScreenRequest(QString name);
    void setCancelFullScreenRequest(QString name);
    void setControlRequest(QString name);
    void setAnnotateRequest(QString name);
    void setDownloadFileRequest(QString name);
    void setShareScreenRequest(QString name);
    void setShareFullScreenRequest(QString name);

    // The host's questions to this sender.
    void setCastInvitation(QString hostName);
    void setTransferHostRequest();

    // Confirmations of a client row.
    void setAssignHostConfirm(ClientData client);
    void setAssignFullScreenConfirm(ClientData client);

    // Waiting for the host's answer; the one button (OK, "CANCEL")
    // withdraws the request.
    void setWaitingScreenShare();
    void setWaitingAnnotate();
    void setWaitingMirror();
    void setWaitingDownloads();
    void setWaitingFullScreen();
    void setWaitingCancelFullScreen();

    // Results.
    void setRefused();
    void setDisconnected();
    void setFullScreenNow();

    QString titleText() const;
    QString contentText() const;

signals:
    void ok();
    void cancel();

private slots:
    void on_pushButton_ok_clicked();
    void on_pushButton_cancel_clicked();
    void setWaitingfailed();
    void setTimeOut();

private:
    void question(const QString& content, const QString& okText, const QString& cancelText);
    void waiting(const QString& content);
    void notice(const QString& content);
    void showRaised();
    QString shownName(const QString& name) const;

    Ui::DialogMainControl* ui;
    QTimer timer;  // never started: the owner times the answers
};
