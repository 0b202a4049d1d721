#pragma once
// Asking a receiver to open a file of the PC: the announcement of the file
// server's port and the open request, both on the text-command port.
#include <QByteArray>
#include <QString>

class QTcpSocket;

// Media type for a file suffix given without its dot, in lower case; empty
// when the suffix is not known.
QString mimeTypeForSuffix(const QString& suffix);
// The file filter of the open dialog.
QString openFileFilter();

namespace FileOpenCommand {
// "auth\r\n test <port> trelvo \r\n\r\n"
QByteArray announcement(int webPort);
// "Openfile\r\nOpen /<encoded path> <type> \r\n"
QByteArray openRequest(const QString& localPath, const QString& mimeType);
// Connects `socket` to ip:port (at most 4000 ms) and writes both commands.
// False when no connection could be made.
bool send(QTcpSocket* socket, const QString& ip, quint16 port, int webPort, const QString& localPath,
          const QString& mimeType);
}  // namespace FileOpenCommand
