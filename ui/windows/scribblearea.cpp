/*
 * Draws strokes into an image the size of the widget and passes the same mouse events to the
 * sender, if one is set. Press, move and release form one stroke: each step draws from lastPoint
 * and then moves it on. A release starts a timer that empties the image after clearDelayMs.
 * Painting lays the image over an optional backdrop, which is stretched to the widget.
 */
#include "ui/windows/scribblearea.h"

#include "link/desktop_eventhelper.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

ScribbleArea::ScribbleArea(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_StaticContents);
}

// The sender is borrowed, not owned; its owner must pass nullptr before deleting it.
void ScribbleArea::setAnnoSender(AnnoSender* s)
{
    sender = s;
}

void ScribbleArea::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    lastPoint = event->pos();
    scribbling = true;
    if (sender) {
        // Colour and width go ahead of the press so that they are known when the stroke begins.
        // The cast keeps the bits: opaque black, 0xFF000000, is sent as -16777216.
        sender->sendPenStyle(int(penColor.rgba()), penWidth);
        sender->sendPaintPress(this, event);
    }
}

void ScribbleArea::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton) || !scribbling)
        return;
    drawStrokeTo(event->pos());
    if (sender)
        sender->sendPaintMove(this, event);
}

void ScribbleArea::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !scribbling)
        return;
    drawStrokeTo(event->pos());
    scribbling = false;
    if (sender)
        sender->sendPaintRelease(this, event);
    emit upScreenShotWidgetSignal();
    // Made at the first release and reused. Each further release starts the delay afresh.
    if (clearTimer) {
        clearTimer->stop();
    } else {
        clearTimer = new QTimer(this);
        clearTimer->setSingleShot(true);
        clearTimer->setTimerType(Qt::PreciseTimer);
        connect(clearTimer, &QTimer::timeout, this, &ScribbleArea::clearImage);
    }
    clearTimer->start(clearDelayMs);
}

void ScribbleArea::drawStrokeTo(const QPoint& end)
{
    if (image.isNull())
        return;  // no size yet: nothing to paint on
    {
        QPainter painter(&image);
        painter.setPen(QPen(penColor, penWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // A click without movement leaves a round dot.
        if (end == lastPoint)
            painter.drawPoint(end);
        else
            painter.drawLine(lastPoint, end);
    }
    // Half the pen plus a margin, so round ends are repainted too: a width of 5 gives 4 px on
    // every side. normalized covers strokes that run left or up.
    const int r = penWidth / 2 + 2;
    update(QRect(lastPoint, end).normalized().adjusted(-r, -r, +r, +r));
    lastPoint = end;
}

// Repaints at once, so the empty surface is on screen before the signal goes out. Stopping the
// timer keeps a pending clear from following a manual one. A null image is left as it is.
void ScribbleArea::clearImage()
{
    if (image.format() != QImage::Format_ARGB32 && !image.isNull())
        image = image.convertToFormat(QImage::Format_ARGB32);
    image.fill(emptyPixel);
    repaint();
    if (clearTimer)
        clearTimer->stop();
    emit upScreenShotWidgetSignal();
}

void ScribbleArea::setBackdrop(const QPixmap& picture)
{
    backdrop = picture;
    // Dropped even if the size is unchanged, or paintEvent would go on using the old picture. The
    // scaled copy spares a smooth scaling at each repaint.
    scaledBackdrop = QPixmap();
    update();
}

void ScribbleArea::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QRect dirty = event->rect();
    if (!backdrop.isNull()) {
        if (scaledBackdrop.size() != size())
            scaledBackdrop = backdrop.scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        painter.drawPixmap(dirty, scaledBackdrop, dirty);
    }
    painter.drawImage(dirty, image, dirty);
}

void ScribbleArea::resizeEvent(QResizeEvent* event)
{
    // Old pixels stay at the top left: going from 800 to 1000 px wide leaves 200 empty columns on
    // the right, and shrinking cuts. Source mode copies alpha as it is instead of blending.
    if (image.size() != event->size()) {
        QImage grown(event->size(), QImage::Format_ARGB32);
        grown.fill(emptyPixel);
        if (!image.isNull()) {
            QPainter painter(&grown);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.drawImage(QPoint(0, 0), image);
        }
        image = grown;
    }
    update();
    QWidget::resizeEvent(event);
}
