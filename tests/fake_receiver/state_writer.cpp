#include "fake_receiver/state_writer.h"

#include <QElapsedTimer>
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
            if (floodMs > 0)
                startFlood(s);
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

void StateWriter::startFlood(QTcpSocket* s)
{
    // Text a state channel could carry, with NULs, line ends and near misses
    // of the stop word, in large pieces.
    QByteArray piece;
    while (piece.size() < 256 * 1024)
        piece += QByteArray("STATE:PLAYING\r\nSTOP_MIRRO\0VOLUME=33;", 36);
    auto* clock = new QElapsedTimer;
    clock->start();
    QPointer<QTcpSocket> guard(s);
    auto* pump = new QTimer(this);
    connect(pump, &QTimer::timeout, this, [this, guard, piece, clock, pump] {
        if (!guard || clock->elapsed() >= floodMs) {
            pump->stop();
            pump->deleteLater();
            delete clock;
            if (guard) {
                guard->write(floodTail);
                guard->flush();
                emit written(floodTail);
            }
            emit floodEnded(flooded);
            return;
        }
        // Keep a few megabytes queued, no more: the sender sets the pace.
        while (guard->bytesToWrite() < 4 * 1024 * 1024) {
            guard->write(piece);
            flooded += piece.size();
        }
        guard->flush();
    });
    pump->start(1);
}
