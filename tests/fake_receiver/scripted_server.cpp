/*
 * Plays a fixed list of timed writes to each client that connects, and writes to the connected
 * ones on request. onConnection keeps a socket in clients until it disconnects and starts one
 * timer per script step, so steps added later reach only later clients.
 */
#include "fake_receiver/scripted_server.h"

#include "fake_receiver/listening.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

ScriptedServer::ScriptedServer(QObject* parent) : QObject(parent) {}

ScriptedServer::~ScriptedServer() = default;

bool ScriptedServer::listen(const QHostAddress& address, quint16 port)
{
    error = startServer(&server, this, &ScriptedServer::onConnection, address, port);
    return error.isEmpty();
}

void ScriptedServer::onConnection()
{
    while (QTcpSocket* s = server->nextPendingConnection()) {
        clients.append(s);
        connect(s, &QTcpSocket::disconnected, this, [this, s] {
            clients.removeAll(s);
            s->deleteLater();
        });
        connect(s, &QTcpSocket::readyRead, s, [s] { s->readAll(); });
        emit clientConnected();
        accepted(s);
        QPointer<QTcpSocket> guard(s);
        // Delays count from the connection, not from the step before.
        for (const auto& step : script) {
            const QByteArray bytes = step.second;
            QTimer::singleShot(step.first, this, [this, guard, bytes] {
                if (!guard)
                    return;
                guard->write(bytes);
                guard->flush();
                emit written(bytes);
            });
        }
    }
}

void ScriptedServer::send(const QByteArray& bytes)
{
    for (QTcpSocket* s : clients) {
        s->write(bytes);
        s->flush();
    }
    emit written(bytes);
}

void ScriptedServer::dropClients()
{
    // Works on a copy, because a disconnect can be signalled during the loop and removes the
    // socket from clients.
    const auto all = clients;
    for (QTcpSocket* s : all)
        s->disconnectFromHost();
}
