#include "ui/main/devitem.h"

#include "link/receiver_list.h"
#include "ui/main/formfonts.h"
#include "ui/main/ui_devitem.h"

#include <QResizeEvent>

devItem::devItem(QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), ui(new Ui_devItem), device(new desktop_device)
{
    installFormFontSubstitutes();
    ui->setupUi(this);
    setAttribute(Qt::WA_StyledBackground, true);
    const int base = windowSizeBase();
    setWidgetPixelFont(ui->btn_connect, base * 16 / 646, 50);
    setWidgetPixelFont(ui->label_name, base * 14 / 646, 50);
    setWidgetPixelFont(ui->label_ip, base * 14 / 646, 50);
    // A long name must not widen the row: the label takes the room the
    // layout gives it and elides what does not fit (the tooltip has it all).
    ui->label_name->setMinimumWidth(0);
    ui->label_name->setSizePolicy(QSizePolicy::Ignored, ui->label_name->sizePolicy().verticalPolicy());
    resetConnectButton();
}

devItem::~devItem()
{
    delete ui;
    delete device;
}

void devItem::setDevice(desktop_device record)
{
    *device = record;
    // Names come from the network: shown on one line, in the order sent.
    fullName = displayName(device->name);
    ui->label_ip->setText(device->ip);
    showName();
}

void devItem::showName()
{
    QLabel* label = ui->label_name;
    const int room = label->contentsRect().width();
    const QString shown =
        room > 0 ? label->fontMetrics().elidedText(fullName, Qt::ElideRight, room) : fullName;
    label->setText(shown);
    label->setToolTip(shown == fullName ? QString() : fullName);
}

void devItem::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    showName();
}

void devItem::resetConnectButton()
{
    QPushButton* b = ui->btn_connect;
    b->setText(tr("Connect"));
    // The window's own button look (blue, white text, rounded), with room
    // around the text so that longer words keep clear of the edge; focus
    // from the keyboard shows as a dark ring.
    b->setStyleSheet(QStringLiteral(
        "QPushButton{border:2px solid #1882DD;border-radius:4px;color:#FFFFFF;background-color:#1882DD;"
        "padding:0px 10px;}"
        "QPushButton:hover{border-color:#3A9BD5;background-color:#3A9BD5;}"
        "QPushButton:pressed{border-color:#0F5E9C;background-color:#0F5E9C;}"
        "QPushButton:focus{border-color:#004B87;}"));
    b->setMinimumWidth(b->fontMetrics().horizontalAdvance(b->text()) + 2 * 10 + 2 * 2 + 8);
}

void devItem::setEvenRowStyle()
{
    setStyleSheet(QStringLiteral("background-color:#FFFFFF;"));
    resetConnectButton();
}

void devItem::setOddRowStyle()
{
    setStyleSheet(QStringLiteral("background-color:#FAFAFA;"));
    resetConnectButton();
}

void devItem::setWidgetFont(QWidget* widget, int size, int weight)
{
    setWidgetPixelFont(widget, size, weight);
}

void devItem::on_btn_connect_clicked()
{
    emit SignalNotifyStatus(2);
    emit ClickSingals(device);
}
