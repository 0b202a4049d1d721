/*
 * Runs short exchanges with a receiver over a blocking TCP socket. Each exchange makes its own
 * CommandChannel, connects, sends a prepared request and, for the password query alone, reads a
 * reply; the destructor closes the connection on every return path. connectTo() has to come first,
 * since without a socket send() fails and readReply() gives an empty text. The exchanges keep no
 * state between calls.
 */
#include "link/commandchannel.h"

#include "app/QsLog.h"
#include "app/settings.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QHostInfo>
#include <QTcpSocket>

namespace {
const char* const kCrLf = "\r\n";
// Replies are a few words; a peer that keeps sending is cut off here.
constexpr int kMaxReplyBytes = 1024 * 1024;

QString textUpToNul(const QByteArray& bytes)
{
    const int nul = bytes.indexOf('\0');
    return QString::fromUtf8(nul < 0 ? bytes : bytes.left(nul));
}
}  // namespace

CommandChannel::CommandChannel(quint16 p) : port(p) {}

CommandChannel::~CommandChannel()
{
    close();
}

bool CommandChannel::connectTo(const QString& address, int timeoutMs)
{
    // Frees the socket of an earlier connection, so the channel can be reused and the assignment
    // below does not leak one.
    close();
    const QHostAddress host(address);
    if (host.isNull()) {
        QLOG_DEBUG() << "not an address:" << address;
        return false;
    }
    socket = new QTcpSocket;
    socket->connectToHost(host, port, QIODevice::ReadWrite);
    // A failed attempt leaves the socket object in place, so a set pointer does not mean a
    // connection. That is why isConnected() checks the state too; close() frees the object.
    return socket->waitForConnected(timeoutMs);
}

bool CommandChannel::isConnected() const
{
    return socket && socket->state() == QAbstractSocket::ConnectedState;
}

bool CommandChannel::send(const QByteArray& request, int timeoutMs)
{
    if (!isConnected())
        return false;
    if (socket->write(request) != request.size())
        return false;
    // write() may only fill Qt's buffer, so the loop waits until that is empty. All rounds share
    // one time limit: with 4000 ms allowed and 1500 gone, the next wait gets at most 2500.
    QElapsedTimer timer;
    timer.start();
    while (socket->bytesToWrite() > 0) {
        const int left = timeoutMs - int(timer.elapsed());
        if (left <= 0 || !socket->waitForBytesWritten(left))
            return false;
    }
    // The peer may have closed while the bytes were leaving, so an empty buffer counts as sent
    // only if the connection still stands.
    return socket->state() == QAbstractSocket::ConnectedState;
}

QString CommandChannel::readReply(const std::function<bool(const QString&)>& complete, int timeoutMs,
                                  bool* gotData, int quietMs)
{
    QByteArray bytes;
    if (gotData)
        *gotData = false;
    if (!socket)
        return QString();
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        if (socket->bytesAvailable() > 0) {
            // The size check below leaves the loop once the limit is passed, so the count asked
            // for here is at least 1. The extra byte is what reveals a reply that is too long.
            bytes += socket->read(kMaxReplyBytes + 1 - bytes.size());
            if (gotData)
                *gotData = true;
            // The test gets the whole text so far, not just the new piece, so a word split between
            // packets is still found: "pass" followed by "word" matches on the second round.
            if (complete && complete(textUpToNul(bytes)))
                break;
            if (bytes.size() > kMaxReplyBytes) {
                QLOG_DEBUG() << "reply too long; judged on its first" << kMaxReplyBytes << "bytes";
                break;
            }
        }
        // Checked only after the waiting bytes were read, so data that came just ahead of a close
        // is kept.
        if (socket->state() != QAbstractSocket::ConnectedState)
            break;  // peer closed: what arrived is all there is
        int left = timeoutMs - int(timer.elapsed());
        if (left <= 0)
            break;
        // The shorter limit wins: with quietMs at 200 and 50 ms left overall, the wait is 50 ms.
        // Before the first byte, quietMs plays no part and the peer has the full timeout to start
        // answering.
        if (quietMs > 0 && !bytes.isEmpty()) {
            // Some of the reply is here: a pause ends it.
            if (!socket->waitForReadyRead(qMin(left, quietMs)) && socket->bytesAvailable() <= 0)
                break;
            continue;
        }
        // The result can be ignored, because the next round tells new data, a close and a timeout
        // apart by itself.
        socket->waitForReadyRead(left);
    }
    return textUpToNul(bytes);
}

void CommandChannel::close()
{
    if (!socket)
        return;
    if (socket->state() != QAbstractSocket::UnconnectedState) {
        socket->disconnectFromHost();
        // The disconnect can finish at once when nothing is left to write. Waiting is only valid
        // on a socket that is not yet unconnected, hence the second look at the state.
        if (socket->state() != QAbstractSocket::UnconnectedState)
            socket->waitForDisconnected(1000);
    }
    socket->close();
    delete socket;
    socket = nullptr;
}

QByteArray CommandChannel::request(const QString& word, const QStringList& args)
{
    // passwordQuery(), for example, becomes "GETPASSWORDCONFIG\r\n1\r\n\r\n"; the last CR LF is
    // the empty line that ends the request.
    QByteArray out = word.toUtf8() + kCrLf;
    for (const QString& a : args)
        out += a.toUtf8() + kCrLf;
    out += kCrLf;
    return out;
}

QByteArray CommandChannel::versionReport()
{
    return request(QStringLiteral("reportVer"), {QString::number(kProtocolVersion)});
}

QByteArray CommandChannel::passwordQuery()
{
    return request(QStringLiteral("GETPASSWORDCONFIG"), {QStringLiteral("1")});
}

QByteArray CommandChannel::greeting(const QString& name)
{
    return request(QStringLiteral("sayHello"), {name, QString::number(kGreetingArgument)});
}

QByteArray CommandChannel::greetingWithVersion(const QString& name)
{
    return versionReport() + greeting(name);
}

QByteArray CommandChannel::farewell(const QString& name)
{
    return request(QStringLiteral("sayByebye"), {name, QString::number(kGreetingArgument)});
}

QByteArray CommandChannel::serverScreenRequest()
{
    return request(QStringLiteral("GETFPASSWORDCONFIG"), {QStringLiteral("trelvo")});
}

QByteArray CommandChannel::pinCheck(const QString& pin)
{
    return versionReport() + request(QStringLiteral("CHECKPASSWORD"), {pin});
}

QByteArray CommandChannel::featureQuery(const QString& pin)
{
    return versionReport() + request(QStringLiteral("getFeatures"), {pin});
}

bool CommandChannel::isUsableName(const QString& name)
{
    if (name.isEmpty())
        return false;
    for (const QChar c : name) {
        // Other_Control covers CR, LF, tab and NUL. The two Unicode separators belong to other
        // categories, so they are tested by name.
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            return false;
    }
    return true;
}

QString CommandChannel::greetingName()
{
    const QString stored = machineDisplayName();
    if (isUsableName(stored))
        return stored;
    // An empty stored name also falls back to the host name, but without a warning.
    if (!stored.isEmpty()) {
        QLOG_WARN() << "device name has control characters; using the host name";
    }
    const QString host = QHostInfo::localHostName();
    return isUsableName(host) ? host : QString();
}

int CommandExchanges::dowork_CheckIP(const QString& receiverIp, quint16 port)
{
    debugTraceText(QStringLiteral("checkIP"));
    CommandChannel channel(port);
    if (!channel.connectTo(receiverIp))
        return ST_CONNECT_FAILED;
    if (!channel.send(CommandChannel::passwordQuery()))
        return ST_CONNECT_FAILED;

    // "password" outranks "none", so a reply is judged as soon as it holds
    // either word; both arriving together still ask for the PIN.
    bool got = false;
    const QString reply = channel.readReply(
        [](const QString& t) { return t.contains(QLatin1String("password")) || t.contains(QLatin1String("none")); },
        CommandChannel::kTimeoutMs, &got);
    QLOG_DEBUG() << "ret: " << (got ? "true" : "false");
    // Silence and an answer with neither word end in the same status; only the log tells them
    // apart.
    if (!got)
        return ST_CONNECT_FAILED;
    QLOG_DEBUG() << reply;

    if (reply.contains(QLatin1String("password"))) {
        QLOG_DEBUG() << "ret_content.contains(password)";
        return ST_PASSWORD_REQUIRED;
    }
    if (reply.contains(QLatin1String("none"))) {
        // The greeting uses the connection that carried the query, and success is reported only
        // after it has been sent.
        const QString name = CommandChannel::greetingName();
        if (name.isEmpty() || !channel.send(CommandChannel::greeting(name)))
            return ST_CONNECT_FAILED;
        QLOG_DEBUG() << "ret_content.contains(none)";
        return ST_CONNECTED;
    }
    return ST_CONNECT_FAILED;
}

int CommandExchanges::doWork_Connect_sayHello(const QString& receiverIp, quint16 port)
{
    CommandChannel channel(port);
    if (!channel.connectTo(receiverIp))
        return ST_CONNECT_FAILED;
    const QString name = CommandChannel::greetingName();
    if (name.isEmpty() || !channel.send(CommandChannel::greetingWithVersion(name)))
        return ST_CONNECT_FAILED;
    // No reply is read here, so this status means the greeting was sent, not that the receiver
    // accepted it.
    return ST_CONNECTED;
}

bool CommandExchanges::dowork_sayByeBye(const QString& receiverIp, quint16 port)
{
    debugTraceText(QStringLiteral("SayByebye"));
    CommandChannel channel(port);
    if (!channel.connectTo(receiverIp))
        return false;
    const QString name = CommandChannel::greetingName();
    return !name.isEmpty() && channel.send(CommandChannel::farewell(name));
}

bool CommandExchanges::doWork_showServerUI(const QString& receiverIp, quint16 port)
{
    CommandChannel channel(port);
    // The order matters: send() needs the connection that connectTo() sets up, and && skips it
    // when that fails.
    return channel.connectTo(receiverIp) && channel.send(CommandChannel::serverScreenRequest());
}
