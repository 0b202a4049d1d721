#include "ui/windows/qwidgetmaincontrol.h"

#include "ui_qwidgetmaincontrol.h"

#include <QGuiApplication>
#include <QScreen>

QWidgetMainControl::QWidgetMainControl(QWidget* parent) : QWidget(parent), ui(new Ui::QWidgetMainControl)
{
    ui->setupUi(this);
    setWindowFlags(Qt::FramelessWindowHint);
    QScreen* screen = QGuiApplication::primaryScreen();
    const int k = (screen ? screen->geometry().width() : 1920) / 1080;
    // Below 1080 px the factor would be 0: keep the designed size there so
    // that the text and the button still show.
    resize(288 * qMax(k, 1), 183 * qMax(k, 1));
    ui->pushButton_cancel->hide();
    setAttribute(Qt::WA_ShowModal);
}

QWidgetMainControl::~QWidgetMainControl()
{
    delete ui;
}

void QWidgetMainControl::showNotice(QString text)
{
    ui->label_context->setText(text);
    show();
}

void QWidgetMainControl::hideNotice()
{
    ui->label_context->clear();
    hide();
}

QString QWidgetMainControl::noticeText() const
{
    return ui->label_context->text();
}

void QWidgetMainControl::on_pushButton_ok_clicked()
{
    hideNotice();
}
