#pragma once
// The surface an annotation is drawn on. Strokes are painted into a layer
// of its own and, for the same mouse events, handed to the annotation sender
// so that the receiver paints them too. The local strokes fade: 3 s after a
// pen-up the layer clears itself (locally only).
#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QWidget>

class AnnoSender;
class QTimer;

class ScribbleArea : public QWidget {
    Q_OBJECT
public:
    // Value of an empty pixel: alpha 1 rather than 0, so that a translucent
    // window still receives presses on an empty part of the layer.
    static constexpr QRgb emptyPixel = 0x01000000;
    static constexpr int clearDelayMs = 3000;

    explicit ScribbleArea(QWidget* parent = nullptr);

    void setAnnoSender(AnnoSender* sender);
    AnnoSender* annoSender() const { return sender; }
    void setPenColor(const QColor& color) { penColor = color; }
    void setPenWidth(int width) { penWidth = width; }
    QColor currentPenColor() const { return penColor; }
    int currentPenWidth() const { return penWidth; }
    const QImage& layer() const { return image; }
    bool isScribbling() const { return scribbling; }

    // Where translucent windows are not composed, the layer cannot show the
    // picture below it; it then paints this picture under its strokes
    // (stretched to its size). A null pixmap turns that off.
    void setBackdrop(const QPixmap& picture);
    bool hasBackdrop() const { return !backdrop.isNull(); }

signals:
    void upScreenShotWidgetSignal();

public slots:
    void clearImage();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void drawStrokeTo(const QPoint& end);

    bool scribbling = false;
    int penWidth = 3;
    QColor penColor = Qt::red;
    QImage image;
    QPoint lastPoint;
    AnnoSender* sender = nullptr;
    QTimer* clearTimer = nullptr;
    QPixmap backdrop;
    QPixmap scaledBackdrop;  // the backdrop at the widget's size
};
