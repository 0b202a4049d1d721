#pragma once
// The receiver's state port (TCP 52030): once the sender connects, writes
// the scripted state texts, each after its delay; "STOP_MIRROR" tells the
// sender that the cast was ended here.
#include "fake_receiver/scripted_server.h"

class StateWriter : public ScriptedServer {
    Q_OBJECT
public:
    explicit StateWriter(QObject* parent = nullptr);
    ~StateWriter() override;

    bool listen(const QHostAddress& address, quint16 port = 52030) { return ScriptedServer::listen(address, port); }
    // A hostile receiver: from the connection on, writes state text as fast
    // as the sender reads it for `durationMs`, then `tail` once.
    void setFlood(int durationMs, const QByteArray& tail)
    {
        floodMs = durationMs;
        floodTail = tail;
    }
    qint64 floodedBytes() const { return flooded; }

signals:
    void floodEnded(qint64 bytes);

protected:
    void accepted(QTcpSocket* s) override;

private:
    int floodMs = 0;
    QByteArray floodTail;
    qint64 flooded = 0;
};
