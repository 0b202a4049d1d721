#include "link/desktop_eventhelper.h"

#include "app/QsLog.h"
#include "platform/clock.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QMouseEvent>
#include <QTcpSocket>
#include <QWidget>

namespace {
// One clock per kind of move for the whole program, so that the preview and
// the annotation overlay are paced the same way whichever sender they use.
QMutex clockMutex;
bool touchClockSet = false;
bool paintClockSet = false;
quint32 touchClock = 0;
quint32 paintClock = 0;

// True when a move may go out now.
bool takeMove(bool* set, quint32* clock)
{
    QMutexLocker lock(&clockMutex);
    const quint32 now = platform::tickCount();
    if (!*set) {
        *set = true;
        *clock = now;
        return false;
    }
    if (quint32(now - *clock) < desktop_eventhelper::kMovePaceMs)
        return false;
    *clock = platform::tickCount();
    return true;
}
}  // namespace

desktop_eventhelper::desktop_eventhelper(const QString& ip) : ip(ip)
{
    QLOG_DEBUG() << "desktop_eventhelper::desktop_eventhelper";
}

desktop_eventhelper::~desktop_eventhelper()
{
    dropQueue();
}

void desktop_eventhelper::dropQueue()
{
    QMutexLocker lock(&queueMutex);
    qDeleteAll(queue);
    queue.clear();
}

bool desktop_eventhelper::toReceiverSpace(const QWidget* widget, const QPoint& p, QPoint* out)
{
    if (!widget || widget->width() <= 0 || widget->height() <= 0)
        return false;
    // C++ division truncates toward zero, as the receiver expects for
    // positions left of or above the widget while dragging.
    out->setX(int(qint64(p.x()) * kSpaceWidth / widget->width()));
    out->setY(int(qint64(p.y()) * kSpaceHeight / widget->height()));
    return true;
}

void desktop_eventhelper::queueLocked(const QByteArray& text, bool log)
{
    if (queue.size() >= kMaxQueued)
        delete queue.takeFirst();
    queue.append(new QByteArray(text));
    if (log) {
        QLOG_DEBUG() << text;
    }
}

void desktop_eventhelper::queueText(const QByteArray& text, bool log)
{
    QMutexLocker lock(&queueMutex);
    queueLocked(text, log);
}

void desktop_eventhelper::queuePositioned(QWidget* widget, QMouseEvent* event, const char* head, int action,
                                          bool brace, const Clock* paced, bool log)
{
    QMutexLocker lock(&queueMutex);
    if (paced) {
        const bool touch = *paced == Clock::Touch;
        if (!takeMove(touch ? &touchClockSet : &paintClockSet, touch ? &touchClock : &paintClock))
            return;
    }
    QPoint at;
    if (!event || !toReceiverSpace(widget, event->pos(), &at)) {
        QLOG_DEBUG() << "event without a position in a widget with area dropped";
        return;
    }
    QByteArray text(head);
    text += "\r\n";
    text += QByteArray::number(action);
    if (brace) {
        // MIRRORTOUCHEVENT: the action and the position on lines of their own.
        text += "\r\n{" + QByteArray::number(at.x()) + ',' + QByteArray::number(at.y()) + "}\r\n";
    } else {
        // PAINT_MSG: action and position on one line, then an empty line.
        text += ' ' + QByteArray::number(at.x()) + ' ' + QByteArray::number(at.y()) + "\r\n\r\n";
    }
    queueLocked(text, log);
}

void desktop_eventhelper::sendTouchPress(QWidget* widget, QMouseEvent* event)
{
    queuePositioned(widget, event, "MIRRORTOUCHEVENT", 0, true, nullptr, true);
}

void desktop_eventhelper::sendTouchRelease(QWidget* widget, QMouseEvent* event)
{
    queuePositioned(widget, event, "MIRRORTOUCHEVENT", 1, true, nullptr, true);
}

void desktop_eventhelper::sendTouchMove(QWidget* widget, QMouseEvent* event)
{
    const Clock clock = Clock::Touch;
    queuePositioned(widget, event, "MIRRORTOUCHEVENT", 2, true, &clock, false);
}

void desktop_eventhelper::sendKeyEvent(int code)
{
    queueText("KEYEVENT\r\n" + QByteArray::number(code) + "\r\n", true);
}

QByteArray* desktop_eventhelper::popMessage()
{
    QMutexLocker lock(&queueMutex);
    return queue.isEmpty() ? nullptr : queue.takeFirst();
}

int desktop_eventhelper::queuedCount() const
{
    QMutexLocker lock(&queueMutex);
    return queue.size();
}

void desktop_eventhelper::run()
{
    QElapsedTimer sinceStart;
    sinceStart.start();
    QElapsedTimer sinceStop;  // valid once the stop request has been seen
    auto stopSeen = [&]() {
        if (!sinceStop.isValid() && !isWorking())
            sinceStop.start();
        return sinceStop.isValid();
    };
    auto drainLeft = [&]() { return kDrainTimeoutMs - int(sinceStop.elapsed()); };

    QTcpSocket socket;
    bool connected = false;
    const QHostAddress address(ip);
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        socket.connectToHost(address, kPort, QIODevice::ReadWrite);
        // Connect in short waits: a stop with nothing queued ends at once, a
        // stop with messages queued waits for the connection only as long as
        // it would wait to write them.
        while (sinceStart.elapsed() < kConnectTimeoutMs) {
            if (socket.waitForConnected(20)) {
                connected = true;
                break;
            }
            if (socket.state() == QAbstractSocket::UnconnectedState)
                break;
            if (stopSeen() && (queuedCount() == 0 || drainLeft() <= 0))
                break;
        }
    }
    if (!connected) {
        QLOG_DEBUG() << "eventHelper Connect 8121 failed!";
    } else {
        socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        for (;;) {
            const bool stopping = stopSeen();
            if (stopping && drainLeft() <= 0)
                break;
            QByteArray* message = popMessage();
            if (!message) {
                if (stopping)
                    break;
                QThread::msleep(5);
                socket.readAll();  // the receiver answers nothing; never let it pile up
                continue;
            }
            // A connection that is gone, or a receiver that stopped reading,
            // costs the message, never unbounded memory.
            if (socket.state() == QAbstractSocket::ConnectedState && socket.bytesToWrite() < kMaxUnwritten) {
                socket.write(*message);
                socket.flush();
                const int limit = stopping ? qBound(1, drainLeft(), kWriteTimeoutMs) : kWriteTimeoutMs;
                if (socket.bytesToWrite() > 0)
                    socket.waitForBytesWritten(limit);
            }
            delete message;
        }
        // What is still in Qt's buffer goes out before the close.
        if (socket.state() == QAbstractSocket::ConnectedState && socket.bytesToWrite() > 0)
            socket.waitForBytesWritten(kWriteTimeoutMs);
        socket.readAll();
        socket.disconnectFromHost();
        if (socket.state() != QAbstractSocket::UnconnectedState)
            socket.waitForDisconnected(kWriteTimeoutMs);
    }
    // A failed connection leaves the queue as it is: builders keep queuing
    // (bounded) until the sender is deleted, as the caller expects.
    if (connected)
        dropQueue();
    socket.abort();
    QLOG_DEBUG() << "desktop_event thread exit.";
}

AnnoSender::AnnoSender(const QString& ip) : desktop_eventhelper(ip) {}

void AnnoSender::sendClear()
{
    queueText("CLEAR\r\ntrue\r\n\r\n", true);
}

void AnnoSender::sendDrawState(bool on)
{
    queueText(QByteArray("DRAW\r\n") + (on ? '1' : '0') + "\r\n\r\n", true);
}

void AnnoSender::sendPenStyle(int colour, int width)
{
    queueText("PEN_STYLE\r\n" + QByteArray::number(colour) + "\r\n" + QByteArray::number(width) + "\r\n\r\n", true);
}

void AnnoSender::sendPaintPress(QWidget* widget, QMouseEvent* event)
{
    queuePositioned(widget, event, "PAINT_MSG", 0, false, nullptr, false);
}

void AnnoSender::sendPaintRelease(QWidget* widget, QMouseEvent* event)
{
    queuePositioned(widget, event, "PAINT_MSG", 1, false, nullptr, false);
}

void AnnoSender::sendPaintMove(QWidget* widget, QMouseEvent* event)
{
    const Clock clock = Clock::Paint;
    queuePositioned(widget, event, "PAINT_MSG", 2, false, &clock, false);
}
