/*
 * Holds one TCP conversation with a receiver on a socket that only run() and its helper touch: it
 * connects, announces the PC, then alternates between sending the local user's pending answer and
 * reading chunks until it is stopped or its deadline passes. Each chunk goes through examine(),
 * whose verdict becomes a status signal or a permission request. The answer comes in from outside
 * through one atomic, so setting it never touches the socket.
 */
#include "legacy/desktop_auth_thread.h"

#include "app/QsLog.h"
#include "app/hardinfomanager.h"

#include <QElapsedTimer>
#include <QTcpSocket>

quint16 desktop_auth_thread::port = 53000;
int desktop_auth_thread::connectLimitMs = 4000;
int desktop_auth_thread::silenceLimitMs = 20000;
qint64 desktop_auth_thread::answeredLimitMs = 86400000;

namespace {
constexpr int kChunkCap = 64 * 1024;
}

desktop_auth_thread::desktop_auth_thread(const QString& ip) : desktop_thread(nullptr), address(ip)
{
    hostName = HardInfoManager().getHostName();
}

desktop_auth_thread::~desktop_auth_thread()
{
    // Called here because address, hostName and pendingAnswer, which run() uses, are destroyed
    // before the base destructor runs.
    stop();
}

QByteArray desktop_auth_thread::message(const char* verb, const QString& host)
{
    // Line breaks in the name would add lines of their own.
    QString name = host;
    name.remove(QLatin1Char('\r'));
    name.remove(QLatin1Char('\n'));
    // Latin-1 where the name fits it; otherwise UTF-8 rather than "?".
    bool latin1 = true;
    for (const QChar c : name)
        latin1 = latin1 && c.unicode() < 256;
    return QByteArray(verb) + "\r\n" + (latin1 ? name.toLatin1() : name.toUtf8()) + "\r\nhello\r\n";
}

desktop_auth_thread::Verdict desktop_auth_thread::examine(const QByteArray& chunk)
{
    Verdict v;
    const QByteArray lower = chunk.toLower();
    // The first match wins, so a chunk holding both "allowed" and "timeout" counts as allowed.
    if (lower.contains("allowed")) {
        v.status = AUTH_ALLOWED;
    } else if (lower.contains("denyed")) {
        v.status = AUTH_DENIED;
    } else if (lower.contains("timeout")) {
        v.status = AUTH_TIMEOUT;
    } else if (lower.contains("askpermission")) {
        v.askPermission = true;
        // Split from the original chunk, not the lowered copy, to keep the name's case:
        // "askPermission\r\nBob" gives "Bob", and a chunk without a line break gives "people".
        const QStringList lines = QString::fromUtf8(chunk).split(QStringLiteral("\r\n"), Qt::KeepEmptyParts);
        v.name = lines.size() > 1 ? lines.at(1) : QStringLiteral("people");
    } else if (lower.contains("cancel")) {
        v.status = AUTH_CANCELLED;
    }
    return v;
}

void desktop_auth_thread::send(QTcpSocket* socket, const char* verb)
{
    socket->write(message(verb, hostName));
    socket->flush();
}

void desktop_auth_thread::run()
{
    QLOG_DEBUG() << "server ip " << address << "desktop_auth_thread::run";
    emit onStatusChanged(AUTH_CONNECTING);
    QTcpSocket socket;
    socket.connectToHost(address, port, QIODevice::ReadWrite);
    if (!socket.waitForConnected(connectLimitMs)) {
        emit onStatusChanged(AUTH_CONNECT_FAILED);
        QLOG_DEBUG() << "desktop_auth_thread exit";
        return;
    }
    emit onStatusChanged(AUTH_REQUESTING);
    send(&socket, "Connected");
    QElapsedTimer clock;
    clock.start();
    qint64 deadline = silenceLimitMs;
    bool silenceEnded = false;
    while (isWorking()) {
        if (clock.elapsed() >= deadline) {
            QLOG_DEBUG() << "timeout";
            emit onStatusChanged(AUTH_TIMEOUT);
            silenceEnded = true;
            break;
        }
        // Taking and clearing in one step sends an answer once; a second answer set before this
        // turn replaces the first.
        switch (pendingAnswer.exchange(0)) {
        case 1:
            send(&socket, "allowed");
            break;
        case 2:
            send(&socket, "Denyed");
            break;
        default:
            break;
        }
        socket.waitForReadyRead(500);
        if (socket.bytesAvailable() > 0) {
            const QByteArray chunk = socket.read(kChunkCap);
            QLOG_DEBUG() << chunk;
            const Verdict v = examine(chunk);
            if (v.askPermission)
                emit onRequestPermission(v.name);
            else if (v.status)
                emit onStatusChanged(v.status);
            // Counted from now: a chunk at 5,000 ms moves the deadline to 86,425,000 ms.
            deadline = clock.elapsed() + answeredLimitMs + silenceLimitMs;
        } else {
            // Keeps the loop from spinning when the wait above returns at once.
            QThread::msleep(100);
        }
    }
    if (!silenceEnded) {
        QLOG_DEBUG() << "sendDisConnected";
        send(&socket, "disConnected");
        // The socket dies with this function, so give the goodbye up to a second to leave.
        socket.waitForBytesWritten(1000);
    }
    QLOG_DEBUG() << "desktop_auth_thread exit";
}
