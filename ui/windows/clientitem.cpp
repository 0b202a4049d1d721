/*
 * Shows one client as a row with two pages, a normal one with action buttons and one for a request
 * to allow or refuse. setClient stores the record and derives page, enabled state and pictures
 * from it; a picture is chosen by setting a property that the shared style sheet selects on.
 * Clicks emit ClickSingals with a pointer to the stored record and an action code, and the look
 * follows when the next record arrives. Assigning the host or full screen first asks through a
 * dialog, whose ok signal leads to the emit.
 */
#include "ui/windows/clientitem.h"

#include "app/QsLog.h"
#include "ui/main/formfonts.h"
#include "ui/windows/dialogmaincontrol.h"
#include "ui/windows/networktext.h"
#include "ui_clientitem.h"

#include <QEvent>
#include <QStyle>

namespace {
// The device picture's name for a system type; null leaves the label as it
// was.
const char* deviceLook(int osType)
{
    switch (osType) {
    case 0:
    case 3:
    case 4:
    case 5: return "laptop";
    case 1:
    case 2: return "mobile";
    default: return nullptr;
    }
}

// A button's normal and pressed pictures for one value of a property.
QString buttonRules(const QString& button, const QString& condition, const QString& normal, const QString& pressed)
{
    // The four-argument arg fills the places in one pass, so a % inside a value is not taken for a
    // place. For example, pushButton_control with [look="dis"] and ic2_control_dis_normal loads
    // :/res/ic2_control_dis_normal.png for that state.
    return QStringLiteral("QPushButton#%1%2{border-radius:0px;image:url(:/res/%3.png);}"
                          "QPushButton#%1%2:pressed{image:url(:/res/%4.png);}\n")
        .arg(button, condition, normal, pressed);
}

QString buildSharedStyleSheet()
{
    // The look values in the selectors must match the strings that deviceLook, permissionState,
    // castState and setClient produce; a value without a rule gets no picture from this sheet.
    QString s;
    // The row and its body; stripes are painted by the row itself.
    s += QStringLiteral("ClientItem{background-color:rgb(249,249,249);}\n"
                        "ClientItem[stripe=\"1\"]{background-color:#FFFFFF;}\n"
                        "ClientItem[stripe=\"2\"]{background-color:#FAFAFA;}\n"
                        "ClientItem #widget_masterControl,ClientItem #widget_masterControl *"
                        "{background-color:rgb(249,249,249);}\n");
    // Pictures that never change.
    s += buttonRules(QStringLiteral("pushButton_authorize"), QString(), QStringLiteral("ic_permission_normal"),
                     QStringLiteral("ic_permission_pressed"));
    s += QStringLiteral("QPushButton#pushButton_authorize:disabled{image:url(:/res/ic_permission_selected.png);}\n");
    s += buttonRules(QStringLiteral("pushButton_off"), QString(), QStringLiteral("ic_disconnect_normal"),
                     QStringLiteral("ic_disconnect_pressed"));
    s += buttonRules(QStringLiteral("pushButton_allow"), QString(), QStringLiteral("ic_accept_normal"),
                     QStringLiteral("ic_accept_pressed"));
    s += buttonRules(QStringLiteral("pushButton_refuse"), QString(), QStringLiteral("ic_decline_normal"),
                     QStringLiteral("ic_decline_pressed"));
    // Control and annotation: the form's pictures are those of "nor".
    for (const char* kind : {"control", "annotate"}) {
        const QString k = QLatin1String(kind);
        for (const char* state : {"dis", "nor", "en"}) {
            const QString st = QLatin1String(state);
            s += buttonRules(QStringLiteral("pushButton_") + k, QStringLiteral("[look=\"%1\"]").arg(st),
                             QStringLiteral("ic2_%1_%2_normal").arg(k, st), QStringLiteral("ic2_%1_%2_pressed").arg(k, st));
        }
    }
    // Casting: the form's own pictures until the first record.
    s += buttonRules(QStringLiteral("pushButton_cast"), QStringLiteral("[look=\"form\"]"),
                     QStringLiteral("ic_share_normal"), QStringLiteral("ic_share_pressed"));
    s += QStringLiteral("QPushButton#pushButton_cast[look=\"form\"]:disabled{image:url(:/res/ic_share_selected.png);}\n");
    for (const char* state : {"dis", "req", "en"}) {
        const QString st = QLatin1String(state);
        s += buttonRules(QStringLiteral("pushButton_cast"), QStringLiteral("[look=\"%1\"]").arg(st),
                         QStringLiteral("ic2_share_%1_normal").arg(st), QStringLiteral("ic2_share_%1_pressed").arg(st));
    }
    // Full screen: the form's pictures, a casting client ("on"), one that
    // does not cast ("off", disabled), one shown full screen ("selected").
    s += buttonRules(QStringLiteral("pushButton_exclusive"), QStringLiteral("[look=\"form\"]"),
                     QStringLiteral("ic_full_normal"), QStringLiteral("ic_full_pressed"));
    s += QStringLiteral("QPushButton#pushButton_exclusive[look=\"form\"]:disabled"
                        "{border-image:url(:/res/ic_full_02_disabled.png);}\n");
    s += buttonRules(QStringLiteral("pushButton_exclusive"), QStringLiteral("[look=\"on\"]"),
                     QStringLiteral("ic_full_normal"), QStringLiteral("ic_full_pressed"));
    // "off" needs a rule for the disabled button only: setClient picks it when screening is false,
    // which also disables the button.
    s += QStringLiteral("QPushButton#pushButton_exclusive[look=\"off\"]:disabled"
                        "{border-image:url(:/res/ic_full_02_disabled.png);}\n"
                        "QPushButton#pushButton_exclusive[look=\"selected\"]"
                        "{border-radius:0px;image:url(:/res/ic_full_selected.png);}\n");
    // Device pictures, on both pages.
    for (const char* device : {"laptop", "mobile"})
        s += QStringLiteral("QLabel#label_clientType[look=\"%1\"],QLabel#reqLabel_clientType[look=\"%1\"]"
                            "{image:url(:/res/ic_%1.png);}\n")
                 .arg(QLatin1String(device));
    s += QStringLiteral("QFrame#line_anno_to_share,QFrame#line_full_to_disconnect,QFrame#line_clientItem"
                        "{border:none;background:#d0d3d4;}\n");
    return s;
}

// Control and annotation: -1 or 0 refused, 1 allowed, 2 in use.
const char* permissionState(int mode)
{
    // An unknown mode gives null, and setClient then leaves the previous picture in place.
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

}  // namespace

const QString& ClientItem::sharedStyleSheet()
{
    // Built at the first call and reused, however many rows there are.
    static const QString sheet = buildSharedStyleSheet();
    return sheet;
}

// Qt does not check property selectors again when a property changes, so a widget that is already
// polished must be unpolished and polished to pick up the new rule. One not yet polished reads the
// property when it is. An unchanged value returns early and spares that work.
void ClientItem::setLook(QWidget* widget, const char* property, const char* value)
{
    if (widget->property(property).toByteArray() == value)
        return;
    widget->setProperty(property, QByteArray(value));
    if (widget->testAttribute(Qt::WA_WState_Polished)) {
        widget->style()->unpolish(widget);
        widget->style()->polish(widget);
        widget->update();
    }
}

void ClientItem::setStripe(int stripe)
{
    // Numbers other than 1 and 2 become "0", which matches no stripe rule and leaves the row's
    // base colour.
    setLook(this, "stripe", stripe == 1 ? "1" : stripe == 2 ? "2" : "0");
}

ClientItem::ClientItem(QWidget* parent, Qt::WindowFlags f) : QWidget(parent, f), ui(new Ui::ClientItem)
{
    installFormFontSubstitutes();
    // The state the form shows before the first record.
    setProperty("stripe", QByteArray("0"));
    // A QWidget subclass without its own painting shows a style sheet background only with this
    // attribute.
    setAttribute(Qt::WA_StyledBackground);
    ui->setupUi(this);
    for (QPushButton* b : {ui->pushButton_control, ui->pushButton_annotate})
        b->setProperty("look", QByteArray("nor"));
    for (QPushButton* b : {ui->pushButton_cast, ui->pushButton_exclusive})
        b->setProperty("look", QByteArray("form"));
    // A row in a client list takes the list's style; one on its own brings
    // it along.
    bool styled = false;
    // The parent chain is searched once, at construction, so a list must set clientRowsStyled
    // before it creates rows.
    for (QWidget* p = parent; p && !styled; p = p->parentWidget())
        styled = p->property("clientRowsStyled").toBool();
    if (!styled)
        setStyleSheet(sharedStyleSheet());
    // Names are cut to the width their label gets from the layout.
    ui->label_clientName->installEventFilter(this);
    ui->reqLabel_clientName->installEventFilter(this);
}

bool ClientItem::eventFilter(QObject* watched, QEvent* event)
{
    // The resize arrives here after the label has its new geometry, so showName measures the
    // current width. The label still gets the event.
    if (event->type() == QEvent::Resize &&
        (watched == ui->label_clientName || watched == ui->reqLabel_clientName))
        showName();
    return QWidget::eventFilter(watched, event);
}

void ClientItem::showName()
{
    // Each pass starts from the full displayName, not from the shortened text, so a label that
    // grows gets its letters back. Both pages are served, as either may be shown next.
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
    // Both dialogs are made without a parent, so Qt would not delete them with the row. Deleting a
    // null pointer, when a question was never asked, does nothing.
    delete fullScreenConfirmDialog;
    delete ui;
}

DialogMainControl* ClientItem::hostConfirmation()
{
    // Created at first use and then kept, so ok is connected once and one confirmation emits one
    // action.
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

bool ClientItem::hasOpenQuestion() const
{
    return (hostConfirmDialog && hostConfirmDialog->isVisible()) ||
           (fullScreenConfirmDialog && fullScreenConfirmDialog->isVisible());
}

void ClientItem::setClient(ClientData record)
{
    // Stored before anything is derived from it, since the handlers send a pointer to this member.
    client = record;
    displayName = networkDisplayText(client.name, 64);
    showName();
    if (client.requestCasting) {
        ui->stackedWidget_masterControl->setCurrentWidget(ui->page_request);
        if (const char* device = deviceLook(client.osType))
            setLook(ui->reqLabel_clientType, "look", device);
        setRequestType(client.castType);
        // A request fills only its own page: the normal page's buttons and an open full-screen
        // question stay as they were.
        return;
    }
    ui->stackedWidget_masterControl->setCurrentWidget(ui->page_normal);
    if (const char* device = deviceLook(client.osType))
        setLook(ui->label_clientType, "look", device);

    // A client with masterControl set is not offered host, control or annotation; casting, full
    // screen and disconnect do not depend on this flag.
    const bool others = !client.masterControl;
    ui->pushButton_authorize->setEnabled(others);
    ui->pushButton_control->setEnabled(others);
    ui->pushButton_annotate->setEnabled(others);

    if (const char* s = permissionState(client.controlMode))
        setLook(ui->pushButton_control, "look", s);
    if (const char* s = permissionState(client.annotationMode))
        setLook(ui->pushButton_annotate, "look", s);
    if (const char* s = castState(client.castMode))
        setLook(ui->pushButton_cast, "look", s);

    ui->pushButton_exclusive->setEnabled(client.screening);
    // fullScreen 1 gives "selected" whatever screening says; otherwise screening gives "on" with
    // an enabled button, and no screening gives "off" with a disabled one.
    setLook(ui->pushButton_exclusive, "look",
            client.fullScreen == 1 ? "selected" : client.screening ? "on" : "off");
    // The question was filled from an earlier record, so it is withdrawn. An open host question
    // stays.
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
    // castType indexes the table directly: 0 is str_file_request, 7 str_cast_request, 12
    // str_downloadFile_request. The order of the keys is therefore fixed, and the bound must move
    // with the table's length.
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

// Only asks; authorize sends the action once the dialog reports ok. The dialog is reused, so it is
// filled anew at each click. The name follows Qt's on_object_signal pattern and has to change
// together with the button's object name.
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
    // Sends the record held when the answer comes, which may be newer than the one the question
    // was filled from.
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
    // The record goes along whole, so its castType tells the receiver which request was answered.
    emit ClickSingals(&client, ACTION_ALLOW_REQUEST);
}

void ClientItem::on_pushButton_refuse_clicked()
{
    emit ClickSingals(&client, ACTION_REFUSE_REQUEST);
}

void ClientItem::on_pushButton_control_clicked()
{
    // The stored state picks the direction: -1 or 0 asks to allow, 1 or 2 to revoke, so a
    // permission in use is withdrawn as well. controlMode itself is not changed here; the next
    // record brings the new state.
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
    // Same scheme as for control, read from annotationMode; a value outside -1 to 2 sends nothing.
    switch (client.annotationMode) {
    case -1:
    case 0: emit ClickSingals(&client, ACTION_ALLOW_ANNOTATION); break;
    case 1:
    case 2: emit ClickSingals(&client, ACTION_REVOKE_ANNOTATION); break;
    default: break;
    }
}
