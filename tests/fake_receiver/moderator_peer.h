#pragma once
// The receiver's moderator service (TCP 57395), scripted. The sender writes
// indented JSON documents with nothing between them, so what arrives is cut
// into documents by matching braces (outside strings). Heartbeats are
// answered with {"hostHeartBeat":"Success"} unless told otherwise; scripted
// texts go out a given time after each connection, or on command.
#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPair>

class QTcpServer;
class QTcpSocket;

class ModeratorPeer : public QObject {
    Q_OBJECT
public:
    explicit ModeratorPeer(QObject* parent = nullptr);
    ~ModeratorPeer() override;

    bool listen(const QHostAddress& address, quint16 port = 57395);
    quint16 port() const;
    // After a failed listen: the address, the port and the reason.
    QString errorString() const { return listenFailure; }
    void setAnswerHeartbeats(bool on) { answerBeats = on; }
    // One write of `bytes`, `delayMs` after each connection was accepted.
    void addWrite(int delayMs, const QByteArray& bytes) { script.append({delayMs, bytes}); }
    // A hostile service: `delayMs` after each connection, `lines` client
    // lists in one write, then about `moreBytes` more of them spread over
    // `seconds`, the last one always floodLastList().
    void setFlood(int delayMs, int lines, qint64 moreBytes, int seconds)
    {
        flood = {delayMs, lines, moreBytes, seconds};
    }
    // Client list number n of a flood; its one client is named "Flood n".
    static QByteArray floodList(int n);
    static QByteArray floodLastList() { return floodList(-1); }
    // Writes to every connected sender now.
    void send(const QByteArray& bytes);
    // Closes every connection.
    void closeAll();
    // The service goes away: its port closes, then every connection.
    void shutDown();
    int clientCount() const { return clients.size(); }

    // Cuts whole top-level objects off the front of `buffer`. Bytes outside
    // any object (other than blanks and newlines) go to *stray.
    static QList<QByteArray> splitDocuments(QByteArray* buffer, QByteArray* stray);
    // Script and command texts: C escapes (\n \r \t \\ \" \xNN) decoded;
    // "hex:..." gives raw bytes.
    static QByteArray unescape(const QString& text);

signals:
    void clientConnected(int index, QHostAddress peer);
    void documentReceived(int index, QByteArray bytes);
    void strayBytes(int index, QByteArray bytes);
    void written(int index, QByteArray bytes);
    void clientClosed(int index);
    void floodDone(int index, int lines, qint64 bytes);

private:
    void onConnection();
    void onData(QTcpSocket* s, int index);
    void write(QTcpSocket* s, int index, const QByteArray& bytes);

    QTcpServer* server = nullptr;
    QString listenFailure;
    bool answerBeats = true;
    QList<QPair<int, QByteArray>> script;
    QList<QPair<QTcpSocket*, int>> clients;
    QList<QByteArray> buffers;
    struct Flood {
        int delayMs = 0;
        int lines = 0;
        qint64 moreBytes = 0;
        int seconds = 0;
    } flood;
    void startFlood(QTcpSocket* s, int index);
};
