#include "fake_receiver/state_writer.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

StateWriter::StateWriter(QObject* parent) : QObject(parent) {}

StateWriter::~StateWriter() = default;

bool StateWriter::listen(const QHostAddress& address, quint16 port)
{
    server = new QTcpServer(this);
    connect(server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* s = server->nextPendingConnection()) {
            clients.append(s);
            connect(s, &QTcpSocket::disconnected, this, [this, s] {
                clients.removeAll(s);
                s->deleteLater();
            });
            // The sender only listens; whatever it might send is dropped.
            connect(s, &QTcpSocket::readyRead, s, [s] { s->readAll(); });
            emit clientConnected();
            QPointer<QTcpSocket> guard(s);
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
    });
    return server->listen(address, port);
}

void StateWriter::send(const QByteArray& bytes)
{
    for (QTcpSocket* s : clients) {
        s->write(bytes);
        s->flush();
    }
    emit written(bytes);
}
