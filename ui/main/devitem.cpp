#include "ui/main/devitem.h"

#include "link/receiver_list.h"
#include "ui/main/formfonts.h"
#include "ui/main/ui_devitem.h"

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
    ui->label_name->setText(displayName(device->name));
    ui->label_ip->setText(device->ip);
}

void devItem::resetConnectButton()
{
    ui->btn_connect->setText(tr("Connect"));
    ui->btn_connect->setStyleSheet(QStringLiteral(
        "QPushButton{border:1px solid #DFDFDF;border-radius:2px;color:#5A5A5A;background-color:#FFFFFF;}"
        "QPushButton:hover{border:1px solid #DFDFDF;border-radius:2px;color:#5A5A5A;background-color:#FFFFFF;}"
        "QPushButton:pressed{border:1px solid #1882DD;border-radius:2px;color:#5A5A5A;background-color:#FFFFFF;}"));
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
