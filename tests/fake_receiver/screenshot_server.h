#pragma once
// The receiver's screenshot service: HTTP on TCP 8000, GET
// /remote/screencapture answered by the chosen mode. Every other path gets
// 404. One request per connection; the connection closes after the answer.
#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>

class QTcpServer;
class QTcpSocket;

class ScreenshotServer : public QObject {
    Q_OBJECT
public:
    enum class Mode {
        Picture,   // 200 with the picture (Content-Length)
        NotFound,  // 404 with an HTML page of errorBodySize bytes
        Short,     // 200 with the first shortSize bytes of the picture (at most 1024)
        Big,       // 200 with a Content-Length of bigSize and that many bytes, sent as the client reads
        Endless,   // 200 without a length; bytes as fast as the client reads, never ending
        Trickle,   // 200 without a length; 16 bytes every 100 ms, never ending
        Silent,    // reads the request, never answers
    };
    // "picture", "404", "short", "big", "endless", "trickle", "silent".
    static bool parseMode(const QString& text, Mode* out);

    explicit ScreenshotServer(QObject* parent = nullptr);
    ~ScreenshotServer() override;

    bool listen(const QHostAddress& address, quint16 port = 8000);
    // After a failed listen: the address, the port and the reason.
    QString errorString() const { return listenFailure; }

    void setMode(Mode m) { mode = m; }
    void setPicture(const QByteArray& p) { picture = p; }
    void setShortSize(int n) { shortSize = qBound(0, n, 1024); }
    void setBigSize(qint64 n) { bigSize = n; }
    void setErrorBodySize(int n) { errorBodySize = qMax(0, n); }
    // Sends the picture in pieces of this size, delayMs apart (0: at once).
    void setChunking(int bytes, int delayMs) { chunkBytes = bytes, chunkDelayMs = delayMs; }

    int requestCount() const { return requests; }
    // Bytes of body sent on all connections so far.
    qint64 bodyBytesSent() const { return bodySent; }
    int openConnections() const { return open; }

signals:
    void requestReceived(QString method, QString path);
    void connectionEnded(qint64 bodyBytes);

private:
    void onConnection();
    void onRequest(QTcpSocket* s, const QByteArray& head);
    void feed(QTcpSocket* s);

    QTcpServer* server = nullptr;
    QString listenFailure;
    Mode mode = Mode::Picture;
    QByteArray picture;
    int shortSize = 1024;
    qint64 bigSize = qint64(50) * 1024 * 1024;
    int errorBodySize = 2048;
    int chunkBytes = 0;
    int chunkDelayMs = 0;
    int requests = 0;
    qint64 bodySent = 0;
    int open = 0;
};
