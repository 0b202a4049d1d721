#pragma once
// A known picture on the X screen: a frameless window over the whole root
// window showing a test pattern, with a pointer image that is easy to find
// (a solid magenta square with its hot spot off the corner).
#include <QCursor>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QWidget>
#include <QtTest>

namespace screenfixture {

constexpr int kCursorSize = 16;
constexpr int kHotX = 5;
constexpr int kHotY = 7;
const QColor kCursorColor(255, 0, 255);

inline QImage pattern(int w, int h, int shift = 0)
{
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, w, h);
    g.setColorAt(0, QColor(20, 60, 200));
    g.setColorAt(1, QColor(240, 200, 40));
    p.fillRect(img.rect(), g);
    const QColor bars[] = {Qt::white, Qt::yellow, Qt::cyan, Qt::green, Qt::darkMagenta, Qt::red, Qt::blue, Qt::black};
    for (int i = 0; i < 8; ++i)
        p.fillRect(QRect(shift + i * w / 8, h / 3, w / 8, h / 3), bars[i]);
    p.fillRect(QRect(0, 0, w, 4), QColor(10, 250, 10)); // a top row to recognise
    p.setPen(Qt::black);
    p.setFont(QFont(QStringLiteral("DejaVu Sans"), 40));
    p.drawText(QRect(0, 0, w, h / 3), Qt::AlignCenter, QStringLiteral("Lumivex 0123456789"));
    return img;
}

inline QCursor markerCursor()
{
    QPixmap pm(kCursorSize, kCursorSize);
    pm.fill(kCursorColor);
    return QCursor(pm, kHotX, kHotY);
}

// The picture as the screen should show it with the marker pointer at pos.
inline QImage withCursor(const QImage& picture, const QPoint& pos, const QPoint& origin = QPoint())
{
    QImage img = picture.copy();
    QPainter p(&img);
    p.fillRect(QRect(pos - origin - QPoint(kHotX, kHotY), QSize(kCursorSize, kCursorSize)), kCursorColor);
    return img;
}

class PatternWindow : public QWidget {
public:
    explicit PatternWindow(const QImage& img)
        : QWidget(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint), picture(img)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setGeometry(0, 0, img.width(), img.height());
        setCursor(markerCursor());
    }
    void setPicture(const QImage& img)
    {
        picture = img;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.drawImage(0, 0, picture);
    }

private:
    QImage picture;
};

// Runs a command and waits for it (bounded).
inline bool run(const QString& program, const QStringList& args, int timeoutMs = 10000)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(1000);
        return false;
    }
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Converts a grabbed BGRX buffer into an image (no copy of ownership).
inline QImage bufferImage(const unsigned char* data, int w, int h)
{
    return QImage(data, w, h, w * 4, QImage::Format_RGB32);
}

} // namespace screenfixture
