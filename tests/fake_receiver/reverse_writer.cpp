#include "fake_receiver/reverse_writer.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtEndian>

ReverseWriter::ReverseWriter(QObject* parent) : QObject(parent) {}

ReverseWriter::~ReverseWriter() = default;

bool ReverseWriter::listen(const QHostAddress& address, quint16 port)
{
    server = new QTcpServer(this);
    connect(server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* s = server->nextPendingConnection()) {
            clients.append(s);
            connect(s, &QTcpSocket::disconnected, this, [this, s] {
                clients.removeAll(s);
                s->deleteLater();
            });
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

void ReverseWriter::send(const QByteArray& bytes)
{
    for (QTcpSocket* s : clients) {
        s->write(bytes);
        s->flush();
    }
    emit written(bytes);
}

void ReverseWriter::dropClients()
{
    const auto all = clients;
    for (QTcpSocket* s : all)
        s->disconnectFromHost();
}

namespace {
QByteArray message(quint8 type, quint8 action)
{
    QByteArray m(8, '\0');
    m[0] = char(type);
    m[1] = char(action);
    return m;
}
uchar* at(QByteArray& m, int offset)
{
    return reinterpret_cast<uchar*>(m.data() + offset);
}
}  // namespace

QByteArray ReverseWriter::mouseBigEndian(quint8 action, quint16 x, quint16 y, quint16 wheel)
{
    QByteArray m = message(5, action);
    qToBigEndian<quint16>(x, at(m, 2));
    qToBigEndian<quint16>(y, at(m, 4));
    qToBigEndian<quint16>(wheel, at(m, 6));
    return m;
}

QByteArray ReverseWriter::mouseLittleEndian(quint8 action, quint16 x, quint16 y, quint16 wheel)
{
    QByteArray m = message(6, action);
    qToLittleEndian<quint16>(x, at(m, 2));
    qToLittleEndian<quint16>(y, at(m, 4));
    qToLittleEndian<quint16>(wheel, at(m, 6));
    return m;
}

QByteArray ReverseWriter::key(bool press, quint32 keysym)
{
    QByteArray m = message(4, press ? 1 : 0);
    qToBigEndian<quint32>(keysym, at(m, 4));
    return m;
}

QByteArray ReverseWriter::unicode(quint32 code)
{
    QByteArray m = message(3, 0);
    qToBigEndian<quint32>(code, at(m, 4));
    return m;
}

QByteArray ReverseWriter::touch(quint8 action, quint16 x, quint16 y)
{
    QByteArray m = message(2, action);
    qToBigEndian<quint16>(x, at(m, 2));
    qToBigEndian<quint16>(y, at(m, 4));
    return m;
}

QByteArray ReverseWriter::text(const QString& t)
{
    QByteArray out;
    for (const QChar c : t)
        out += unicode(c.unicode());
    return out;
}
