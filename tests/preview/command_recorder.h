#pragma once
// A receiver's command port on a loopback address: records every
// connection's bytes and splits them into commands by their grammar (touch
// and key texts end after their last line, annotation texts with an empty
// line).
#include <QHostAddress>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

class CommandRecorder : public QObject {
public:
    explicit CommandRecorder(const QString& address, quint16 port = 8121)
    {
        ok = server.listen(QHostAddress(address), port);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = server.nextPendingConnection()) {
                const int n = conns.size();
                conns << QByteArray();
                closed << false;
                connect(s, &QTcpSocket::readyRead, this, [this, s, n] { conns[n] += s->readAll(); });
                connect(s, &QTcpSocket::disconnected, this, [this, s, n] {
                    conns[n] += s->readAll();
                    closed[n] = true;
                    s->deleteLater();
                });
            }
        });
    }
    ~CommandRecorder() override
    {
        // The sockets go with the server; they must not report into the
        // lists after those are gone.
        for (QTcpSocket* s : server.findChildren<QTcpSocket*>())
            s->disconnect(this);
    }
    bool listening() const { return ok; }
    int connectionCount() const { return conns.size(); }
    bool isClosed(int n) const { return closed.value(n); }
    QByteArray bytes(int n) const { return conns.value(n); }

    // Commands of one connection, one text per command with its lines joined
    // by '|', for example "PAINT_MSG|0 640 360". Bytes that fit no grammar
    // end the list with "?" and the rest.
    QStringList commands(int n) const
    {
        QStringList out;
        const QList<QByteArray> lines = conns.value(n).split('\n');
        int i = 0;
        const auto line = [&](int k) { return QString::fromLatin1(lines.value(k)).remove(QLatin1Char('\r')); };
        while (i < lines.size()) {
            const QString head = line(i);
            if (head.isEmpty() && i == lines.size() - 1)
                break;
            int body = -1;
            bool blank = false;
            if (head == QLatin1String("MIRRORTOUCHEVENT")) body = 2;
            else if (head == QLatin1String("KEYEVENT")) body = 1;
            else if (head == QLatin1String("CLEAR") || head == QLatin1String("DRAW") || head == QLatin1String("PAINT_MSG")) body = 1, blank = true;
            else if (head == QLatin1String("PEN_STYLE")) body = 2, blank = true;
            if (body < 0 || i + body + (blank ? 1 : 0) >= lines.size() || (blank && !line(i + body + 1).isEmpty())) {
                out << QStringLiteral("?") + QString::fromLatin1(conns.value(n)).mid(0, 200);
                break;
            }
            QStringList parts{head};
            for (int k = 1; k <= body; ++k)
                parts << line(i + k);
            out << parts.join(QLatin1Char('|'));
            i += body + 1 + (blank ? 1 : 0);
        }
        return out;
    }

    QStringList all() const
    {
        QStringList out;
        for (int i = 0; i < conns.size(); ++i)
            out += commands(i);
        return out;
    }

private:
    QTcpServer server;
    bool ok = false;
    QList<QByteArray> conns;
    QList<bool> closed;
};
