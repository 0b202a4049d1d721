/*
 * Samples the cursor on a worker thread, scales it to the peer's coordinate space and sends the
 * result as a UDP datagram once per period. The sample comes from a replaceable function, by
 * default a query of the X server. Start and stop are serialised by the mutex, while the loop
 * itself works without it and sees stop and pause through atomics. That is why the cursor function
 * may change only while no loop runs.
 */
#include "legacy/desktop_mouse.h"

#include "app/settings.h"
#include "platform/x11screen.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QMutexLocker>
#include <QThread>
#include <QUdpSocket>
#include <QtEndian>

#include <xcb/xcb.h>

namespace {
constexpr int kWaitStepMs = 20;
constexpr int kWaitLimitMs = 2000;
}  // namespace

QByteArray CursorDatagram::build(bool visible, qint32 x, qint32 y)
{
    // The zero fill also supplies the last 16 bytes. A visible cursor at 960, 540 gives 29 29 00
    // 00, 01 00 00 00, C0 03 00 00, 1C 02 00 00, then zeros.
    QByteArray d(kSize, '\0');
    auto* p = reinterpret_cast<uchar*>(d.data());
    qToLittleEndian<quint32>(kMagic, p);
    qToLittleEndian<quint32>(visible ? 1 : 0, p + 4);
    qToLittleEndian<qint32>(x, p + 8);
    qToLittleEndian<qint32>(y, p + 12);
    return d;
}

bool desktop_mouse::scale(int pos, int target, int screenSize, qint32* out)
{
    // On false the output is left untouched.
    if (screenSize <= 0)
        return false;
    // The 64-bit product cannot overflow. Position 100 on a 1366 wide screen scaled to 1920 gives
    // 140.56 + 0.5, so 141; -10 on a 1920 wide one gives -9.5, so -9.
    const float v = float(qint64(pos) * target) / float(screenSize) + 0.5f;
    *out = qint32(v);  // truncates toward zero
    return true;
}

CursorSample desktop_mouse::x11Cursor()
{
    // A connection private to the calling (worker) thread.
    thread_local xcb_connection_t* conn = nullptr;
    CursorSample s;
    // The connection is kept between calls. A broken one must still be disconnected to free it,
    // and is replaced here on the next sample.
    if (!conn || xcb_connection_has_error(conn)) {
        if (conn)
            xcb_disconnect(conn);
        conn = xcb_connect(nullptr, nullptr);
    }
    if (xcb_connection_has_error(conn))
        return s;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn)).data;
    if (!screen)
        return s;
    xcb_query_pointer_reply_t* r = xcb_query_pointer_reply(conn, xcb_query_pointer(conn, screen->root), nullptr);
    if (!r)
        return s;
    platform::ScreenLayout layout;
    // The whole X screen stands in when no layout can be read.
    QRect primary(0, 0, screen->width_in_pixels, screen->height_in_pixels);
    if (platform::currentScreenLayout(&layout) && layout.count > 0)
        primary = layout.primaryRect();
    // The pointer counts as showing while it is on this screen.
    s.showing = r->same_screen != 0;
    // Root coordinates span all monitors: with the primary at x = 1920, a pointer at 2000 becomes
    // 80, and one left of the primary becomes negative.
    s.x = r->root_x - primary.x();
    s.y = r->root_y - primary.y();
    s.screenWidth = primary.width();
    s.screenHeight = primary.height();
    free(r);
    return s;
}

desktop_mouse::desktop_mouse(const QString& peerAddress, QObject* parent)
    : QObject(parent), peer(peerAddress), cursor(&desktop_mouse::x11Cursor)
{
}

desktop_mouse::~desktop_mouse()
{
    stopSendMouse();
}

void desktop_mouse::setCursorSource(std::function<CursorSample()> source)
{
    QMutexLocker lock(&mutex);
    // The worker calls this function without the lock, so a change during a running loop is
    // ignored.
    if (!loopRunning)
        cursor = std::move(source);
}

void desktop_mouse::startSendMouse()
{
    QMutexLocker lock(&mutex);
    debugTrace("desktop_mouse startSendMouse begin \n");
    if (worker)
        return;  // already sending
    stopRequest = false;
    worker = QThread::create([this] { doWork(); });
    worker->start(QThread::InheritPriority);
    for (int waited = 0; !loopRunning && !worker->isFinished() && waited < kWaitLimitMs; waited += kWaitStepMs) {
        debugTrace("desktop_mouse wait thread start");
        QThread::msleep(kWaitStepMs);
    }
    debugTrace("desktop_mouse startSendMouse over \n");
}

void desktop_mouse::stopSendMouse()
{
    QMutexLocker lock(&mutex);
    debugTrace("desktop_mouse stopSendMouse begin\n");
    if (worker) {
        stopRequest = true;
        // The loop sees the request within one cycle; wait for the thread
        // itself to end, not for the flag, so a loop that ended on its own
        // is never waited for in vain.
        if (!worker->wait(kWaitLimitMs))
            qWarning("desktop_mouse: the loop did not end in time");
        // Only a finished QThread may be deleted; otherwise the pointer stays and startSendMouse()
        // keeps refusing a second loop.
        if (worker->isFinished()) {
            delete worker;
            worker = nullptr;
        }
        loopRunning = false;
    }
    debugTrace("desktop_mouse stopSendMouse over  \n");
}

void desktop_mouse::pauseSendMouse(bool paused)
{
    pause = paused;
}

void desktop_mouse::doWork()
{
    loopRunning = true;
    QUdpSocket socket;
    const QHostAddress address(peer);
    QElapsedTimer clock;
    clock.start();
    // Negative means nothing sent yet, so the first datagram goes out without a wait.
    qint64 lastSend = -1;
    qint32 x = 0, y = 0;
    bool visible = false;
    while (!stopRequest) {
        if (lastSend >= 0) {
            const qint64 since = clock.elapsed() - lastSend;
            // If 12 ms have passed since the last send, sleep the other 18.
            if (since < kPeriodMs)
                QThread::msleep(ulong(kPeriodMs - since));
        }
        const CursorSample s = cursor ? cursor() : CursorSample();
        qint32 nx = 0, ny = 0;
        // A screen of no size (no display, a mode switch) reads as a hidden
        // cursor at its last place.
        visible = s.showing && scale(s.x, 1920, s.screenWidth, &nx) && scale(s.y, 1080, s.screenHeight, &ny);
        // x and y change only when both coordinates scaled, so a hidden cursor repeats its last
        // visible place, or 0, 0 before there was one.
        if (visible) {
            x = nx;
            y = ny;
        }
        // QHostAddress parses numeric addresses and looks up no names. With a null address or
        // while paused the loop keeps its pace but sends nothing.
        if (!pause && !address.isNull()) {
            socket.writeDatagram(CursorDatagram::build(visible, x, y), address, kPort);
            socket.flush();
        }
        lastSend = clock.elapsed();
    }
    socket.close();
    if (clock.elapsed() < 100)
        QThread::msleep(50);
    stopRequest = false;
}
