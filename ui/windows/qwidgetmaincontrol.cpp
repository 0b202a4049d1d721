#include "ui/windows/qwidgetmaincontrol.h"

#include <QApplication>
#include <QScreen>
#include <QLabel>
#include <QVBoxLayout>

QWidgetMainControl::QWidgetMainControl(QWidget* parent) : QWidget(parent)
{
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool);
    const int w = QGuiApplication::primaryScreen()->geometry().width();
    setFixedSize(288 * w / 1080, 183 * w / 1080);
    auto* layout = new QVBoxLayout(this);
    label = new QLabel(this);
    label->setObjectName(QStringLiteral("label_notice"));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    layout->addWidget(label);
}

void QWidgetMainControl::showNotice(QString text)
{
    label->setText(text);
    show();
}

void QWidgetMainControl::hideNotice()
{
    label->clear();
    hide();
}

QString QWidgetMainControl::noticeText() const
{
    return label->text();
}
