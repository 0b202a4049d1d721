/*
 * Plays the server end of a JSON conversation over TCP and reports each step through signals.
 * onConnection() gives an accepted socket an index, which selects its entry in `buffers` and goes
 * out with its signals. onData() adds arriving bytes to that entry, lets splitDocuments() cut
 * finished objects off the front and may answer a heartbeat at once. Outgoing bytes come from
 * timers armed at accept time or from send(), both through write(); a flood writes to the socket
 * directly. The script is read on accept, so a write added later reaches only later connections.
 */
#include "fake_receiver/moderator_peer.h"

#include "fake_receiver/listening.h"
#include <memory>

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace {
// A sender that never closes its object must not grow the buffer forever.
constexpr int kMaxBuffer = 4 * 1024 * 1024;
}

ModeratorPeer::ModeratorPeer(QObject* parent) : QObject(parent) {}

ModeratorPeer::~ModeratorPeer() = default;

bool ModeratorPeer::listen(const QHostAddress& address, quint16 port)
{
    listenFailure = startServer(&server, this, &ModeratorPeer::onConnection, address, port);
    return listenFailure.isEmpty();
}

quint16 ModeratorPeer::port() const
{
    return server ? server->serverPort() : 0;
}

// No parser state survives a call: an unfinished object stays in the buffer and is scanned again
// from its opening brace when more bytes arrive. `x{"a":1}{"b"` yields the document `{"a":1}`,
// puts `x` in *stray and leaves `{"b"`. With a null `stray` such bytes are dropped.
QList<QByteArray> ModeratorPeer::splitDocuments(QByteArray* buffer, QByteArray* stray)
{
    QList<QByteArray> docs;
    const QByteArray& b = *buffer;
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    int start = -1;
    int consumed = 0;
    for (int i = 0; i < b.size(); ++i) {
        const char c = b.at(i);
        if (depth == 0) {
            if (c == '{') {
                start = i;
                depth = 1;
            } else if (c != '\n' && c != '\r' && c != ' ' && c != '\t' && stray) {
                *stray += c;
            }
            if (depth == 0)
                consumed = i + 1;
            continue;
        }
        // A brace in a string must not change the depth, as in `{"a":"}"}`. `escaped` covers just
        // the one character after a backslash, so `\"` keeps the string open while `\\"` closes
        // it.
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '{') {
            ++depth;
        } else if (c == '}') {
            if (--depth == 0) {
                docs << b.mid(start, i + 1 - start);
                consumed = i + 1;
            }
        }
    }
    buffer->remove(0, consumed);
    return docs;
}

QByteArray ModeratorPeer::unescape(const QString& text)
{
    if (text.startsWith(QLatin1String("hex:")))
        return QByteArray::fromHex(text.mid(4).toLatin1());
    const QByteArray in = text.toUtf8();
    QByteArray out;
    for (int i = 0; i < in.size(); ++i) {
        const char c = in.at(i);
        // A lone backslash at the very end is kept as it is. Unknown escapes lose their backslash,
        // which is also how `\\` and `\"` are decoded.
        if (c != '\\' || i + 1 >= in.size()) {
            out += c;
            continue;
        }
        const char n = in.at(++i);
        switch (n) {
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'x':
            if (i + 2 < in.size()) {
                out += char(in.mid(i + 1, 2).toInt(nullptr, 16));
                i += 2;
            }
            break;
        default: out += n; break;
        }
    }
    return out;
}

void ModeratorPeer::onConnection()
{
    while (QTcpSocket* s = server->nextPendingConnection()) {
        // `buffers` never shrinks, so an index is not reused: after connection 0 has closed, the
        // next one is still 1. `clients` does shrink, so its positions are not indexes.
        const int index = buffers.size();
        buffers.append(QByteArray());
        clients.append({s, index});
        emit clientConnected(index, s->peerAddress());
        connect(s, &QTcpSocket::readyRead, this, [this, s, index] { onData(s, index); });
        connect(s, &QTcpSocket::disconnected, this, [this, s, index] {
            for (int i = 0; i < clients.size(); ++i) {
                if (clients.at(i).first == s)
                    clients.removeAt(i--);
            }
            emit clientClosed(index);
            s->deleteLater();
        });
        // The timers below belong to the peer, not to the socket, and can fire after the socket
        // was deleted; the guard is null by then.
        QPointer<QTcpSocket> guard(s);
        if (flood.lines > 0 || flood.moreBytes > 0) {
            QTimer::singleShot(flood.delayMs, this, [this, guard, index] {
                if (guard && guard->state() == QAbstractSocket::ConnectedState)
                    startFlood(guard, index);
            });
        }
        for (const auto& w : script) {
            const QByteArray bytes = w.second;
            QTimer::singleShot(w.first, this, [this, guard, index, bytes] {
                if (guard && guard->state() == QAbstractSocket::ConnectedState)
                    write(guard, index, bytes);
            });
        }
    }
}

void ModeratorPeer::onData(QTcpSocket* s, int index)
{
    QByteArray& buffer = buffers[index];
    buffer += s->readAll();
    QByteArray stray;
    const QList<QByteArray> docs = splitDocuments(&buffer, &stray);
    if (!stray.isEmpty())
        emit strayBytes(index, stray);
    // Checked after the split, so only an unfinished object counts towards the limit. Its first 64
    // bytes are reported before it is dropped.
    if (buffer.size() > kMaxBuffer) {
        emit strayBytes(index, buffer.left(64));
        buffer.clear();
    }
    for (const QByteArray& d : docs) {
        emit documentReceived(index, d);
        if (!answerBeats)
            continue;
        // Matched braces do not make valid JSON; a text that fails to parse gives an empty object
        // and gets no answer.
        const QJsonObject o = QJsonDocument::fromJson(d).object();
        if (o.contains(QLatin1String("hostHeartBeat")))
            write(s, index, QByteArrayLiteral("{\"hostHeartBeat\":\"Success\"}\n"));
    }
}

QByteArray ModeratorPeer::floodList(int n)
{
    const QByteArray name = n < 0 ? QByteArray("Newest") : "Flood " + QByteArray::number(n);
    return "{\"clientList\":[{\"ClientIp\":\"198.18.9.9\",\"ClientModel\":\"" + name +
           "\",\"device_os\":1}]}\n";
}

// Written without the usual report per write: there are thousands.
void ModeratorPeer::startFlood(QTcpSocket* s, int index)
{
    QByteArray burst;
    int n = 0;
    while (n < flood.lines)
        burst += floodList(n++);
    s->write(burst);
    // Ten ticks a second, at least one: 2 seconds and 1000000 bytes make 20 ticks of 50000 bytes.
    // With 0 seconds a single tick carries everything.
    const int ticks = qMax(1, flood.seconds * 10);
    const qint64 perTick = flood.moreBytes / ticks;
    // As a child of the socket the timer ends with it. The counters are shared pointers because
    // the lambda outlives this call.
    auto* timer = new QTimer(s);
    auto tick = std::make_shared<int>(0);
    auto count = std::make_shared<int>(n);
    auto bytes = std::make_shared<qint64>(burst.size());
    connect(timer, &QTimer::timeout, s, [this, s, timer, tick, count, bytes, ticks, perTick, index] {
        QByteArray more;
        // Only whole lists are sent, so a tick may exceed its share by part of one list.
        while (more.size() < perTick)
            more += floodList((*count)++);
        if (++*tick >= ticks) {
            more += floodLastList();
            ++*count;
            timer->stop();
        }
        s->write(more);
        *bytes += more.size();
        if (!timer->isActive())
            emit floodDone(index, *count, *bytes);
    });
    timer->start(100);
}

void ModeratorPeer::write(QTcpSocket* s, int index, const QByteArray& bytes)
{
    s->write(bytes);
    s->flush();
    emit written(index, bytes);
}

void ModeratorPeer::send(const QByteArray& bytes)
{
    for (const auto& c : clients)
        write(c.first, c.second, bytes);
}

void ModeratorPeer::closeAll()
{
    // Disconnecting can run the disconnected handler at once, which removes entries from
    // `clients`; the loop therefore walks a copy.
    const auto all = clients;
    for (const auto& c : all)
        c.first->disconnectFromHost();
}

void ModeratorPeer::shutDown()
{
    // The port closes first so that no new sender gets in while the present ones are being
    // disconnected.
    if (server)
        server->close();
    closeAll();
}
