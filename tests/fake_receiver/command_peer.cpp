#include "fake_receiver/command_peer.h"

#include "fake_receiver/listening.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace {
// A peer that never ends a request must not grow the buffer without bound.
constexpr int kMaxPending = 64 * 1024;
}

CommandPeer::CommandPeer(QObject* parent) : QObject(parent) {}

CommandPeer::~CommandPeer() = default;

bool CommandPeer::listen(const QHostAddress& address, quint16 port)
{
    listenFailure = startServer(&server, this, &CommandPeer::onConnection, address, port);
    return listenFailure.isEmpty();
}

QList<CommandPeer::Request> CommandPeer::parseRequests(const QByteArray& bytes, QByteArray* rest)
{
    QList<Request> out;
    int from = 0;
    for (;;) {
        const int end = bytes.indexOf("\r\n\r\n", from);
        if (end < 0)
            break;
        const QString block = QString::fromUtf8(bytes.mid(from, end - from));
        QStringList lines = block.split(QStringLiteral("\r\n"));
        Request r;
        r.word = lines.takeFirst();
        r.args = lines;
        out.append(r);
        from = end + 4;
    }
    if (rest)
        *rest = bytes.mid(from);
    return out;
}

void CommandPeer::onConnection()
{
    while (QTcpSocket* s = server->nextPendingConnection()) {
        const int index = perConnection.size();
        perConnection.append(QByteArray());
        pending.append(QByteArray());
        emit connectionOpened(index, s->peerAddress());
        if (answer == PasswordAnswer::CloseAtConnect) {
            s->close();
            s->deleteLater();
            emit connectionClosed(index, QByteArray());
            continue;
        }
        connect(s, &QTcpSocket::readyRead, this, [this, s, index] { onData(s, index); });
        connect(s, &QTcpSocket::disconnected, this, [this, s, index] {
            onData(s, index);
            emit connectionClosed(index, perConnection.at(index));
            s->deleteLater();
        });
    }
}

void CommandPeer::onData(QTcpSocket* s, int index)
{
    const QByteArray data = s->readAll();
    if (data.isEmpty())
        return;
    perConnection[index] += data;
    pending[index] += data;
    // Event texts and requests, in the order they came.
    for (;;) {
        ReceivedEvent event;
        const EventGrammar::Result got = EventGrammar::take(&pending[index], &event);
        if (got == EventGrammar::Result::NeedMore)
            break;
        if (got == EventGrammar::Result::Taken) {
            receivedEvents.append(event);
            emit eventReceived(index, event.summary());
            continue;
        }
        const int end = pending[index].indexOf("\r\n\r\n");
        if (end < 0)
            break;
        const QList<Request> reqs = parseRequests(pending[index].left(end + 4), nullptr);
        pending[index].remove(0, end + 4);
        for (const Request& r : reqs) {
            received.append(r);
            emit requestReceived(index, r.word, r.args);
            answerRequest(s, r);
        }
    }
    if (pending[index].size() > kMaxPending)
        pending[index].clear();
}

void CommandPeer::answerRequest(QTcpSocket* s, const Request& r)
{
    QByteArray reply;
    if (r.word == QLatin1String("GETPASSWORDCONFIG")) {
        if (answer != PasswordAnswer::Reply)
            return;
        reply = passwordReply;
    } else if (r.word == QLatin1String("CHECKPASSWORD")) {
        reply = (!r.args.isEmpty() && r.args.first() == pin) ? "success" : "failed";
    } else if (r.word == QLatin1String("getFeatures")) {
        reply = QStringLiteral("model=TQ-100 sn=%1").arg(features).toUtf8();
    } else {
        return;  // greetings, farewells and events get no answer
    }
    if (splitAt > 0 && splitAt < reply.size()) {
        s->write(reply.left(splitAt));
        s->flush();
        QPointer<QTcpSocket> guard(s);
        const QByteArray tail = reply.mid(splitAt);
        QTimer::singleShot(splitDelayMs, this, [guard, tail] {
            if (guard)
                guard->write(tail);
        });
    } else {
        s->write(reply);
    }
}
