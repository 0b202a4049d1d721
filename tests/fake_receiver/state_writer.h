#pragma once
// The receiver's state port (TCP 52030): once the sender connects, writes
// the scripted state texts, each after its delay; "STOP_MIRROR" tells the
// sender that the cast was ended here.
#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPair>

class QTcpServer;
class QTcpSocket;

class StateWriter : public QObject {
    Q_OBJECT
public:
    explicit StateWriter(QObject* parent = nullptr);
    ~StateWriter() override;

    bool listen(const QHostAddress& address, quint16 port = 52030);
    // One write of `bytes`, `delayMs` after the connection was accepted.
    void addWrite(int delayMs, const QByteArray& bytes) { script.append({delayMs, bytes}); }
    // Writes to every connected sender now.
    void send(const QByteArray& bytes);
    int clientCount() const { return clients.size(); }
    // A hostile receiver: from the connection on, writes state text as fast
    // as the sender reads it for `durationMs`, then `tail` once.
    void setFlood(int durationMs, const QByteArray& tail)
    {
        floodMs = durationMs;
        floodTail = tail;
    }
    qint64 floodedBytes() const { return flooded; }

signals:
    void clientConnected();
    void written(QByteArray bytes);
    void floodEnded(qint64 bytes);

private:
    QTcpServer* server = nullptr;
    QList<QTcpSocket*> clients;
    QList<QPair<int, QByteArray>> script;
    int floodMs = 0;
    QByteArray floodTail;
    qint64 flooded = 0;

    void startFlood(QTcpSocket* s);
};
