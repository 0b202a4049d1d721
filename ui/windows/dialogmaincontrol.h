#pragma once
// Question or notice dialog of the moderator host. Stand-in until the
// moderator windows land: it keeps the interface and remembers which
// question was put, but shows no texts of its own yet.
#include <QDialog>

class DialogMainControl : public QDialog {
    Q_OBJECT
public:
    explicit DialogMainControl(QWidget* parent = nullptr);

    // The setter last used, for callers and tests ("setRefused", ...).
    QString lastQuestion() const { return question; }
    QString lastClientName() const { return clientName; }

    void setTransferHostRequest();
    void setCastInvitation(QString name);
    void setRefused();
    void setFullScreenRequest(QString name);
    void setCancelFullScreenRequest(QString name);
    void setFileRequest(QString name);
    void setPictureRequest(QString name);
    void setMusicRequest(QString name);
    void setVideoRequest(QString name);
    void setRemoteRequest(QString name);
    void setApkRequest(QString name);
    void setCameraRequest(QString name);
    void setCastRequest(QString name);
    void setControlRequest(QString name);
    void setAnnotateRequest(QString name);
    void setDownloadFileRequest(QString name);
    void setWaitingScreenShare();
    void setWaitingMirror();
    void setWaitingAnnotate();
    void setWaitingDownloads();
    void setWaitingFullScreen();
    void setWaitingCancelFullScreen();

signals:
    void ok();
    void cancel();

public slots:
    void setTimeOut();
    // What the ok and cancel buttons will do.
    void pressOk();
    void pressCancel();

private:
    void remember(const char* setter, const QString& name = QString());

    QString question;
    QString clientName;
};
