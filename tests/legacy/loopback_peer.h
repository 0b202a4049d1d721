#pragma once
// A small TCP peer on its own loopback address for the older window's
// tests: records what arrives and answers with a scripted reply (possibly
// in pieces), or stays silent.
#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

class LoopbackPeer : public QObject {
public:
    // Reply pieces are written one per 50 ms once the request holds `until`.
    LoopbackPeer(const QString& address, quint16 port)
    {
        ok = server.listen(QHostAddress(address), port);
        if (!ok)
            failure = QStringLiteral("cannot listen on %1:%2: %3").arg(address).arg(port).arg(server.errorString());
    }
    bool listening() const { return ok; }
    QString errorString() const { return failure; }
    void answer(QList<QByteArray> pieces, QByteArray until = "\r\n\r\n", bool closeAfter = false)
    {
        replyPieces = pieces;
        marker = until;
        closeWhenDone = closeAfter;
        QObject::connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = server.nextPendingConnection()) {
                ++connections;
                QObject::connect(s, &QTcpSocket::readyRead, this, [this, s] {
                    received += s->readAll();
                    if (!marker.isEmpty() && received.contains(marker) && !started) {
                        started = true;
                        sendPieces(s, 0);
                    }
                });
            }
        });
    }
    QByteArray received;
    int connections = 0;

private:
    void sendPieces(QTcpSocket* s, int i)
    {
        if (i >= replyPieces.size()) {
            if (closeWhenDone)
                s->disconnectFromHost();
            return;
        }
        s->write(replyPieces[i]);
        s->flush();
        QTimer::singleShot(50, this, [this, s, i] { sendPieces(s, i + 1); });
    }
    QTcpServer server;
    bool ok = false;
    QString failure;
    bool started = false;
    bool closeWhenDone = false;
    QList<QByteArray> replyPieces;
    QByteArray marker;
};
