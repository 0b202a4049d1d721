#pragma once
// Touch, key and annotation events for the receiver, as small text commands
// on its command port 8121. The builders run on the GUI thread and queue
// finished texts; the worker thread writes them out in order over one TCP
// connection.
#include "app/desktop_thread.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QPoint>
#include <QString>

class QMouseEvent;
class QWidget;

class desktop_eventhelper : public desktop_thread {
    Q_OBJECT
public:
    static constexpr quint16 kPort = 8121;
    static constexpr int kConnectTimeoutMs = 3000;
    static constexpr int kWriteTimeoutMs = 100;
    // How long stop() keeps writing what was queued before it.
    static constexpr int kDrainTimeoutMs = 1000;
    // Messages kept while nothing is sent (no connection, or a slow one);
    // beyond this the oldest are dropped.
    static constexpr int kMaxQueued = 1024;
    // Unsent bytes allowed in the socket before messages are dropped.
    static constexpr qint64 kMaxUnwritten = 64 * 1024;
    // Moves closer than this to the last accepted one are dropped.
    static constexpr quint32 kMovePaceMs = 16;
    // The receiver's touch space.
    static constexpr int kSpaceWidth = 1280;
    static constexpr int kSpaceHeight = 720;

    explicit desktop_eventhelper(const QString& ip);
    ~desktop_eventhelper() override;

    void sendTouchPress(QWidget* widget, QMouseEvent* event);
    void sendTouchRelease(QWidget* widget, QMouseEvent* event);
    void sendTouchMove(QWidget* widget, QMouseEvent* event);
    void sendKeyEvent(int code);  // 3 Home, 4 Back

    // The first queued message, or null; the caller owns it.
    QByteArray* popMessage();
    int queuedCount() const;

    // Position in the widget mapped into the receiver's 1280x720 space;
    // false for a widget without area.
    static bool toReceiverSpace(const QWidget* widget, const QPoint& position, QPoint* out);

protected:
    void run() override;

    enum class Clock { Touch, Paint };
    // Queues text for the position of the event; moves are paced by clock.
    void queuePositioned(QWidget* widget, QMouseEvent* event, const char* head, int action, bool brace,
                         const Clock* paced, bool log);
    void queueText(const QByteArray& text, bool log);

private:
    void queueLocked(const QByteArray& text, bool log);
    void dropQueue();

    QString ip;
    mutable QMutex queueMutex;
    QList<QByteArray*> queue;
};

// The sender of the annotation overlay: the same connection and loop, with
// the drawing commands added.
class AnnoSender : public desktop_eventhelper {
public:
    explicit AnnoSender(const QString& ip);

    void sendClear();
    void sendDrawState(bool on);
    void sendPenStyle(int colour, int width);  // colour: ARGB as a signed int
    void sendPaintPress(QWidget* widget, QMouseEvent* event);
    void sendPaintRelease(QWidget* widget, QMouseEvent* event);
    void sendPaintMove(QWidget* widget, QMouseEvent* event);
};
