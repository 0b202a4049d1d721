// The main window's side of the receiver's moderator service: the service's
// commands, the host's client list and its row actions, the questions put
// to the host, and this sender's own requests with their waiting notices.
#include "ui/main/halvu_mainwindow.h"

#include "app/QsLog.h"
#include "link/commandchannel.h"
#include "link/desktop_rtsp.h"
#include "link/messenger.h"
#include "platform/clock.h"
#include "ui/main/notice_bar.h"
#include "ui/main/ui_halvu_mainwindow.h"
#include "ui/windows/clientlistview.h"
#include "ui/windows/desktop_preview.h"
#include "ui/windows/moderatordocs.h"
#include "ui/windows/qwidgetmaincontrol.h"

#include <QDesktopServices>
#include <QThread>
#include <QUrl>

namespace {
// Log lines quote at most this much of a message from the network.
QString logExcerpt(const QString& text)
{
    // Text of up to 300 characters passes unchanged. A message of 1000 characters becomes its
    // first 300 followed by "... (1000 chars)", so the log still tells how long it was.
    return text.size() > 300 ? text.left(300) + QStringLiteral("... (%1 chars)").arg(text.size()) : text;
}
}  // namespace

// ---------------------------------------------------------------------------
// Commands of the moderator service

void Halvu_MainWindow::dealCMD(short cmd, bool flag)
{
    // The three dealCMD() overloads share one set of command numbers, and the type of the payload
    // picks the overload. A number that belongs to another overload, such as 7 with its int, falls
    // to the default here and is ignored.
    switch (cmd) {
    case 0:  // becomeHost
        checkState(flag ? ST_HOST_GRANTED : ST_HOST_REVOKED);
        break;
    case 1:  // transferHost
        // An offer goes through checkState(), but its withdrawal only has to take the dialog down
        // again, so no status is raised for it.
        if (flag)
            checkState(ST_HOST_OFFERED);
        else
            hostOfferDialog.hide();
        break;
    case 5:  // disconnectWithServer
        // Only a true flag ends the session here. Without a messenger the reason stays empty, and
        // the window returns to the list with no notice.
        if (flag) {
            // Say why, as for a lost cast. The notice goes up once the window
            // is back on the list, since a page change takes notices down.
            const QString why = messenger ? NoticeBar::sessionEndText(messenger->linkEnd()) : QString();
            emit SignalNotifyStatus(ST_DISCONNECT);
            emit SignalNotifyStatus(ST_HIDE_REQUESTS);
            if (!why.isEmpty())
                noticeBar->showNotice(why);
        }
        break;
    case 8:  // allowClientCast
        // The flag is not looked at: either value takes the open requests down.
        checkState(ST_HIDE_REQUESTS);
        break;
    default:
        break;
    }
}

// Commands that carry text. For 2 and 3 masterName() runs before checkState(), so the stored
// inviter and client are already those of this message when the status is handled.
void Halvu_MainWindow::dealCMD(short cmd, QString str)
{
    switch (cmd) {
    case 2:  // castInvitation
        masterName(str);
        checkState(ST_CAST_INVITATION);
        break;
    case 3:
        masterName(str);
        checkState(ST_REQUEST_FULLSCREEN);
        break;
    case 6:  // clientList
        clientListChange(str);
        break;
    default:
        break;
    }
}

// Commands that carry a number: 7 reports the state of the cast, and 4 answers the request that
// pendingRequest remembers.
void Halvu_MainWindow::dealCMD(short cmd, int flag)
{
    if (cmd == 7) {  // castStatus
        if (flag == 0) {
            checkState(ST_CAST_SHARED);
            exclusiveCast = false;
        } else if (flag == 1) {
            // exclusiveCast follows these reports alone. on_btn_exclusive_clicked() reads it to
            // decide whether its next press asks for full screen or asks to leave it.
            checkState(ST_CAST_EXCLUSIVE);
            exclusiveCast = true;
        } else if (flag == -1) {
            checkState(ST_CAST_STOPPED);
        }
        return;
    }
    if (cmd != 4)  // allowCast: the host's answer to this sender's request
        return;
    if (flag == 1) {
        // The answer does not say what it is about, so the kind stored when the request was sent
        // selects the action: 1 is control, 2 annotation, 3 and 4 entering and leaving full
        // screen, 5 downloads. With -1 no request is open and a yes does nothing.
        switch (pendingRequest) {
        case 0:
            checkState(ST_CAST_ALLOWED);
            break;
        case 1:
            // The timer has to stop with the answer; left running, it would report a time-out for
            // a request that was already granted.
            requestTimer.stop();
            waitDialog.hide();
            preview->startPreview(receiverIp, serverVersionCode);
            break;
        case 2:
            requestTimer.stop();
            waitDialog.hide();
            preview->startPreviewWithAnno(receiverIp, serverVersionCode);
            break;
        // Both kinds only end the waiting. The new mode itself arrives as command 7, which is what
        // changes exclusiveCast.
        case 3:
        case 4:
            requestTimer.stop();
            fullScreenWaitDialog.hide();
            break;
        case 5:
            requestTimer.stop();
            waitDialog.hide();
            openDownloadPage();
            break;
        default:
            break;
        }
    } else if (flag == 0) {
        // A refusal is handled alike for every kind of request, so pendingRequest is not
        // consulted.
        checkState(ST_CAST_REFUSED);
    } else if (flag == -1) {
        // The service gave up waiting: the time-out notice at once.
        requestTimer.stop();
        // Ten milliseconds in place of the rest of the 11 seconds. The time-out handler runs from
        // the event loop, so by then pendingRequest is already -1.
        requestTimer.start(10);
    }
    // Cleared after any answer, so that a repeated yes cannot start the preview or open the page a
    // second time.
    pendingRequest = -1;
}

// A client's request that the host has to decide on. cmd is an index into the status table: 7
// gives ST_REQUEST_CAST and 12 gives ST_REQUEST_DOWNLOAD. The names are stored first, for the
// question that the status brings up.
void Halvu_MainWindow::slotInviteCMD(int cmd, QString str)
{
    masterName(str);
    // The position of an entry is its number in the protocol, so entries must not be reordered,
    // and a new one goes at the end.
    static const int status[] = {ST_REQUEST_FILE,     ST_REQUEST_PICTURE, ST_REQUEST_MUSIC,
                                 ST_REQUEST_VIDEO,    ST_REQUEST_REMOTE,  ST_REQUEST_APK,
                                 ST_REQUEST_CAMERA,   ST_REQUEST_CAST,    ST_REQUEST_FULLSCREEN,
                                 ST_REQUEST_CANCEL_FULLSCREEN, ST_REQUEST_CONTROL, ST_REQUEST_ANNOTATE,
                                 ST_REQUEST_DOWNLOAD};
    // 12 is the last index of the table; the two must change together, or a number from the
    // network would read past its end.
    if (cmd < 0 || cmd > 12) {
        QLOG_DEBUG() << "moderator request of unknown kind dropped:" << cmd;
        return;
    }
    checkState(status[cmd]);
}

// The list as text, from command 6. The parser may return several pieces, where
// clientListDocument() passes on exactly one; both paths meet in showClientList().
void Halvu_MainWindow::clientListChange(QString clientlist)
{
    QStringList dropped;
    showClientList(moderatordocs::parseClientList(clientlist, &dropped), dropped);
}

void Halvu_MainWindow::clientListDocument(const QJsonObject& document)
{
    QStringList dropped;
    showClientList({moderatordocs::clientListFromObject(document, &dropped)}, dropped);
}

// Replaces the whole list with the parsed pieces. What the parser dropped is only logged, so one
// bad entry does not keep the others from being shown.
void Halvu_MainWindow::showClientList(const QVector<moderatordocs::ClientListPiece>& pieces,
                                      const QStringList& dropped)
{
    for (const QString& why : dropped)
        QLOG_WARN() << "moderator client list: dropped" << why;
    ClientListView* list = ui->listWidget_clientList;
    list->clearClients();
    // Rows are rebuilt from nothing; painting waits until all are in.
    list->setUpdatesEnabled(false);
    for (const moderatordocs::ClientListPiece& piece : pieces) {
        // client is a copy, which gives AddDeviceList() a pointer it may write through without
        // changing the parsed piece. The pointer is valid only until this pass of the loop ends.
        for (ClientData client : piece)
            list->AddDeviceList(&client);
        // count() covers the rows of all pieces added so far, so after the last piece the label
        // shows the total. One row reads "1 device connected", two rows "2 devices connected".
        const int rows = list->count();
        ui->label_connectStatus->setText(rows < 2 ? tr("%1 device connected").arg(rows)
                                                  : tr("%1 devices connected").arg(rows));
    }
    list->removeStaleClients();
    list->setUpdatesEnabled(true);
}

// Takes the inviter and the requesting client out of the message and keeps them in the window.
// Each is overwritten only if the text holds it, so a message with just an inviter leaves the
// earlier client in place. allowClientRequest() and refuseClientRequest() later answer to the
// address stored here.
void Halvu_MainWindow::masterName(QString name)
{
    QLOG_DEBUG() << "second -------------------------2" << logExcerpt(name);
    const moderatordocs::RequestLine line = moderatordocs::parseRequestLines(name);
    if (line.hasInviter)
        inviterText = line.inviter;
    if (line.hasClient) {
        requestClientName = line.clientName;
        requestClientIp = line.clientIp;
        QLOG_DEBUG() << "here enter a request :" << logExcerpt(requestClientName) << logExcerpt(requestClientIp);
    }
    // Incomplete lines are logged and otherwise have no effect on the stored names.
    for (const QString& incomplete : line.incomplete)
        QLOG_DEBUG() << logExcerpt(incomplete);
}

// ---------------------------------------------------------------------------
// What the service allows this sender

void Halvu_MainWindow::receiveServerVersionCodeSlot(int code)
{
    // Decides what may be asked of the receiver: below 1 a preview starts without asking the host,
    // below 2 downloads are turned down, and row command 20 needs at least 1.
    serverVersionCode = code;
}

// The mode is stored first, so it counts for the next click whether or not a preview is running.
// Values from -1 to 1 end a running preview and say so; 2 lets it go on.
void Halvu_MainWindow::receiveControlModeSlot(int state)
{
    controlModeState = state;
    if (state >= -1 && state <= 1 && preview->isPreviewing()) {
        preview->stopPreview();
        showCentredNotice(tr("str_receiver_forbid"));
    }
}

// The same rule as for the control mode, but it ends only a preview that was started with
// annotation.
void Halvu_MainWindow::receiveAnnotationModeSlot(int state)
{
    annotationModeState = state;
    if (state >= -1 && state <= 1 && preview->isPreviewingWithAnno()) {
        preview->stopPreview();
        showCentredNotice(tr("str_receiver_forbid"));
    }
}

void Halvu_MainWindow::receiveCastModeSlot(int state)
{
    castModeState = state;
    // A set rtsp stands for a cast in progress. It is ended through the stop button's own handler,
    // so the window goes through the same steps as when the user stops it.
    if (state >= -1 && state <= 1 && rtsp) {
        on_pushButton_mirrorStop_clicked();
        showCentredNotice(tr("str_receiver_forbid"));
    }
}

// Nothing is running that a new file mode would have to end; the value is read at the next click
// on downloads.
void Halvu_MainWindow::receiveFileModeSlot(int state)
{
    fileModeState = state;
}

void Halvu_MainWindow::showCentredNotice(const QString& text)
{
    // Centred on the main window as it stands now. With the window at x = 100 and 800 wide, a
    // notice 300 wide goes to 100 + 400 - 150 = 350.
    noticeWidget->move(x() + width() / 2 - noticeWidget->width() / 2, y() + height() / 2 - noticeWidget->height() / 2);
    noticeWidget->showNotice(text);
    // Keys go to it at once: Enter or Space on OK, or Escape, close it.
    noticeWidget->raise();
    noticeWidget->activateWindow();
    // Looked up by object name. If the notice has no such button, it is still shown, only without
    // the focus being moved.
    if (auto* ok = noticeWidget->findChild<QWidget*>(QStringLiteral("pushButton_ok")))
        ok->setFocus(Qt::OtherFocusReason);
}

// ---------------------------------------------------------------------------
// This sender's own requests

void Halvu_MainWindow::askHostFor(int sendCmd, void (DialogMainControl::*waitingSetter)())
{
    // The caller must have set pendingRequest before this, since the answer in dealCMD() is
    // matched by it. waitingSetter chooses which waiting text the shared dialog carries, and so
    // has to run before the dialog is shown.
    emit signalSendMessage(sendCmd, true);
    (waitDialog.*waitingSetter)();
    waitDialog.show();
    waitDialog.raise();
    questionTimer.stop();
    // A host that never answers must not leave the notice up for ever: the
    // request times out like the full-screen request does.
    requestTimer.stop();
    requestTimer.start(11000);
}

// The host's screen on this PC, to control (preview) or to draw on
// (annotation): the same path, each with its own mode, command and start.
void Halvu_MainWindow::askForPreview(int kind, int modeState, int sendCmd,
                                     void (DialogMainControl::*waitingSetter)(),
                                     void (desktop_preview::*start)(QString, int),
                                     bool (desktop_preview::*running)() const)
{
    // Remembered before the mode is examined, because a question sent below is answered later
    // through dealCMD(), which looks up the start by this kind.
    pendingRequest = kind;
    // Such a receiver is not asked and its mode is not consulted: the preview starts at once.
    if (serverVersionCode < 1) {
        (preview->*start)(receiverIp, serverVersionCode);
        return;
    }
    // With mode 0 the host is asked, and the start follows only after a yes: for control, command
    // 13 goes out and dealCMD() then calls startPreview() for kind 1. Mode 1 starts without a
    // question, and an unknown mode does nothing.
    switch (modeState) {
    case -1: showCentredNotice(tr("str_receiver_forbid")); break;
    case 0: askHostFor(sendCmd, waitingSetter); break;
    case 1: (preview->*start)(receiverIp, serverVersionCode); break;
    case 2:
        // In this mode a running preview is left alone, so a second click does not start it again.
        if (!(preview->*running)())
            (preview->*start)(receiverIp, serverVersionCode);
        break;
    default: break;
    }
}

void Halvu_MainWindow::on_btn_preview_clicked()
{
    // Kind 1 and the start function given here must match case 1 of the answer in dealCMD(), which
    // makes the same start after the host's yes.
    askForPreview(1, controlModeState, 13, &DialogMainControl::setWaitingMirror, &desktop_preview::startPreview,
                  &desktop_preview::isPreviewing);
}

void Halvu_MainWindow::on_btn_anno_clicked()
{
    askForPreview(2, annotationModeState, 14, &DialogMainControl::setWaitingAnnotate,
                  &desktop_preview::startPreviewWithAnno, &desktop_preview::isPreviewingWithAnno);
}

// Like the previews, but what follows is a page in the browser. Mode 0 asks with command 15, and
// the page then opens from case 5 in dealCMD(); modes 1 and 2 open it directly.
void Halvu_MainWindow::on_btn_downloads_clicked()
{
    pendingRequest = 5;
    if (serverVersionCode < 2) {
        showCentredNotice(tr("str_unsupport_tips"));
        return;
    }
    switch (fileModeState) {
    case -1: showCentredNotice(tr("str_receiver_forbid")); break;
    case 0: askHostFor(15, &DialogMainControl::setWaitingDownloads); break;
    case 1:
    case 2: openDownloadPage(); break;
    default: break;
    }
}

void Halvu_MainWindow::openDownloadPage()
{
    // Without a receiver there is no host to put into the URL, so nothing is opened.
    if (receiverIp.isEmpty())
        return;
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(receiverIp);
    url.setPort(8010);
    url.setPath(QStringLiteral("/file"));
    // Handed to the desktop's own handler for http, so the page appears outside this program.
    QDesktopServices::openUrl(url);
}

void Halvu_MainWindow::on_btn_exclusive_clicked()
{
    // The button works as a switch on the last reported state. exclusiveCast is not flipped here:
    // until the receiver reports a change with command 7, another press sends the same request
    // again.
    if (exclusiveCast) {
        pendingRequest = 4;
        emit signalSendMessage(6, true);
        fullScreenWaitDialog.setWaitingCancelFullScreen();
    } else {
        pendingRequest = 3;
        emit signalSendMessage(5, true);
        fullScreenWaitDialog.setWaitingFullScreen();
    }
    // One connection however often the button is pressed, so that one
    // CANCEL withdraws the request once.
    connect(&fullScreenWaitDialog, &DialogMainControl::ok, this, &Halvu_MainWindow::stopCastRequest,
            Qt::UniqueConnection);
    requestTimer.stop();
    // The same 11 seconds as in askHostFor(). Every press starts the wait anew.
    requestTimer.start(11000);
}

// ---------------------------------------------------------------------------
// The host's actions on a client row

void Halvu_MainWindow::DeviceProcess(ClientData* clientData, int i)
{
    if (!clientData)
        return;
    const QString ip = clientData->ip;
    switch (i) {
    case 0: emit signalSendMessage(8, ip, true); break;
    // A toggle: a client whose fullScreen is 1 gets false, any other value gets true.
    case 1: emit signalSendMessage(9, ip, clientData->fullScreen != 1); break;
    case 2:
        // A client that is not screening gets command 10. One that is gets 20, but only with
        // castMode 2 or 3 and a server version above 0; with castMode 1, say, nothing is sent.
        if (!clientData->screening) {
            emit signalSendMessage(10, ip, true);
        } else if (serverVersionCode > 0 && (clientData->castMode == 2 || clientData->castMode == 3)) {
            QLOG_DEBUG() << "xxxxxxxxxxxxxxjj";
            emit signalSendMessage(20, ip, true);
        }
        break;
    case 3: emit signalSendMessage(11, ip, true); break;
    case 4: emit signalSendMessage(12, ip, true); break;
    case 5: emit signalSendMessage(12, ip, false); break;
    // Actions 6 and 8 are on and off for command 16, and 7 and 9 are on and off for command 17.
    case 6: emit signalSendMessage(16, ip, true); break;
    case 7: emit signalSendMessage(17, ip, true); break;
    case 8: emit signalSendMessage(16, ip, false); break;
    case 9: emit signalSendMessage(17, ip, false); break;
    default: break;
    }
}

// ---------------------------------------------------------------------------
// Asking the receiver to show its own screen (not used by the program)

void Halvu_MainWindow::startShowServerUIThread(bool start)
{
    if (!start)
        return;
    // The exchange works on a copy of the address, never on the window.
    const QString ip = receiverIp;
    QThread* thread = QThread::create([ip] { CommandExchanges::doWork_showServerUI(ip); });
    // No one waits for this thread or keeps its pointer, so it has to delete itself once the
    // exchange has ended.
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start(QThread::InheritPriority);
}

// Runs the exchange on the calling thread, which is held until it returns;
// startShowServerUIThread() is the form that does not block.
void Halvu_MainWindow::doWork_showServerUI()
{
    CommandExchanges::doWork_showServerUI(receiverIp);
}

// ---------------------------------------------------------------------------
// The link to the moderator service

// A new link to the receiver's moderator service, replacing any earlier one.
void Halvu_MainWindow::startModeratorLink()
{
    // The goodbye must go out while the old messenger still exists. Deleting it also drops its
    // connections, so the window's signals then reach the new one only.
    if (messenger) {
        messenger->sendDisconnect();
        delete messenger;
        messenger = nullptr;
    }
    messenger = new Messenger(receiverIp);
    // Every connection is made before signalSendInfo() goes out at the end, so that no reply can
    // arrive before its slot is connected.
    connect(this, SIGNAL(signalSendInfo()), messenger, SLOT(sendinfo()));
    connect(messenger, &Messenger::connectFailed, this, &Halvu_MainWindow::connectFailed);
    connect(this, SIGNAL(signalSendMessage(int,bool)), messenger, SLOT(slotSendMessage(int,bool)));
    connect(this, SIGNAL(signalSendMessage(int,QString,bool)), messenger, SLOT(slotSendMessage(int,QString,bool)));
    // signalCmd and dealCMD are overloaded, and the written signatures pair them by payload type.
    // Such connections are checked only at run time, so a changed parameter type must be changed
    // in these strings too.
    connect(messenger, SIGNAL(signalCmd(short,bool)), this, SLOT(dealCMD(short,bool)));
    connect(messenger, SIGNAL(signalCmd(short,QString)), this, SLOT(dealCMD(short,QString)));
    connect(messenger, SIGNAL(signalCmd(short,int)), this, SLOT(dealCMD(short,int)));
    connect(messenger, SIGNAL(signalInviteCmd(int,QString)), this, SLOT(slotInviteCMD(int,QString)));
    connect(messenger, &Messenger::clientListReceived, this, &Halvu_MainWindow::clientListDocument);
    connect(this, SIGNAL(signalDisconnect()), messenger, SLOT(sendDisconnect()));
    connect(messenger, &Messenger::receiveServerVersionCodeSignal, this, &Halvu_MainWindow::receiveServerVersionCodeSlot);
    connect(messenger, &Messenger::receiveControlModeSignal, this, &Halvu_MainWindow::receiveControlModeSlot);
    connect(messenger, &Messenger::receiveAnnotationModeSignal, this, &Halvu_MainWindow::receiveAnnotationModeSlot);
    connect(messenger, &Messenger::receiveCastModeSignal, this, &Halvu_MainWindow::receiveCastModeSlot);
    connect(messenger, &Messenger::receiveFileModeSignal, this, &Halvu_MainWindow::receiveFileModeSlot);
    // The first message on the new link; it reaches the messenger through the connection made
    // above.
    emit signalSendInfo();
}

void Halvu_MainWindow::connectFailed() {}

// ---------------------------------------------------------------------------
// Answers to the host's questions and the host's own switches

void Halvu_MainWindow::transferHost() { emit signalSendMessage(0, true); }
void Halvu_MainWindow::noTransferHost() { emit signalSendMessage(0, false); }
// The host gets its answer before the cast itself is started.
void Halvu_MainWindow::castInvitationAccepted()
{
    emit signalSendMessage(2, true);
    castToReceiver();
}

void Halvu_MainWindow::castInvitationRefused() { emit signalSendMessage(2, false); }

// Answers the client whose address masterName() stored last. The question is settled with this, so
// its timer must not run out afterwards.
void Halvu_MainWindow::allowClientRequest()
{
    emit signalSendMessage(7, requestClientIp, true);
    requestTimer.stop();
}

void Halvu_MainWindow::refuseClientRequest()
{
    emit signalSendMessage(7, requestClientIp, false);
    requestTimer.stop();
}

// Withdraws a waiting request. The full-screen dialog's ok signal leads here, and the timer stops
// so that no time-out follows the withdrawal.
void Halvu_MainWindow::stopCastRequest()
{
    emit signalSendMessage(4, true);
    requestTimer.stop();
}

// These four switches concern all clients, so unlike commands 16 and 17 of a single row they name
// no address. 18 is touch and 19 is annotation.
void Halvu_MainWindow::on_btn_touchEnable_all_clicked() { emit signalSendMessage(18, QString(), true); }
void Halvu_MainWindow::on_btn_touchDis_all_clicked() { emit signalSendMessage(18, QString(), false); }
void Halvu_MainWindow::on_btn_annoEnable_all_clicked() { emit signalSendMessage(19, QString(), true); }
void Halvu_MainWindow::on_btn_annoDis_all_clicked() { emit signalSendMessage(19, QString(), false); }

void Halvu_MainWindow::previewOrPreviewWithAnnoStatusChangeSlot(int type, bool isInUseStatus)
{
    // The messenger reports both in its heartbeat.
    if (type == 1) {
        // The window keeps its own copy of the state, which is set even when there is no messenger
        // to tell.
        isControlling = isInUseStatus;
        if (messenger)
            messenger->setControlling(isInUseStatus ? 1 : 0);
    } else if (type == 2) {
        isAnnotating = isInUseStatus;
        if (messenger)
            messenger->setAnnotating(isInUseStatus ? 1 : 0);
    }
}
