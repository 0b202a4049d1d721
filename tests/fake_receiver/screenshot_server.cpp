/*
 * Serves one picture over HTTP, or a deliberately odd reply, to test how a client copes.
 * onConnection collects the request head of each socket and passes it once to onRequest, which
 * answers by the current mode: at once, in timed pieces, or through feed, which bytesWritten calls
 * again as the client reads. The socket's "answered" and "sent" properties hold the state of a
 * connection, while the counters in the class add up over connections. It depends on a running
 * event loop.
 */
#include "fake_receiver/screenshot_server.h"

#include "fake_receiver/listening.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace {
constexpr int kMaxHead = 8192;
constexpr int kFeedBytes = 64 * 1024;
constexpr qint64 kMaxUnsent = 256 * 1024;

// A negative length leaves out Content-Length, so the client can find the body's end only by the
// connection closing.
QByteArray head(int status, const char* reason, qint64 length)
{
    QByteArray h = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
    h += "Content-Type: " + QByteArray(status == 200 ? "image/png" : "text/html") + "\r\n";
    if (length >= 0)
        h += "Content-Length: " + QByteArray::number(length) + "\r\n";
    h += "Connection: close\r\n\r\n";
    return h;
}
}  // namespace

bool ScreenshotServer::parseMode(const QString& text, Mode* out)
{
    static const QList<QPair<QString, Mode>> names{
        {"picture", Mode::Picture}, {"404", Mode::NotFound}, {"short", Mode::Short}, {"big", Mode::Big},
        {"endless", Mode::Endless}, {"trickle", Mode::Trickle}, {"silent", Mode::Silent}};
    for (const auto& n : names) {
        if (n.first == text) {
            *out = n.second;
            return true;
        }
    }
    return false;
}

ScreenshotServer::ScreenshotServer(QObject* parent) : QObject(parent) {}

ScreenshotServer::~ScreenshotServer() = default;

bool ScreenshotServer::listen(const QHostAddress& address, quint16 port)
{
    listenFailure = startServer(&server, this, &ScreenshotServer::onConnection, address, port);
    return listenFailure.isEmpty();
}

void ScreenshotServer::onConnection()
{
    while (QTcpSocket* s = server->nextPendingConnection()) {
        ++open;
        auto* buffer = new QByteArray;
        connect(s, &QTcpSocket::readyRead, this, [this, s, buffer] {
            if (s->property("answered").toBool()) {
                s->readAll();
                return;
            }
            *buffer += s->readAll();
            const int end = buffer->indexOf("\r\n\r\n");
            if (end >= 0) {
                // Set before the answer starts, so that bytes arriving later are read and dropped
                // instead of being taken for a second request.
                s->setProperty("answered", true);
                const QByteArray h = buffer->left(end);
                *buffer = QByteArray();
                onRequest(s, h);
            } else if (buffer->size() > kMaxHead) {
                s->abort();
            }
        });
        // The buffer belongs to this connection and is freed here. The socket goes through
        // deleteLater because it is still emitting this signal.
        connect(s, &QTcpSocket::disconnected, this, [this, s, buffer] {
            --open;
            delete buffer;
            emit connectionEnded(s->property("sent").toLongLong());
            s->deleteLater();
        });
    }
}

void ScreenshotServer::onRequest(QTcpSocket* s, const QByteArray& h)
{
    ++requests;
    const QList<QByteArray> words = h.left(h.indexOf("\r\n")).split(' ');
    const QString method = QString::fromLatin1(words.value(0));
    const QString path = QString::fromLatin1(words.value(1));
    emit requestReceived(method, path);

    // Counts body bytes when they are queued, not when the client has them; the head is not
    // counted.
    auto sendBody = [this, s](const QByteArray& body) {
        s->write(body);
        bodySent += body.size();
        s->setProperty("sent", s->property("sent").toLongLong() + body.size());
    };

    if (method != QLatin1String("GET") || path != QLatin1String("/remote/screencapture") ||
        mode == Mode::NotFound) {
        QByteArray page = "<html><body>404 Not Found</body></html>";
        // Padding applies in NotFound mode alone; a wrong path or method in another mode gets the
        // short page.
        if (mode == Mode::NotFound && page.size() < errorBodySize)
            page += QByteArray(errorBodySize - page.size(), ' ');
        s->write(head(404, "Not Found", page.size()));
        sendBody(page);
        s->disconnectFromHost();
        return;
    }
    switch (mode) {
    case Mode::Silent:
        return;
    case Mode::Short: {
        const QByteArray body = picture.left(shortSize);
        s->write(head(200, "OK", body.size()));
        sendBody(body);
        s->disconnectFromHost();
        return;
    }
    case Mode::Picture:
        s->write(head(200, "OK", picture.size()));
        if (chunkBytes <= 0 || chunkDelayMs <= 0) {
            sendBody(picture);
            s->disconnectFromHost();
            return;
        }
        // The pieces are scheduled up front: 2500 bytes in chunks of 1000 with a delay of 50 go
        // out at 0, 50 and 100 ms, the last with 500 bytes.
        for (int at = 0, n = 0; at < picture.size(); at += chunkBytes, ++n) {
            const QByteArray piece = picture.mid(at, chunkBytes);
            const bool last = at + chunkBytes >= picture.size();
            // The client may be gone before the timer fires; the guard then turns null and the
            // piece is dropped.
            QPointer<QTcpSocket> guard(s);
            QTimer::singleShot(n * chunkDelayMs, this, [guard, piece, last, sendBody] {
                if (!guard)
                    return;
                sendBody(piece);
                if (last)
                    guard->disconnectFromHost();
            });
        }
        return;
    case Mode::Big:
        s->write(head(200, "OK", bigSize));
        break;
    case Mode::Endless:
    case Mode::Trickle:
        s->write(head(200, "OK", -1));
        break;
    case Mode::NotFound:
        return;
    }
    if (mode == Mode::Trickle) {
        // As a child of the socket, the timer ends with it.
        auto* timer = new QTimer(s);
        connect(timer, &QTimer::timeout, s, [s, sendBody] {
            if (s->state() == QAbstractSocket::ConnectedState && s->bytesToWrite() < kMaxUnsent)
                sendBody(QByteArray(16, 'x'));
        });
        timer->start(100);
        return;
    }
    // Big and endless: fed as the client takes it, so memory stays small.
    connect(s, &QTcpSocket::bytesWritten, this, [this, s] { feed(s); });
    feed(s);
}

void ScreenshotServer::feed(QTcpSocket* s)
{
    if (s->state() != QAbstractSocket::ConnectedState || s->bytesToWrite() > kMaxUnsent)
        return;
    qint64 sent = s->property("sent").toLongLong();
    qint64 room = kFeedBytes;
    // A bigSize of 100000 is sent as 65536 and then 34464 bytes; the next call finds no room left
    // and closes.
    if (mode == Mode::Big)
        room = qMin<qint64>(room, bigSize - sent);
    if (room <= 0) {
        // Qt sends what is still queued before it closes the connection.
        s->disconnectFromHost();
        return;
    }
    static const QByteArray filler(kFeedBytes, '\x42');
    s->write(filler.constData(), room);
    bodySent += room;
    s->setProperty("sent", sent + room);
}
