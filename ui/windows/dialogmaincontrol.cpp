#include "ui/windows/dialogmaincontrol.h"

#include "app/QsLog.h"

DialogMainControl::DialogMainControl(QWidget* parent) : QDialog(parent)
{
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool);
    hide();
}

void DialogMainControl::remember(const char* setter, const QString& name)
{
    question = QString::fromLatin1(setter);
    clientName = name;
    QLOG_DEBUG() << "moderator question" << question;
}

void DialogMainControl::setTransferHostRequest() { remember("setTransferHostRequest"); }
void DialogMainControl::setCastInvitation(QString name) { remember("setCastInvitation", name); }
void DialogMainControl::setRefused() { remember("setRefused"); }
void DialogMainControl::setFullScreenRequest(QString name) { remember("setFullScreenRequest", name); }
void DialogMainControl::setCancelFullScreenRequest(QString name) { remember("setCancelFullScreenRequest", name); }
void DialogMainControl::setFileRequest(QString name) { remember("setFileRequest", name); }
void DialogMainControl::setPictureRequest(QString name) { remember("setPictureRequest", name); }
void DialogMainControl::setMusicRequest(QString name) { remember("setMusicRequest", name); }
void DialogMainControl::setVideoRequest(QString name) { remember("setVideoRequest", name); }
void DialogMainControl::setRemoteRequest(QString name) { remember("setRemoteRequest", name); }
void DialogMainControl::setApkRequest(QString name) { remember("setApkRequest", name); }
void DialogMainControl::setCameraRequest(QString name) { remember("setCameraRequest", name); }
void DialogMainControl::setCastRequest(QString name) { remember("setCastRequest", name); }
void DialogMainControl::setControlRequest(QString name) { remember("setControlRequest", name); }
void DialogMainControl::setAnnotateRequest(QString name) { remember("setAnnotateRequest", name); }
void DialogMainControl::setDownloadFileRequest(QString name) { remember("setDownloadFileRequest", name); }
void DialogMainControl::setWaitingScreenShare() { remember("setWaitingScreenShare"); }
void DialogMainControl::setWaitingMirror() { remember("setWaitingMirror"); }
void DialogMainControl::setWaitingAnnotate() { remember("setWaitingAnnotate"); }
void DialogMainControl::setWaitingDownloads() { remember("setWaitingDownloads"); }
void DialogMainControl::setWaitingFullScreen() { remember("setWaitingFullScreen"); }
void DialogMainControl::setWaitingCancelFullScreen() { remember("setWaitingCancelFullScreen"); }
void DialogMainControl::setTimeOut() { remember("setTimeOut"); }

void DialogMainControl::pressOk()
{
    hide();
    emit ok();
}

void DialogMainControl::pressCancel()
{
    emit cancel();
    hide();
}
