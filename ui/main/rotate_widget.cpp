/*
 * Draws a picture turned about the widget's centre and advances a file-wide angle on every paint,
 * whatever caused it, so several visible instances turn each other faster.
 */
#include "ui/main/rotate_widget.h"

#include <QPainter>
#include <QTimer>

namespace {
int angle = 0;
}

Rotate_Widget::Rotate_Widget(QWidget* parent) : QWidget(parent, Qt::WindowFlags())
{
    image.load(QStringLiteral(":/res/loading.png"));
    timer = new QTimer(this);
    timer->start(20);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    connect(timer, SIGNAL(timeout()), this, SLOT(update()));
}

int Rotate_Widget::currentAngle()
{
    return angle;
}

void Rotate_Widget::paintEvent(QPaintEvent*)
{
    angle += 15;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.translate(width() / 2, height() / 2);
    painter.rotate(angle);
    painter.drawPixmap(-image.width() / 2, -image.height() / 2, image);
    // Paints use 15 to 360; after the reset currentAngle() reports 0 to 345.
    if (angle >= 360)
        angle = 0;
}
