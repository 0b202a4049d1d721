/*
 * Exchanges short text commands with a receiver over TCP, with lines ended by CR LF and a blank
 * line closing the command. The two queries open a socket of their own, read one reply and close
 * it, while the greeting and the farewell use the caller's socket and leave it open. A feature
 * reply is cut down to its hex digits, turned into a word and tested for the cast bit.
 */
#include "legacy/legacycommands.h"

#include "app/QsLog.h"
#include "link/desktop_device.h"

#include <QTcpSocket>

namespace LegacyCommands {
quint16 port = 8121;

namespace {
// One wait and one read, cut at the first zero byte. A timeout with nothing received gives an
// empty array.
QByteArray replyText(QTcpSocket& s, int waitMs)
{
    s.waitForReadyRead(waitMs);
    QByteArray r = s.readAll();
    const int zero = r.indexOf('\0');
    return zero < 0 ? r : r.left(zero);
}

// A host name "pc\r\n1" is sent as "pc1", so the command keeps its three lines.
QByteArray named(const char* verb, const QString& hostName)
{
    QString name = hostName;
    name.remove(QLatin1Char('\r'));
    name.remove(QLatin1Char('\n'));
    return QStringLiteral("%1\r\n%2\r\n%3\r\n\r\n").arg(QLatin1String(verb), name).arg(2).toUtf8();
}

bool sendOn(QTcpSocket* socket, const QString& ip, const QByteArray& text)
{
    // connectToHost needs an unconnected socket; abort() gets there at once and drops data not yet
    // sent.
    if (socket->state() != QAbstractSocket::UnconnectedState)
        socket->abort();
    socket->connectToHost(ip, port, QIODevice::ReadWrite);
    if (!socket->waitForConnected(4000))
        return false;
    socket->write(text);
    socket->flush();
    socket->waitForBytesWritten(4000);
    return true;
}
}  // namespace

QByteArray passwordQuery()
{
    return "GETPASSWORDCONFIG\r\ntrelvo\r\n\r\n";
}

QByteArray featureQuery()
{
    return "getFeatures\r\ntrelvo\r\n\r\n";
}

QByteArray greeting(const QString& hostName)
{
    return named("sayHello", hostName);
}

QByteArray farewell(const QString& hostName)
{
    return named("sayByebye", hostName);
}

// May hold the caller for about five seconds: 3000 ms to connect and 2000 ms for the reply.
int queryPasswordConfig(const QString& ip)
{
    QTcpSocket s;
    s.connectToHost(ip, port, QIODevice::ReadWrite);
    if (!s.waitForConnected(3000))
        return -1;
    s.write(passwordQuery());
    s.flush();
    const QString text = QString::fromLatin1(replyText(s, 2000));
    s.close();
    return text.contains(QLatin1String("password")) ? 1 : 0;
}

QString featureDigits(const QByteArray& reply)
{
    static const QByteArray prefix = "server_features:sn=0x";
    if (!reply.startsWith(prefix))
        return QString();
    QString digits;
    // Stops at the first character that is not a hex digit: after the prefix, "1F\r\n" gives "1F".
    for (int i = prefix.size(); i < reply.size() && digits.size() < 31; ++i) {
        const char c = reply.at(i);
        // isxdigit is undefined for negative values, which a plain char above 0x7F can be.
        if (!isxdigit(static_cast<unsigned char>(c)))
            break;
        digits += QLatin1Char(c);
    }
    return digits;
}

// On false *word is left as it was; word may be null when only the connection matters.
bool queryFeatures(const QString& ip, quint32* word)
{
    QTcpSocket s;
    s.connectToHost(ip, port, QIODevice::ReadWrite);
    if (!s.waitForConnected(2000))
        return false;
    s.write(featureQuery());
    s.flush();
    const QByteArray reply = replyText(s, 2000);
    QLOG_DEBUG() << "Feature: " << QString::fromLatin1(reply);
    // Read as unsigned, so a word at or above 0x80000000 keeps its bits;
    // a run longer than a word reads as 0.
    const QString digits = featureDigits(reply);
    const quint32 value = featureWord(digits);
    QLOG_DEBUG() << "check allow cast feature: " << digits << " - " << value;
    s.close();
    if (word)
        *word = value;
    return true;
}

bool isIPEnableAllowCastFeature(const QString& ip)
{
    quint32 word = 0;
    return queryFeatures(ip, &word) && (word & FEATURE_ALLOW_CAST);
}

bool isEnableAllowCastFeature(const QString& sn)
{
    return (featureWord(sn) & FEATURE_ALLOW_CAST) != 0;
}

bool sayHello(QTcpSocket* socket, const QString& ip, const QString& hostName)
{
    return sendOn(socket, ip, greeting(hostName));
}

bool sayByeBye(QTcpSocket* socket, const QString& ip, const QString& hostName)
{
    return sendOn(socket, ip, farewell(hostName));
}
}  // namespace LegacyCommands
