#pragma once
// Reading the moderator service's documents that the main window handles
// itself: the client list and the request lines. Pure functions of the
// text, so that they can be tested and fuzzed without a window or socket.
#include "ui/main/clientdata.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

namespace moderatordocs {

// At most this many clients are taken from one update; the rest are
// dropped and logged. A service lists the senders of one receiver.
constexpr int kMaxClients = 1000;

// One line of a client-list message that held a "clientList" array.
using ClientListPiece = QList<ClientData>;

// Every line of text that mentions "clientList" and parses as a JSON
// object gives one piece, in order. Lines dropped on the way (not JSON, not
// an object, an element that is not an object, clients over the limit) are
// described in dropped, one entry each.
QVector<ClientListPiece> parseClientList(const QString& text, QStringList* dropped = nullptr);

// The clients of one client-list document already parsed (its "clientList"
// array), within kMaxClients; dropped as above.
ClientListPiece clientListFromObject(const QJsonObject& object, QStringList* dropped = nullptr);

// One client record from the keys of a list element; a missing or null key
// gives an empty text, 0 or false.
ClientData clientFromVariantMap(const QVariantMap& element);

// What a request or invitation message names.
struct RequestLine {
    bool hasInviter = false;
    QString inviter;          // "castInvitation"
    bool hasClient = false;   // both name and address present
    QString clientName;       // "requestCastClient"
    QString clientIp;         // "clientIP"
    QStringList incomplete;   // request lines without name or address
};
RequestLine parseRequestLines(const QString& text);

}  // namespace moderatordocs
