/*
 * Fills a frameless, always-on-top dialog whose middle label holds either the version line or a
 * caller's text, and whose two buttons both simply close it.
 */
#include "ui/main/messagebox.h"

#include "ui/main/ui_messagebox.h"

const char* const kLumivexVersion = "3.0.12";

messageBox::messageBox(QWidget* parent) : QDialog(parent, Qt::WindowFlags()), ui(new Ui_messageBox)
{
    ui->setupUi(this);
    ui->label_title->setText(tr("Trelvo"));
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowMaximizeButtonHint | Qt::WindowStaysOnTopHint);
    // Closing deletes the object, so create it with new and do not touch it after exec() returns.
    setAttribute(Qt::WA_DeleteOnClose);
    connect(ui->btn_close, SIGNAL(clicked()), this, SLOT(close()));
    connect(ui->btn_ok, SIGNAL(clicked()), this, SLOT(close()));
}

messageBox::~messageBox()
{
    delete ui;
}

void messageBox::setVersionText()
{
    ui->label_middle->setText(tr("str_version") + QStringLiteral("v") + QLatin1String(kLumivexVersion));
}

void messageBox::setMessage(const QString& text)
{
    ui->label_middle->setText(text);
}
