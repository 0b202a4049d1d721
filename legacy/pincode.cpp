/*
 * Looks up a PIN in two steps, an HTTP request for the address and then a TCP probe of it, and
 * separately converts IPv4 addresses to and from short codes. checkPinCode posts the PIN,
 * checkFinish judges the reply and stores receiverIp, and doWork tries to connect on a thread of
 * its own. pincode_status reports 0 for started, 1 for reachable, -1 for a failed request or no
 * service, -2 for no connection and -3 for an unusable answer. Statuses 1 and -2 are emitted on
 * the probe thread, the others on the thread that handles the request.
 */
#include "legacy/pincode.h"

#include "app/settings.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkInterface>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSettings>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

int PinCode::answerLimitMs = 6000;
int PinCode::probeLimitMs = 4000;
quint16 PinCode::probePort = 8121;

QUrl PinCode::endpointFor(const QString& serverText)
{
    const QString server = serverText.trimmed();
    if (server.isEmpty())
        return QUrl();
    const QUrl given(server.contains(QLatin1String("://")) ? server : QStringLiteral("http://") + server,
                     QUrl::StrictMode);
    if (!given.isValid() || given.scheme() != QLatin1String("http") || given.host().isEmpty() ||
        !given.userInfo().isEmpty())
        return QUrl();
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(given.host());
    // port() is -1 when the setting names none; the URL then keeps the HTTP default.
    if (given.port() > 0)
        url.setPort(given.port());
    url.setPath(QStringLiteral("/auth.php"));
    return url;
}

PinCode::PinCode(QObject* parent)
    : QObject(parent), manager(new QNetworkAccessManager), answerTimer(new QTimer)
{
    // finished also fires for aborted requests, so checkFinish is the one place where a request
    // ends and its reply is released.
    connect(manager, &QNetworkAccessManager::finished, this, &PinCode::checkFinish);
    answerTimer->setSingleShot(true);
    // A coarse timer may fire up to 5 % early.
    answerTimer->setTimerType(Qt::PreciseTimer);
    connect(answerTimer, &QTimer::timeout, this, &PinCode::AbortPost);
    resetServerUrl();
}

PinCode::~PinCode()
{
    // abort() emits finished, which would run checkFinish and its signals during destruction, so
    // the connection is cut first.
    if (current) {
        disconnect(manager, nullptr, this, nullptr);
        current->abort();
    }
    releaseProbe();
    delete answerTimer;
    delete manager;
}

// Blocks the caller for up to probeLimitMs plus 2 s, 6 s by default. doWork uses this object's
// members, so the destructor calls this before they go away.
void PinCode::releaseProbe()
{
    if (!probe)
        return;
    probe->wait(probeLimitMs + 2000);
    if (probe->isFinished())
        delete probe;
    probe = nullptr;
}

void PinCode::resetServerUrl()
{
    QSettings settings(extendSettingsPath(), QSettings::IniFormat);
    serviceEndpoint = endpointFor(settings.value(QStringLiteral("pin_service_server")).toString());
}

// The address is available once the service has named it, before the probe has told whether it can
// be reached.
QString PinCode::getIp() const
{
    return pinCode.isEmpty() ? QString() : receiverIp;
}

void PinCode::checkPinCode(const QString& pin)
{
    emit pincode_status(0);
    pinCode = pin;
    // A caller that replaces a running request sees 0, then -1 for the old one, then the outcome
    // of the new one.
    if (pending && current)
        current->abort();  // ends as -1 for the earlier request
    if (serviceEndpoint.isEmpty()) {
        // No service configured: nothing is sent anywhere.
        emit pincode_status(-1);
        return;
    }
    QNetworkRequest request(serviceEndpoint);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    // Every byte but the unreserved ones is percent-encoded, "+" and "&"
    // included, so the PIN reaches the service exactly as typed.
    current = manager->post(request, "tv_pin_code=" + QUrl::toPercentEncoding(pin));
    pending = true;
    answerTimer->start(answerLimitMs);
}

QString PinCode::addressFromAnswer(const QByteArray& body)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return QString();
    const QJsonObject o = doc.object();
    if (o.value(QStringLiteral("status")).toString() != QLatin1String("OK"))
        return QString();
    QString ip = o.value(QStringLiteral("ipAddress")).toString();
    ip.remove(QLatin1Char('"'));
    // Only a dotted IPv4 address is probed: no host names, nothing else.
    const QRegExp dotted(QStringLiteral("^(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})$"));
    if (!dotted.exactMatch(ip))
        return QString();
    for (int i = 1; i <= 4; ++i) {
        if (dotted.cap(i).toInt() > 255)
            return QString();
    }
    return ip;
}

void PinCode::checkFinish(QNetworkReply* reply)
{
    if (reply != current) {
        // An earlier request that was replaced: it ends as a failure.
        emit pincode_status(-1);
        reply->deleteLater();
        return;
    }
    // The request state is cleared before any status goes out, so a slot that reacts by starting a
    // new check finds no request pending.
    answerTimer->stop();
    pending = false;
    current = nullptr;
    // toInt() gives 0 when the reply carries no status code; of the real codes only 200 passes.
    const int http = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || (http != 0 && http != 200)) {
        emit pincode_status(-1);
    } else {
        const QString ip = addressFromAnswer(reply->readAll());
        if (ip.isEmpty()) {
            emit pincode_status(-3);
        } else {
            // Has to precede the assignment, since an earlier probe may still be reading
            // receiverIp.
            releaseProbe();
            receiverIp = ip;
            // The probe runs on its own thread; the object stays where it
            // was made, so another check can follow.
            probe = QThread::create([this] { doWork(); });
            probe->start(QThread::InheritPriority);
        }
    }
    reply->deleteLater();
}

// Emits nothing itself: the abort reaches checkFinish as an error and is reported there as -1.
void PinCode::AbortPost()
{
    if (pending && current)
        current->abort();
    answerTimer->stop();
}

void PinCode::doWork()
{
    QTcpSocket socket;
    socket.connectToHost(receiverIp, probePort, QIODevice::ReadWrite);
    emit pincode_status(socket.waitForConnected(probeLimitMs) ? 1 : -2);
    socket.close();
}

// Returns the first IPv4 address found, so with several active adapters the choice follows the
// system's order; empty when there is none.
QString PinCode::getLocalIP()
{
    for (const QNetworkInterface& i : QNetworkInterface::allInterfaces()) {
        const auto f = i.flags();
        if (!(f & QNetworkInterface::IsUp) || !(f & QNetworkInterface::IsRunning) || (f & QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry& e : i.addressEntries()) {
            if (e.ip().protocol() == QAbstractSocket::IPv4Protocol)
                return e.ip().toString();
        }
    }
    return QString();
}

quint64 ipToNumber(const QString& text)
{
    quint64 v = 0;
    for (const QString& part : text.split(QLatin1Char('.'), Qt::KeepEmptyParts)) {
        v |= quint64(part.toUInt()) & 0xff;
        v <<= 8;
    }
    return v >> 8;
}

namespace {
// Takes the lowest digit first and prepends: 33 with 5 bits gives 1, then 1, padded to "0000011".
// The do-while lets 0 yield a digit, and bits may be at most 5 because the alphabet has 32
// entries.
QString toDigits(quint32 value, int bits)
{
    static const char alphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUV";
    QString out;
    const quint32 mask = (1u << bits) - 1;
    do {
        out.prepend(QLatin1Char(alphabet[value & mask]));
        value >>= bits;
    } while (value);
    return out.rightJustified(7, QLatin1Char('0'));
}
}  // namespace

QString numberToBase16(quint32 value)
{
    return toDigits(value, 4);
}

QString numberToBase32(quint32 value)
{
    return toDigits(value, 5);
}

// Reverses numberToBase32, so "0000011" gives 33. Characters are not checked: the caller must pass
// only 0-9 and A-V, as a larger digit would spill into its neighbour's bits.
qint64 base32ToNumber(const QByteArray& code)
{
    qint64 v = 0;
    for (const char c : code) {
        if (c == '\0')
            break;
        const qint64 digit = (c >= 'A' && c <= 'Z') ? c - 55 : c - 48;
        v |= digit;
        v = qint64(quint64(v) << 5);
    }
    return v >> 5;
}

// 16909060 is 1020304 in hex; the padding to 01020304 keeps the pairs aligned and gives 1.2.3.4.
// The value must fit in 32 bits, or the pairs no longer match four parts.
QString numberToIp(qint64 value)
{
    const QString hex = QString::number(quint64(value), 16).rightJustified(8, QLatin1Char('0'));
    QStringList parts;
    for (int i = 0; i + 1 < hex.size(); i += 2)
        parts << QString::number(hex.mid(i, 2).toInt(nullptr, 16));
    return parts.join(QLatin1Char('.'));
}
