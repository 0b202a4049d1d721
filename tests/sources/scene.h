/*
 * Runs the helper as a child process and talks to it in lockstep: one command line is written,
 * then one answer line is read. The constructor starts it and takes its first line as the
 * greeting, so check isReady() before sending anything. The free functions supply the other side
 * of a comparison: the pixels the helper paints, and where they lie inside the window's frame.
 */
#pragma once
// Drives the scene helper: windows of another program, made and changed on
// command.
#include <QProcess>
#include <QString>
#include <QtTest>

#include <xcb/xcb.h>

#include "platform/x11windows.h"

class Scene {
public:
    Scene()
    {
        proc.start(qEnvironmentVariable("LUMIVEX_BINARY_DIR") + QStringLiteral("/tests/lumivex-scene-windows"), QStringList());
        proc.waitForStarted(5000);
        ready = readLine(5000) == QLatin1String("ready");
    }
    ~Scene()
    {
        // End of input ends the helper's command loop; the kill is for one that has not stopped
        // after three seconds.
        proc.closeWriteChannel();
        if (!proc.waitForFinished(3000)) {
            proc.kill();
            proc.waitForFinished(3000);
        }
    }
    bool isReady() const { return ready; }

    // One command; the answer line ("ok ..." or "error ...").
    QString send(const QString& command, int timeoutMs = 5000)
    {
        proc.write(command.toUtf8() + '\n');
        proc.waitForBytesWritten(1000);
        return readLine(timeoutMs);
    }
    // Makes a window and returns its id (0 on failure).
    unsigned long make(const QString& name, const QString& kind, const QRect& r, const QString& rgb)
    {
        const QString a = send(QStringLiteral("make %1 %2 %3 %4 %5 %6 %7")
                                   .arg(name, kind)
                                   .arg(r.width())
                                   .arg(r.height())
                                   .arg(r.x())
                                   .arg(r.y())
                                   .arg(rgb));
        const QStringList f = a.split(QLatin1Char(' '));
        // A good answer has three fields, and base 16 accepts the 0x in front of the id. An error
        // line or a timeout gives 0.
        return f.size() == 3 && f[0] == QLatin1String("ok") ? f[2].toULong(nullptr, 16) : 0;
    }
    void kill()
    {
        proc.kill();
        proc.waitForFinished(3000);
    }

private:
    QString readLine(int timeoutMs)
    {
        QElapsedTimer t;
        t.start();
        // A complete line may already be buffered, and then no new data would come to wait for.
        while (!proc.canReadLine() && t.elapsed() < timeoutMs)
            proc.waitForReadyRead(50);
        return QString::fromUtf8(proc.readLine()).trimmed();
    }
    QProcess proc;
    bool ready = false;
};

// The picture the helper paints into a window of this size and colour.
inline QImage scenePicture(int w, int h, uint32_t rgb)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(QColor::fromRgb(rgb));
    // Rounds as the helper does: with h = 200 the band is rows 66 to 131.
    for (int y = h / 3; y < h / 3 + h / 3; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, 0xff000000u | ((rgb >> 1) & 0x7f7f7f));
    for (int y = h / 8; y < h / 8 + w / 5 && y < h; ++y)
        for (int x = w / 8; x < w / 8 + w / 5 && x < w; ++x)
            img.setPixel(x, y, 0xffffffffu);
    return img;
}

// Where a window's client area lies inside its frame.
inline QPoint clientOffset(unsigned long client)
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_translate_coordinates_reply_t* t =
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, xcb_window_t(client), root, 0, 0), nullptr);
    QPoint p;
    if (t) {
        // The window's own (0, 0) in root coordinates, less the frame's corner; without a reply
        // the offset stays (0, 0).
        p = QPoint(t->dst_x, t->dst_y) - platform::windowFrameRect(client).topLeft();
        free(t);
    }
    xcb_disconnect(c);
    return p;
}
