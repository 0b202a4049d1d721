// The main window's control of the cast: starting it once the host allows
// it, pause and resume, stop, the session's status, and the reconnect
// series after a session is lost.
#include "ui/main/halvu_mainwindow.h"

#include "app/QsLog.h"
#include "app/settings.h"
#include "capture/capturebackends.h"
#include "link/desktop_rtsp.h"
#include "link/mirrorstatemanager.h"
#include "platform/clock.h"
#include "platform/x11windows.h"
#include "ui/main/connectingdialog.h"
#include "ui/main/notice_bar.h"
#include "ui/main/ui_halvu_mainwindow.h"

#include <QElapsedTimer>
#include <QThread>

namespace {
QString pauseStyle()
{
    return QStringLiteral(
        "QPushButton{border-radius:0px;image:url(:/res/ic_pause_normal.png);}"
        "QPushButton:pressed{image:url(:/res/ic_pause_pressed.png);}");
}

QString resumeStyle()
{
    return QStringLiteral(
        "QPushButton{border-radius:0px;image:url(:/res/ic_start_normal.png);}"
        "QPushButton:pressed{image:url(:/res/ic_start_pressed.png);}");
}

// The shared window of application-window mode, through the capture side's
// window backend; without one the window cannot be followed and counts as gone.
bool sharedWindowExists(WId window)
{
    const auto rect = captureBackends().windowRect;
    return window != 0 && rect && !rect(NativeWindow(window)).isEmpty();
}

bool sharedWindowMinimized(WId window)
{
    const auto minimized = captureBackends().windowMinimized;
    return minimized && minimized(NativeWindow(window));
}
}  // namespace

void Halvu_MainWindow::setPauseStyle()
{
    ui->pushButton_mirrorSwitch->setStyleSheet(pauseStyle());
}

void Halvu_MainWindow::setResumeStyle()
{
    ui->pushButton_mirrorSwitch->setStyleSheet(resumeStyle());
}

void Halvu_MainWindow::startMirroring(QString ip)
{
    if (appWindowMode) {
        if (!sharedWindowExists(chosenWindow)) {
            appWindowMode = false;
            chosenWindow = 0;
            setScreenMode(0);
        } else if (sharedWindowMinimized(chosenWindow)) {
            // Brought back (and raised) before the cast is built.
            platform::activateWindow(platform::WindowId(chosenWindow));
        }
    }
    if (ip.isEmpty())
        return;
    delete stateManager;
    stateManager = new MirrorStateManager(ip);
    if (rtsp) {
        rtsp->stopRTSP();
        delete rtsp;
        rtsp = nullptr;
    }
    rtsp = new desktop_rtsp(ip.toLatin1().constData(), appWindowMode, NativeWindow(chosenWindow));
    rtsp->setUnusedFlag(true);
    if (appWindowMode) {
        connect(rtsp, &desktop_rtsp::applicationWndExit, this, &Halvu_MainWindow::applicationWndExitSlot);
        connect(rtsp, &desktop_rtsp::applicationWndMin, this, &Halvu_MainWindow::applicationWndMinSlot);
    }
    connect(rtsp, SIGNAL(notifyStatus(int)), this, SLOT(mirroringStatus(int)));
    connect(rtsp, &desktop_rtsp::castNotice, noticeBar, &NoticeBar::showCastNotice);
    // The frame-rate text ("/Video/showfps") has no place in this window.
    rtsp->startRTSP();
}

void Halvu_MainWindow::stopMirroring()
{
    userStopped = true;
    if (rtsp) {
        rtsp->stopRTSP();
        delete rtsp;
        rtsp = nullptr;
    }
    if (appWindowMode)
        leaveApplicationMode();
}

void Halvu_MainWindow::mirroringStatus(int status)
{
    if (status == STATUS_CONNECTED) {
        showMinimized();
        seriesAttempts = connectingDialog->isReconnecting() ? connectingDialog->attempt() : 0;
        sessionRunning.start();
        connectingDialog->stopReconnecting();
        if (stateManager)
            stateManager->isReconnect.store(1);
        return;
    }
    // Attempts made for this loss so far: a session that failed before it
    // really ran does not begin a new series, or a receiver failing every
    // session would be retried for ever.
    const bool sessionRan = sessionRunning.isValid() && sessionRunning.elapsed() >= kSessionRanMs;
    sessionRunning.invalidate();
    if (connectingDialog->isReconnecting())
        seriesAttempts = connectingDialog->attempt();
    if (sessionRan)
        seriesAttempts = 0;
    stopMirroring();
    showNormal();
    if (status == STATUS_ERROR_STREAM_H264) {
        debugTrace("STATUS_ERROR_STREAM_H264");
        // The receiver may still say it ended the cast on purpose.
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 1000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            if (stateManager && stateManager->isReconnect.load() == 0) {
                QLOG_ERROR() << " is disconnected by user cutoff";
                connectingDialog->stopReconnecting();
                ui->stackedWidget_mirrorBtns->setCurrentIndex(0);
                return;
            }
            QThread::msleep(10);
        }
        debugTrace("isReconnect is true");
        if (seriesAttempts >= ConnectingDialog::kMaxAttempts) {
            QLOG_INFO() << "the receiver failed every session of the series; no more attempts";
            seriesAttempts = 0;
            connectingDialog->stopReconnecting();
        } else {
            connectingDialog->continueSeries(seriesAttempts);
            reconnectMirroring();
            connectingDialog->nextAttempt();
        }
    } else if (connectingDialog->isReconnecting()) {
        connectingDialog->nextAttempt();
        if (connectingDialog->isReconnecting())
            reconnectMirroring();
    }
    // Nothing casts and nothing will retry: the controls must not keep
    // offering pause and stop of a cast that is gone.
    if (!rtsp && !connectingDialog->isReconnecting()) {
        ui->stackedWidget_mirrorBtns->setCurrentIndex(0);
        setPauseStyle();
    }
}

void Halvu_MainWindow::reconnectMirroring()
{
    while (quint32(platform::tickCount() - lastMirrorStart) <= 1000)
        QThread::msleep(100);
    if (rtsp)
        return;
    debugTrace("reconnect the device 2");
    startMirroring(receiverIp);
    lastMirrorStart = platform::tickCount();
    debugTrace("reconnect the device 3");
}

void Halvu_MainWindow::applicationWndExitSlot()
{
    if (rtsp) {
        rtsp->stopRTSP();
        delete rtsp;
        rtsp = nullptr;
    }
    if (appWindowMode)
        leaveApplicationMode();
    showNormal();
    leaveApplicationMode();
    ui->stackedWidget_mirrorBtns->setCurrentIndex(0);
    setPauseStyle();
}

void Halvu_MainWindow::applicationWndMinSlot()
{
    if (rtsp)
        setResumeStyle();
    showNormal();
}

void Halvu_MainWindow::on_btn_mirror_clicked()
{
    pendingRequest = 0;
    if (serverVersionCode < 1) {
        if (hasHostFeature(currentDevice.sn))
            askHostFor(3, &DialogMainControl::setWaitingScreenShare);
        else
            checkState(ST_CAST_ALLOWED);
        return;
    }
    switch (castModeState) {
    case -1:
        showCentredNotice(tr("str_receiver_forbid"));
        break;
    case 0:
        askHostFor(3, &DialogMainControl::setWaitingScreenShare);
        break;
    case 1:
        checkState(ST_CAST_ALLOWED);
        break;
    case 2:
        if (!rtsp)
            checkState(ST_CAST_ALLOWED);
        break;
    default:
        break;
    }
}

void Halvu_MainWindow::on_pushButton_mirrorSwitch_clicked()
{
    QLOG_DEBUG() << "11111";
    if (quint32(platform::tickCount() - lastMirrorStart) <= 1000 || !rtsp)
        return;
    if (rtsp->isMirrorPaused()) {
        if (appWindowMode && !sharedWindowExists(chosenWindow)) {
            QLOG_DEBUG() << "resume mirror,wnd is exit";
            leaveApplicationMode();
        }
        rtsp->resumeMirror();
        setPauseStyle();
        lastMirrorStart = platform::tickCount();
    } else {
        setResumeStyle();
        rtsp->pauseMirror();
        lastMirrorStart = 0;  // a resume is accepted at once
    }
}

void Halvu_MainWindow::on_pushButton_mirrorStop_clicked()
{
    if (rtsp) {
        rtsp->stopRTSP();
        delete rtsp;
        rtsp = nullptr;
    }
    if (appWindowMode)
        leaveApplicationMode();
    ui->stackedWidget_mirrorBtns->setCurrentIndex(0);
    setPauseStyle();
}
