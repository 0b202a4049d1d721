#pragma once
// The receiver's text-command port (TCP 8121). Splits what arrives into
// requests (word line, argument lines, empty line; CR LF endings) and event
// texts (by their own grammar, event_log.h), records every byte of every
// connection, and answers by a small script.
#include "fake_receiver/event_log.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QStringList>

class QTcpServer;
class QTcpSocket;

class CommandPeer : public QObject {
    Q_OBJECT
public:
    struct Request {
        QString word;
        QStringList args;
    };

    // How the password query is answered.
    enum class PasswordAnswer {
        Reply,           // send passwordReply (optionally in two writes)
        Silence,         // keep the connection open, say nothing
        CloseAtConnect,  // accept, then close at once
    };

    explicit CommandPeer(QObject* parent = nullptr);
    ~CommandPeer() override;

    bool listen(const QHostAddress& address, quint16 port = 8121);
    // After a failed listen: the address, the port and the reason.
    QString errorString() const { return listenFailure; }

    void setPasswordAnswer(PasswordAnswer a) { answer = a; }
    void setPasswordReply(const QByteArray& r) { passwordReply = r; }
    // Sends the reply in two writes, split after `at` bytes, `delayMs` apart.
    void setReplySplit(int at, int delayMs) { splitAt = at, splitDelayMs = delayMs; }
    void setPin(const QString& p) { pin = p; }
    void setFeatures(const QString& hex) { features = hex; }

    // Every byte received, per connection, in the order connections came.
    QList<QByteArray> connectionBytes() const { return perConnection; }
    QList<Request> requests() const { return received; }
    QList<ReceivedEvent> events() const { return receivedEvents; }
    int connectionCount() const { return perConnection.size(); }

    // Splits a byte stream into requests; `rest` gets an unfinished tail.
    static QList<Request> parseRequests(const QByteArray& bytes, QByteArray* rest);

signals:
    void connectionOpened(int index, QHostAddress peer);
    void requestReceived(int index, QString word, QStringList args);
    void eventReceived(int index, QString summary);
    void connectionClosed(int index, QByteArray bytes);

private:
    void onConnection();
    void onData(QTcpSocket* s, int index);
    void answerRequest(QTcpSocket* s, const Request& r);

    QTcpServer* server = nullptr;
    QString listenFailure;
    PasswordAnswer answer = PasswordAnswer::Reply;
    QByteArray passwordReply = "none";
    int splitAt = -1;
    int splitDelayMs = 0;
    QString pin = QStringLiteral("000000");
    QString features = QStringLiteral("0");
    QList<QByteArray> perConnection;
    QList<QByteArray> pending;
    QList<Request> received;
    QList<ReceivedEvent> receivedEvents;
};
