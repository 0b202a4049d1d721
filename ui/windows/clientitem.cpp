#include "ui/windows/clientitem.h"

#include "app/QsLog.h"
#include "ui/main/formfonts.h"
#include "ui/windows/dialogmaincontrol.h"
#include "ui/windows/networktext.h"
#include "ui_clientitem.h"

#include <QEvent>

namespace {
QString deviceImage(int osType)
{
    switch (osType) {
    case 0:
    case 3:
    case 4:
    case 5: return QStringLiteral("image:url(:/res/ic_laptop.png);");
    case 1:
    case 2: return QStringLiteral("image:url(:/res/ic_mobile.png);");
    default: return QString();  // the label keeps what it showed
    }
}

QString modeStyle(const char* kind, const char* state)
{
    return QStringLiteral("QPushButton{border-radius:0px;image:url(:/res/ic2_%1_%2_normal.png);}"
                          "QPushButton:pressed{image:url(:/res/ic2_%1_%2_pressed.png);}")
        .arg(QLatin1String(kind), QLatin1String(state));
}

// Control and annotation: -1 or 0 refused, 1 allowed, 2 in use.
const char* permissionState(int mode)
{
    switch (mode) {
    case -1:
    case 0: return "dis";
    case 1: return "nor";
    case 2: return "en";
    default: return nullptr;
    }
}

// Casting: -1, 0 or 1 not casting, 2 asking, 3 casting.
const char* castState(int mode)
{
    switch (mode) {
    case -1:
    case 0:
    case 1: return "dis";
    case 2: return "req";
    case 3: return "en";
    default: return nullptr;
    }
}

void setDeviceImage(QLabel* label, int osType)
{
    const QString image = deviceImage(osType);
    if (!image.isEmpty())
        label->setStyleSheet(image);
}
}  // namespace

ClientItem::ClientItem(QWidget* parent, Qt::WindowFlags f) : QWidget(parent, f), ui(new Ui::ClientItem)
{
    installFormFontSubstitutes();
    ui->setupUi(this);
    // Names are cut to the width their label gets from the layout.
    ui->label_clientName->installEventFilter(this);
    ui->reqLabel_clientName->installEventFilter(this);
}

bool ClientItem::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize &&
        (watched == ui->label_clientName || watched == ui->reqLabel_clientName))
        showName();
    return QWidget::eventFilter(watched, event);
}

void ClientItem::showName()
{
    for (QLabel* label : {ui->label_clientName, ui->reqLabel_clientName}) {
        const QString shown = label->fontMetrics().elidedText(displayName, Qt::ElideRight,
                                                              qMax(0, label->contentsRect().width()));
        setPlainLabelText(label, shown);
        // The whole name on hover; escaped so that it stays plain text.
        label->setToolTip(shown == displayName ? QString()
                                               : QStringLiteral("<qt>") + displayName.toHtmlEscaped() +
                                                     QStringLiteral("</qt>"));
    }
}

ClientItem::~ClientItem()
{
    // An open question goes with its row, unanswered.
    delete hostConfirmDialog;
    delete fullScreenConfirmDialog;
    delete ui;
}

DialogMainControl* ClientItem::hostConfirmation()
{
    if (!hostConfirmDialog) {
        hostConfirmDialog = new DialogMainControl(nullptr);
        connect(hostConfirmDialog, &DialogMainControl::ok, this, &ClientItem::authorize);
    }
    return hostConfirmDialog;
}

DialogMainControl* ClientItem::fullScreenConfirmation()
{
    if (!fullScreenConfirmDialog) {
        fullScreenConfirmDialog = new DialogMainControl(nullptr);
        connect(fullScreenConfirmDialog, &DialogMainControl::ok, this, &ClientItem::exclusive);
    }
    return fullScreenConfirmDialog;
}

void ClientItem::setClient(ClientData record)
{
    client = record;
    displayName = networkDisplayText(client.name, 64);
    showName();
    if (client.requestCasting) {
        ui->stackedWidget_masterControl->setCurrentWidget(ui->page_request);
        setDeviceImage(ui->reqLabel_clientType, client.osType);
        setRequestType(client.castType);
        return;
    }
    ui->stackedWidget_masterControl->setCurrentWidget(ui->page_normal);
    setDeviceImage(ui->label_clientType, client.osType);

    const bool others = !client.masterControl;
    ui->pushButton_authorize->setEnabled(others);
    ui->pushButton_control->setEnabled(others);
    ui->pushButton_annotate->setEnabled(others);

    if (const char* s = permissionState(client.controlMode))
        ui->pushButton_control->setStyleSheet(modeStyle("control", s));
    if (const char* s = permissionState(client.annotationMode))
        ui->pushButton_annotate->setStyleSheet(modeStyle("annotate", s));
    if (const char* s = castState(client.castMode))
        ui->pushButton_cast->setStyleSheet(modeStyle("share", s));

    if (client.screening) {
        ui->pushButton_exclusive->setEnabled(true);
        ui->pushButton_exclusive->setStyleSheet(
            QStringLiteral("QPushButton{border-radius:0px;image:url(:/res/ic_full_normal.png);}"
                           "QPushButton:pressed{image:url(:/res/ic_full_pressed.png);}"));
    } else {
        ui->pushButton_exclusive->setEnabled(false);
        ui->pushButton_exclusive->setStyleSheet(
            QStringLiteral("QPushButton:disabled{border-image:url(:/res/ic_full_02_disabled.png);}"));
    }
    if (client.fullScreen == 1)
        ui->pushButton_exclusive->setStyleSheet(
            QStringLiteral("border-radius:0px;image:url(:/res/ic_full_selected.png);"));
    if (fullScreenConfirmDialog)
        fullScreenConfirmDialog->hide();
}

void ClientItem::setRequestType(int castType)
{
    static const char* const keys[] = {
        QT_TR_NOOP("str_file_request"),       QT_TR_NOOP("str_picture_request"),
        QT_TR_NOOP("str_music_request"),      QT_TR_NOOP("str_vedio_request"),
        QT_TR_NOOP("str_remote_request"),     QT_TR_NOOP("str_apk_request"),
        QT_TR_NOOP("str_caramer_request"),    QT_TR_NOOP("str_cast_request"),
        QT_TR_NOOP("str_fullScreen_request"), QT_TR_NOOP("str_cancelFullScreen_request"),
        QT_TR_NOOP("str_control_request"),    QT_TR_NOOP("str_annotate_request"),
        QT_TR_NOOP("str_downloadFile_request"),
    };
    if (castType < 0 || castType > 12) {
        ui->reqLabel_tip->clear();
        QLOG_DEBUG() << "client castType is error" << client.ip << "--" << castType;
        return;
    }
    ui->reqLabel_tip->setText(tr(keys[castType]));
}

void ClientItem::setWidgetFont(QWidget* widget, int size, int weight)
{
    setWidgetPixelFont(widget, size, weight);
}

void ClientItem::on_pushButton_authorize_clicked()
{
    if (!ui->pushButton_authorize->isEnabled())
        return;
    DialogMainControl* dialog = hostConfirmation();
    dialog->setAssignHostConfirm(client);
    dialog->show();
    dialog->raise();
}

void ClientItem::authorize()
{
    emit ClickSingals(&client, ACTION_ASSIGN_HOST);
}

void ClientItem::exclusive()
{
    emit ClickSingals(&client, ACTION_FULL_SCREEN);
}

void ClientItem::on_pushButton_exclusive_clicked()
{
    if (!ui->pushButton_exclusive->isEnabled())
        return;
    DialogMainControl* dialog = fullScreenConfirmation();
    dialog->setAssignFullScreenConfirm(client);
    dialog->show();
    dialog->raise();
}

void ClientItem::on_pushButton_cast_clicked()
{
    emit ClickSingals(&client, ACTION_CAST);
}

void ClientItem::on_pushButton_off_clicked()
{
    emit ClickSingals(&client, ACTION_DISCONNECT);
}

void ClientItem::on_pushButton_allow_clicked()
{
    emit ClickSingals(&client, ACTION_ALLOW_REQUEST);
}

void ClientItem::on_pushButton_refuse_clicked()
{
    emit ClickSingals(&client, ACTION_REFUSE_REQUEST);
}

void ClientItem::on_pushButton_control_clicked()
{
    switch (client.controlMode) {
    case -1:
    case 0: emit ClickSingals(&client, ACTION_ALLOW_CONTROL); break;
    case 1:
    case 2: emit ClickSingals(&client, ACTION_REVOKE_CONTROL); break;
    default: break;
    }
}

void ClientItem::on_pushButton_annotate_clicked()
{
    switch (client.annotationMode) {
    case -1:
    case 0: emit ClickSingals(&client, ACTION_ALLOW_ANNOTATION); break;
    case 1:
    case 2: emit ClickSingals(&client, ACTION_REVOKE_ANNOTATION); break;
    default: break;
    }
}
