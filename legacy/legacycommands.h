#pragma once
// The older window's own exchanges on a receiver's text-command port: the
// password and feature queries, the greeting and the farewell. They block
// the calling thread for at most their time limits.
#include <QByteArray>
#include <QString>

class QTcpSocket;

namespace LegacyCommands {
extern quint16 port;  // 8121

QByteArray passwordQuery();  // "GETPASSWORDCONFIG\r\ntrelvo\r\n\r\n"
QByteArray featureQuery();   // "getFeatures\r\ntrelvo\r\n\r\n"
// "sayHello"/"sayByebye", the host name, 2. Line breaks in the name are
// dropped so that it cannot add command lines.
QByteArray greeting(const QString& hostName);
QByteArray farewell(const QString& hostName);

// -1 no connection, 1 the receiver wants a password, 0 otherwise.
int queryPasswordConfig(const QString& ip);
// The feature word the receiver reports, read as unsigned; false when no
// connection was made. A reply without the prefix gives 0.
bool queryFeatures(const QString& ip, quint32* word);
bool isIPEnableAllowCastFeature(const QString& ip);
bool isEnableAllowCastFeature(const QString& sn);
// The number text of a feature reply (at most 31 hex digits), and its value.
QString featureDigits(const QByteArray& reply);

// Closes whatever `socket` had open, connects to ip (at most 4000 ms) and
// writes the greeting or farewell. False when no connection was made.
bool sayHello(QTcpSocket* socket, const QString& ip, const QString& hostName);
bool sayByeBye(QTcpSocket* socket, const QString& ip, const QString& hostName);
}  // namespace LegacyCommands
