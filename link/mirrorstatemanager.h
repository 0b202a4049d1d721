#pragma once
// Listen-only connection to the receiver's state port. The receiver says
// "STOP_MIRROR" there when a cast was ended on its side; the owner then
// knows not to reconnect after the stream is lost.
#include "link/state_text.h"

#include <QElapsedTimer>
#include <QThread>
#include <atomic>

class QTcpSocket;

enum : quint16 { PORT_MIRROR_STATE = 52030 };

class MirrorStateManager : public QThread {
    Q_OBJECT
public:
    explicit MirrorStateManager(const QString& host);
    ~MirrorStateManager() override;

    // 1: a lost stream may be answered by reconnecting; 0 once the receiver
    // said "STOP_MIRROR". The owner sets it back to 1 when a cast connects.
    std::atomic<int> isReconnect{1};

signals:
    void SignalStateMessag(QString text);

public slots:
    void getMessage();
    void dealStateMessage(QString cmd);

protected:
    void run() override;

private:
    QTcpSocket* socket = nullptr;
    QString* host = nullptr;
    int port = PORT_MIRROR_STATE;
    // Keeps the tail of earlier texts, so a word split across two reads is seen.
    StateTextScanner scanner;
    // A flood is logged as a summary at most once a second.
    QElapsedTimer lastLog;
    qint64 unloggedBytes = 0;
    int unloggedReads = 0;
};
