#pragma once
// What the receiver's one-way channels (state, reverse control) share: a
// port that senders connect to, a script of timed writes each new sender
// gets, writes to every sender on demand. Whatever a sender writes back is
// dropped.
#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

class QTcpServer;
class QTcpSocket;

class ScriptedServer : public QObject {
    Q_OBJECT
public:
    explicit ScriptedServer(QObject* parent = nullptr);
    ~ScriptedServer() override;

    bool listen(const QHostAddress& address, quint16 port);
    // After a failed listen: the address, the port and the reason.
    QString errorString() const { return error; }
    // One write of `bytes`, `delayMs` after each sender connected.
    void addWrite(int delayMs, const QByteArray& bytes) { script.append({delayMs, bytes}); }
    // Writes to every connected sender now.
    void send(const QByteArray& bytes);
    int clientCount() const { return clients.size(); }
    // Closes every sender's connection.
    void dropClients();

signals:
    void clientConnected();
    void written(QByteArray bytes);

protected:
    // A new sender, after clientConnected and before its script starts.
    virtual void accepted(QTcpSocket*) {}

private:
    void onConnection();

    QTcpServer* server = nullptr;
    QString error;
    QList<QTcpSocket*> clients;
    QList<QPair<int, QByteArray>> script;
};
