/*
 * Splits a message into lines and reads each line that mentions a wanted key as a JSON document of
 * its own. Client lists go through clientsOf, which turns array elements into ClientData records
 * and counts them against one limit for the whole message. Request lines are folded into a single
 * RequestLine instead. A bad line costs just itself: the lines after it are still read.
 */
#include "ui/windows/moderatordocs.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QVariant>

namespace moderatordocs {

namespace {
// A short, printable description of a dropped line for the log.
QString describe(const QString& line, const QString& why)
{
    // Control characters become '?', so a dropped line cannot break up the log. A line of 200
    // characters is logged as its first 80 with "..." and the count 200.
    QString head = line.left(80);
    for (QChar& c : head)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = QLatin1Char('?');
    // The last arg call fills %3 and %4 in one pass, so a "%4" inside the logged line stays plain
    // text.
    return QStringLiteral("%1 (%2 chars: \"%3%4\")")
        .arg(why)
        .arg(line.size())
        .arg(head, line.size() > 80 ? QStringLiteral("...") : QString());
}

// Sets object on success and why on failure, and leaves the other one as it was.
bool parseObject(const QString& line, QJsonObject* object, QString* why)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(line.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        *why = QStringLiteral("not JSON: %1").arg(error.errorString());
        return false;
    }
    if (!doc.isObject()) {
        *why = QStringLiteral("not a JSON object");
        return false;
    }
    *object = doc.object();
    return true;
}
}  // namespace

// Reading through QVariant is lenient about types: the number 1 and the text "1" both give 1.
ClientData clientFromVariantMap(const QVariantMap& e)
{
    ClientData c;
    c.name = e.value(QStringLiteral("ClientModel")).toString();
    c.ip = e.value(QStringLiteral("ClientIp")).toString();
    c.osType = e.value(QStringLiteral("device_os")).toInt();
    c.fullScreen = e.value(QStringLiteral("fullScreen")).toInt();
    c.masterControl = e.value(QStringLiteral("mastercontrol")).toBool();
    c.screening = e.value(QStringLiteral("screening")).toBool();
    c.requestCasting = e.value(QStringLiteral("requestCasting")).toBool();
    c.castType = e.value(QStringLiteral("castType")).toInt();
    c.annotationMode = e.value(QStringLiteral("annotationMode")).toInt();
    c.castMode = e.value(QStringLiteral("castMode")).toInt();
    c.controlMode = e.value(QStringLiteral("controlMode")).toInt();
    return c;
}

namespace {
// taken runs on from line to line. With 600 clients in a first line and 500 in a second, the
// second piece holds 400 and the rest are dropped. A missing or non-array "clientList" gives an
// empty piece.
ClientListPiece clientsOf(const QJsonObject& object, int* taken, QStringList* dropped)
{
    ClientListPiece piece;
    const QVariantList list = object.value(QStringLiteral("clientList")).toVariant().toList();
    for (const QVariant& element : list) {
        // Tested before the limit, so elements that are not objects do not use up places.
        if (element.type() != QVariant::Map) {
            if (dropped)
                *dropped << QStringLiteral("client list element that is not an object");
            continue;
        }
        // Leaves the loop at the first client too many, so the log gets one entry for this line
        // rather than one per client.
        if (*taken == kMaxClients) {
            if (dropped)
                *dropped << QStringLiteral("clients over the limit of %1").arg(kMaxClients);
            break;
        }
        piece << clientFromVariantMap(element.toMap());
        ++*taken;
    }
    return piece;
}
}  // namespace

QVector<ClientListPiece> parseClientList(const QString& text, QStringList* dropped)
{
    QVector<ClientListPiece> pieces;
    int taken = 0;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        // A cheap text test that spares other lines the parsing. It also matches the word inside a
        // value; such an object adds an empty piece.
        if (!line.contains(QLatin1String("clientList")))
            continue;
        QJsonObject object;
        QString why;
        if (!parseObject(line, &object, &why)) {
            if (dropped)
                *dropped << describe(line, why);
            continue;
        }
        pieces << clientsOf(object, &taken, dropped);
    }
    return pieces;
}

ClientListPiece clientListFromObject(const QJsonObject& object, QStringList* dropped)
{
    int taken = 0;
    return clientsOf(object, &taken, dropped);
}

// A line may carry both an invitation and a request. When several lines name the same thing the
// last one wins, and lines that do not parse are passed over without a record.
RequestLine parseRequestLines(const QString& text)
{
    RequestLine r;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        QJsonObject object;
        QString why;
        if (line.contains(QLatin1String("castInvitation")) && parseObject(line, &object, &why)) {
            r.hasInviter = true;
            // Going through QVariant turns a number into text, where QJsonValue's own toString
            // would give an empty string.
            r.inviter = object.value(QStringLiteral("castInvitation")).toVariant().toString();
        }
        if (line.contains(QLatin1String("castType")) && parseObject(line, &object, &why)) {
            const QString name = object.value(QStringLiteral("requestCastClient")).toVariant().toString();
            const QString ip = object.value(QStringLiteral("clientIP")).toVariant().toString();
            // An incomplete line is noted but leaves a client found in an earlier line untouched.
            if (!name.isEmpty() && !ip.isEmpty()) {
                r.hasClient = true;
                r.clientName = name;
                r.clientIp = ip;
            } else {
                r.incomplete << QStringLiteral("tempNameClientRequest = %1 tempIpClientRequest = %2").arg(name, ip);
            }
        }
    }
    return r;
}

}  // namespace moderatordocs
