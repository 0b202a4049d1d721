#pragma once
// How the fake receiver's TCP channels take their port, with one wording for
// a port that cannot be had: a test whose fixture does not start then says
// where and why.
#include <QHostAddress>
#include <QString>
#include <QTcpServer>

inline QString listenError(const QHostAddress& address, quint16 port, const QString& reason)
{
    return QStringLiteral("cannot listen on %1:%2: %3").arg(address.toString()).arg(port).arg(reason);
}

// Makes *server (made on first use, a child of `owner`) listen on
// address:port, every new connection going to owner->*accept. Empty when it
// listens, else why not.
template <class Owner>
QString startServer(QTcpServer** server, Owner* owner, void (Owner::*accept)(), const QHostAddress& address,
                    quint16 port)
{
    if (!*server) {
        *server = new QTcpServer(owner);
        QObject::connect(*server, &QTcpServer::newConnection, owner, accept);
    }
    if ((*server)->listen(address, port))
        return QString();
    return listenError(address, port, (*server)->errorString());
}
