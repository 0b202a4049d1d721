#include "fake_receiver/state_writer.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

StateWriter::StateWriter(QObject* parent) : ScriptedServer(parent) {}

StateWriter::~StateWriter() = default;

void StateWriter::accepted(QTcpSocket* s)
{
    if (floodMs <= 0)
        return;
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
