/*
 * One reusable message box for the whole request dialogue: questions to answer, waits that can be
 * broken off, and results to acknowledge. The public setters build a sentence and pass it mostly
 * through question, waiting or notice, which set the text and the two buttons. The answer leaves
 * as the ok or cancel signal, without saying which message it belongs to, so the receiver must
 * remember what was asked. Title and captions stay in the widgets between calls: a setter that
 * writes only some of them leaves the rest as it found them. Some setters also show the box,
 * others leave that to the caller.
 */
#include "ui/windows/dialogmaincontrol.h"

#include "ui/windows/networktext.h"
#include "ui_dialogmaincontrol.h"


DialogMainControl::DialogMainControl(QWidget* parent) : QDialog(parent), ui(new Ui::DialogMainControl)
{
    ui->setupUi(this);
    setWindowFlags(Qt::FramelessWindowHint);
    // Makes show() modal without blocking, so the setters return at once and the answer comes
    // later as a signal.
    setAttribute(Qt::WA_ShowModal);
}

DialogMainControl::~DialogMainControl()
{
    delete ui;
}

// Names inside a sentence: short enough, also without blanks, that the
// sentence still wraps inside the box.
QString DialogMainControl::shownName(const QString& name) const
{
    // Measured with the label's own font, so the cut follows the real pixel width and not a
    // character count. With a label 300 pixels wide, a name wider than 292 ends in an ellipsis.
    const QFontMetrics metrics(ui->label_content->font());
    return metrics.elidedText(networkDisplayText(name, 32), Qt::ElideRight, ui->label_content->width() - 8);
}

QString DialogMainControl::titleText() const
{
    return ui->label_title->text();
}

QString DialogMainControl::contentText() const
{
    return ui->label_content->text();
}

void DialogMainControl::on_pushButton_ok_clicked()
{
    // Hidden before the signal, so a directly connected slot can put the next message into this
    // same box and show it, and it stays visible.
    hide();
    emit ok();
}

void DialogMainControl::on_pushButton_cancel_clicked()
{
    // The reverse order of the ok button: hide() runs last, so a box shown again by a directly
    // connected slot is hidden once that slot returns.
    emit cancel();
    hide();
}

void DialogMainControl::showRaised()
{
    show();
    raise();
}

void DialogMainControl::question(const QString& content, const QString& okText, const QString& cancelText)
{
    ui->label_content->setText(content);
    ui->pushButton_ok->setText(okText);
    ui->pushButton_cancel->setText(cancelText);
    // Needed because waiting() and notice() hide this button, and the box may have shown one of
    // them before.
    ui->pushButton_cancel->show();
}

// Leaves one button, the ok button captioned as cancel. Breaking off a wait therefore arrives as
// the ok signal, not as cancel, and the receiver has to tell it from a consent by what the box was
// showing.
void DialogMainControl::waiting(const QString& content)
{
    ui->label_content->setText(content);
    ui->pushButton_cancel->hide();
    ui->pushButton_ok->setText(tr("CANCEL"));
}

// Same single button as a wait, but here a click only acknowledges the result, though it emits ok
// as well.
void DialogMainControl::notice(const QString& content)
{
    ui->label_content->setText(content);
    ui->pushButton_cancel->hide();
    ui->pushButton_ok->setText(tr("OK"));
}

// ---- a client's request, put to the host ------------------------------------

void DialogMainControl::setFileRequest(QString name)
{
    // The name is put in by a single arg() call after translation, so a "%1" inside a client's
    // name stays plain text.
    question(tr("Do you want %1 to share documents?").arg(shownName(name)), tr("ACCEPT"), tr("REFUSE"));
    showRaised();
}

void DialogMainControl::setPictureRequest(QString name)
{
    question(tr("Do you want %1 to share images?").arg(shownName(name)), tr("ACCEPT"), tr("REFUSE"));
    showRaised();
}

void DialogMainControl::setMusicRequest(QString name)
{
    question(tr("Do you want %1 to share audio?").arg(shownName(name)), tr("ACCEPT"), tr("REFUSE"));
    showRaised();
}

void DialogMainControl::setVideoRequest(QString name)
{
    question(tr("Do you want %1 to share video?").arg(shownName(name)), tr("ACCEPT"), tr("REFUSE"));
    showRaised();
}

void DialogMainControl::setRemoteRequest(QString name)
{
    question(tr("Do you want %1 to start the remote control?").arg(shownName(name)), tr("ACCEPT"), tr("REFUSE"));
    showRaised();
}

void DialogMainControl::setApkRequest(QString name)
{
    question(tr("Do you want %1 to install an APK?").arg(shownName(name)), tr("ACCEPT"), tr("REFUSE"));
    showRaised();
}

void DialogMainControl::setCameraRequest(QString name)
{
    question(tr("Do you want %1 to share camera projection?").arg(shownName(name)), tr("ACCEPT"), tr("REFUSE"));
    showRaised();
}

void DialogMainControl::setCastRequest(QString name)
{
    // The name is joined in front here, so the translated part must keep its leading blank.
    question(shownName(name) + tr(" would like to share screen."), tr("ACCEPT"), tr("REFUSE"));
    showRaised();
}

void DialogMainControl::setFullScreenRequest(QString name)
{
    ui->label_title->setText(tr("Screen sharing"));
    // Only fills the box; unlike the requests above, it does not show it, so the caller has to.
    question(shownName(name) + tr(" would like to share fullscreen."), tr("Allow"), tr("REFUSE"));
}

void DialogMainControl::setCancelFullScreenRequest(QString name)
{
    ui->label_title->setText(tr("Screen sharing"));
    question(tr("Do you want %1 to cancel fullscreen?").arg(shownName(name)), tr("Allow"), tr("REFUSE"));
}

void DialogMainControl::setControlRequest(QString name)
{
    question(tr("Do you want %1 to desktop mirror?").arg(shownName(name)), tr("ACCEPT"), tr("REFUSE"));
    showRaised();
}

void DialogMainControl::setAnnotateRequest(QString name)
{
    question(tr("Do you want %1 to desktop annotate?").arg(shownName(name)), tr("ACCEPT"), tr("REFUSE"));
    showRaised();
}

void DialogMainControl::setDownloadFileRequest(QString name)
{
    question(tr("Do you want %1 to share files?").arg(shownName(name)), tr("ACCEPT"), tr("REFUSE"));
    showRaised();
}

void DialogMainControl::setShareScreenRequest(QString name)
{
    question(shownName(name) + tr(" would like to share screen."), tr("ACCEPT"), tr("REFUSE"));
}

void DialogMainControl::setShareFullScreenRequest(QString name)
{
    question(shownName(name) + tr(" would like to share fullscreen."), tr("ACCEPT"), tr("REFUSE"));
}

// ---- the host's questions to this sender -------------------------------------

void DialogMainControl::setCastInvitation(QString hostName)
{
    ui->label_title->setText(tr("Screen sharing"));
    // Accepting means that this side starts to share, hence the different caption; showing the box
    // is again up to the caller.
    question(shownName(hostName) + tr(" would like you to share your screen."), tr("SHARE"), tr("REFUSE"));
}

void DialogMainControl::setTransferHostRequest()
{
    question(tr("Do you want to be the administrator?"), tr("YES"), tr("REFUSE"));
}

// ---- confirmations of a client row -------------------------------------------

void DialogMainControl::setAssignHostConfirm(ClientData client)
{
    ui->label_content->setText(tr("Do you want to assign administrator to %1 ?").arg(shownName(client.name)));
    ui->pushButton_cancel->setText(tr("REFUSE"));
    ui->pushButton_cancel->show();
}

void DialogMainControl::setAssignFullScreenConfirm(ClientData client)
{
    ui->label_title->setText(tr("Full screen display"));
    // The client's present state picks the question: 1 means it is in full screen and is asked to
    // stop, and any other value asks it to start.
    const QString text = client.fullScreen == 1 ? tr("Ask %1 to stop sharing screen with full screen display?")
                                                : tr("Ask %1 to share screen with full screen display?");
    ui->label_content->setText(text.arg(shownName(client.name)));
    ui->pushButton_ok->setText(tr("YES"));
    ui->pushButton_cancel->show();
}

// ---- waiting for the host ----------------------------------------------------

void DialogMainControl::setWaitingScreenShare()
{
    ui->label_title->setText(tr("Screen sharing"));
    // Prepared but not shown, as with the annotate, mirror and downloads waits; the two full
    // screen waits below show themselves.
    waiting(tr("Wait for screen sharing."));
}

void DialogMainControl::setWaitingAnnotate()
{
    ui->label_title->setText(tr("Desktop with annotations"));
    waiting(tr("Wait for desktop annotate."));
}

void DialogMainControl::setWaitingMirror()
{
    ui->label_title->setText(tr("Desktop"));
    waiting(tr("Wait for desktop mirror."));
}

void DialogMainControl::setWaitingDownloads()
{
    ui->label_title->setText(tr("str_downloads"));
    waiting(tr("Wait for downloads."));
}

void DialogMainControl::setWaitingFullScreen()
{
    waiting(tr("Wait for fullscreen permission."));
    showRaised();
}

void DialogMainControl::setWaitingCancelFullScreen()
{
    waiting(tr("Wait for cancel fullscreen permission."));
    showRaised();
}

// ---- results -----------------------------------------------------------------

void DialogMainControl::setRefused()
{
    notice(tr("Request was refused."));
    showRaised();
}

void DialogMainControl::setTimeOut()
{
    notice(tr("Request timeout."));
    showRaised();
}

void DialogMainControl::setWaitingfailed()
{
    notice(tr("Request fullscreen failed."));
    // Shown without raise(), unlike the refusal and timeout notices, so its place in the stacking
    // order is not forced.
    show();
}

void DialogMainControl::setDisconnected()
{
    notice(tr("Being disconnected."));
    showRaised();
}

void DialogMainControl::setFullScreenNow()
{
    notice(tr("You are fullscreen now."));
    show();
}
