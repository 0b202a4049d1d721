/*
 * Turns a TCP byte stream into newline-separated JSON objects and those objects into Qt signals,
 * and sends JSON documents the other way. Incoming bytes pass from SocketOwner::read through
 * consume to the receCmd signal, which Messenger::dealStateMessage parses and sorts by key.
 * Outgoing documents leave through Messenger's send signal into SocketOwner::write, which sends,
 * queues or refuses them according to the socket state. Both objects live in one thread, so these
 * signals are plain calls: when an emit returns, the write and even a failure report may already
 * have happened. The heartbeat flags depend on that, and are set before sending and tested again
 * afterwards.
 */
#include "link/messenger.h"

#include "app/QsLog.h"
#include "app/settings.h"

#include <QHostAddress>
#include <QJsonObject>
#include <QJsonParseError>
#include <QTcpSocket>
#include <QVariant>

#include <cctype>

namespace {
QString textUpToNul(const QByteArray& bytes)
{
    // A NUL in front gives an empty string; without one, indexOf returns -1 and the whole array is
    // decoded.
    const int nul = bytes.indexOf('\0');
    return QString::fromUtf8(nul < 0 ? bytes : bytes.left(nul));
}

// A short, one-line picture of dropped text for the log.
QString excerpt(const QString& text)
{
    // Control characters, newlines among them, become U+FFFD so that text from the peer cannot
    // break a log entry into several lines.
    QString out;
    for (const QChar c : text.left(80))
        out += (c.unicode() < 0x20 || c.unicode() == 0x7f) ? QChar(0xfffd) : c;
    // The count is that of the full text: 100 characters give the first 80 followed by "... (100
    // characters)", while exactly 80 pass without a suffix.
    if (text.size() > 80)
        out += QStringLiteral("... (%1 characters)").arg(text.size());
    return out;
}

// A piece of the tail that already is a whole object needs no newline.
bool isWholeObject(const QByteArray& bytes)
{
    // Looking at the last non-blank byte first costs no copy and no parse, which matters because
    // consume may ask again for each piece of a growing tail. The uchar cast is needed since
    // std::isspace is undefined for negative values.
    int last = bytes.size() - 1;
    while (last >= 0 && std::isspace(uchar(bytes.at(last))))
        --last;
    if (last < 0 || bytes.at(last) != '}')
        return false;
    const QByteArray t = bytes.trimmed();
    if (t.isEmpty() || t.front() != '{' || t.back() != '}')
        return false;
    // Matching outer braces prove nothing by themselves: {"a":{} begins and ends correctly but is
    // still unfinished, so only a full parse decides.
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(t, &error);
    return error.error == QJsonParseError::NoError && doc.isObject();
}
}  // namespace

// ---------------------------------------------------------------------------
// SocketOwner

SocketOwner::SocketOwner(QObject* parent, quint16 p) : QObject(parent), socket(new QTcpSocket(this)), port(p)
{
    // With a bounded buffer Qt stops taking bytes from the system once 540672 are waiting (524288
    // + 16384), so a fast sender cannot make the socket's own buffer grow without limit.
    socket->setReadBufferSize(kMaxLineBytes + kReadSliceBytes);
    connectDeadline.setSingleShot(true);
    connect(&connectDeadline, &QTimer::timeout, this, [this] { giveUp("no connection within 4000 ms"); });
    connect(socket, &QTcpSocket::readyRead, this, &SocketOwner::read);
    connect(socket, &QTcpSocket::connected, this, &SocketOwner::onConnected);
    connect(socket, &QAbstractSocket::errorOccurred, this, &SocketOwner::onError);
}

bool SocketOwner::isConnected() const
{
    return socket->state() == QAbstractSocket::ConnectedState;
}

void SocketOwner::connectServer(QString ip)
{
    // A rejected address leaves the socket as it was and emits nothing. If it was unconnected, the
    // next write emits connectFailed, and that is how the caller hears of it.
    const QHostAddress address(ip);
    if (address.isNull()) {
        // Only an address literal: a name would be looked up, and that is
        // not what the receiver gave us.
        QLOG_ERROR() << "moderator: not an address:" << ip;
        return;
    }
    if (socket->state() != QAbstractSocket::UnconnectedState)
        socket->abort();
    // A half-received line belongs to the old connection; joined to the first bytes of the new one
    // it would make a corrupt line. The skipped counter needs no reset, as it is set afresh
    // whenever skipping begins.
    partial.clear();
    skipping = false;
    socket->connectToHost(address, port, QIODevice::ReadWrite);
}

void SocketOwner::write(QByteArray data)
{
    // There are three outcomes: connected sends at once, connecting queues, and any other state,
    // closing included, emits connectFailed and drops the document.
    if (isConnected()) {
        socket->write(data);
        socket->flush();
        return;
    }
    const auto state = socket->state();
    if (state != QAbstractSocket::HostLookupState && state != QAbstractSocket::ConnectingState) {
        emit connectFailed();
        return;
    }
    // Still connecting: the document goes out once the connection is made.
    if (queued.size() >= kMaxQueued) {
        QLOG_ERROR() << "moderator: too many documents waiting for the connection; dropped one";
        return;
    }
    // The deadline starts with the first document that has to wait, not with the connection
    // attempt, and later documents do not extend it. A document queued 3 seconds after the first
    // therefore has about 1 second left.
    queued.append(data);
    if (!connectDeadline.isActive())
        connectDeadline.start(kConnectWaitMs);
}

void SocketOwner::onConnected()
{
    // Waiting documents go out in the order they were queued, and before connected() is emitted.
    // Since Messenger starts its heartbeat on that signal, a queued hello reaches the service
    // ahead of the first beat.
    connectDeadline.stop();
    const QList<QByteArray> out = queued;
    queued.clear();
    for (const QByteArray& d : out)
        socket->write(d);
    socket->flush();
    emit connected();
}

// An error with nothing queued is not reported from here. When the peer closes an established
// connection, the loss shows at the next write, which for a running heartbeat is the next beat.
void SocketOwner::onError()
{
    // A refusal while documents wait ends the wait at once, as a failed
    // connection attempt would.
    if (!queued.isEmpty() && !isConnected())
        giveUp(qPrintable(socket->errorString()));
}

void SocketOwner::giveUp(const char* why)
{
    // The whole queue fails as one, with a single connectFailed however many documents it held. It
    // is emptied before abort(), so anything the socket signals during the abort finds nothing
    // left to give up. The text behind why may be a temporary and is valid only during this call.
    connectDeadline.stop();
    if (queued.isEmpty())
        return;
    QLOG_ERROR() << "moderator: connection failed:" << why << "; dropped" << queued.size() << "document(s)";
    queued.clear();
    if (!isConnected())
        socket->abort();
    emit connectFailed();
}

void SocketOwner::disconnectServer()
{
    // disconnectFromHost() first lets bytes already written go out, whereas the abort() further
    // down discards them. Neither path emits connectFailed, because this end was asked for.
    if (isConnected()) {
        socket->disconnectFromHost();
        return;
    }
    QLOG_DEBUG() << "socketOwner is disconnect";
    // A connection still being made is not wanted any more.
    connectDeadline.stop();
    queued.clear();
    if (socket->state() != QAbstractSocket::UnconnectedState)
        socket->abort();
}

void SocketOwner::read()
{
    // Cleared first, so that this pass can schedule its successor. A scheduled pass may find the
    // buffer already emptied by one that readyRead started, hence the test for zero bytes.
    readScheduled = false;
    if (socket->bytesAvailable() <= 0)
        return;
    // With 40000 bytes waiting, the passes take 16384, 16384 and 7232 bytes, the second and third
    // each after a pause of kReadPauseMs.
    consume(socket->read(kReadSliceBytes));
    // The rest a moment later, after the window's other events (a timer
    // that is always due would keep the event loop from lower-priority
    // sources such as the X connection); readyRead comes only for new
    // bytes, so this pass asks for the next itself.
    if (socket->bytesAvailable() > 0 && !readScheduled) {
        readScheduled = true;
        QTimer::singleShot(kReadPauseMs, this, &SocketOwner::read);
    }
}

void SocketOwner::consume(const QByteArray& bytes)
{
    // Documents are lines; one may arrive in several reads, so keep the
    // unfinished tail, within a cap.
    QByteArray complete;
    // Example: the chunk {"a":1} newline {"b" emits the first object and keeps {"b" in partial.
    // The next chunk, :2}, completes the second object, which is emitted although no newline has
    // come.
    int from = 0;
    for (;;) {
        const int nl = bytes.indexOf('\n', from);
        if (nl < 0)
            break;
        // Here the newline ends a line whose beginning was already thrown away, so only its length
        // is added up for the log and normal collecting resumes after it.
        if (skipping) {
            skipped += nl - from;
            QLOG_ERROR() << "moderator: dropped a line of" << skipped << "bytes (longer than" << kMaxLineBytes << ")";
            skipping = false;
            skipped = 0;
        } else if (partial.size() + (nl - from) > kMaxLineBytes) {
            QLOG_ERROR() << "moderator: dropped a line of" << partial.size() + (nl - from) << "bytes (longer than"
                         << kMaxLineBytes << ")";
            partial.clear();
        } else {
            // The limit counts the line without its newline: 524288 bytes are kept, 524289 are
            // dropped. The test comes before the append, so partial is not enlarged for a line
            // that will be discarded.
            partial += bytes.mid(from, nl - from);
            // Each line is read up to its first NUL byte.
            const int nul = partial.indexOf('\0');
            // A line that starts with NUL becomes an empty one, which dealStateMessage passes
            // over.
            complete += (nul < 0 ? partial : partial.left(nul)) + '\n';
            partial.clear();
        }
        from = nl + 1;
    }
    // If skipping is still set, this chunk held no newline at all, because the loop clears the
    // flag at the first one. All of its bytes then belong to the over-long line.
    if (skipping) {
        skipped += bytes.size() - from;
    } else {
        partial += bytes.mid(from);
        // Dropping begins as soon as the cap is passed rather than at the newline, which may be
        // far off or never come; this bounds the memory held for one line.
        if (partial.size() > kMaxLineBytes) {
            skipping = true;
            skipped = partial.size();
            partial.clear();
        } else if (partial.size() <= kMaxUnendedDocument && isWholeObject(partial)) {
            // A peer that ends its last document without a newline.
            complete += partial + '\n';
            // Emptying the tail keeps the object from being handed on twice. A newline that
            // arrives later only produces an empty line.
            partial.clear();
        }
    }
    // One signal carries all lines finished in this call, which lets the receiver see several
    // client lists together and use just the last. Decoding waits for whole lines, so a UTF-8
    // character split between two reads is joined before it is converted.
    if (!complete.isEmpty())
        emit receCmd(QString::fromUtf8(complete));
}

// ---------------------------------------------------------------------------
// Messenger

Messenger::Messenger(QString address, quint16 port)
    : QObject(nullptr), ip(std::move(address)), transport(new SocketOwner(this, port)), idleSocket(new QTcpSocket(this))
{
    // Documents whose content never changes are built once here; the name must be read first
    // because hello and oathConnect contain it.
    deviceName = machineDisplayName();
    hello = wire({{QStringLiteral("clientName"), deviceName}, {QStringLiteral("clientOSType"), 0}});
    acceptHostYes = wire({{QStringLiteral("acceptHost"), true}});
    acceptHostNo = wire({{QStringLiteral("acceptHost"), false}});
    getClientList = wire({{QStringLiteral("getClientList"), QStringLiteral("getClientList")}});
    invitationYes = wire({{QStringLiteral("castInvitationAccepted"), true}});
    invitationNo = wire({{QStringLiteral("castInvitationAccepted"), false}});
    requestCast7 = wire({{QStringLiteral("requestCast"), REQ_SCREEN_CAST}});
    cancelCast = wire({{QStringLiteral("cancelCast"), true}});
    requestCast8 = wire({{QStringLiteral("requestCast"), REQ_FULL_SCREEN}});
    requestCast9 = wire({{QStringLiteral("requestCast"), REQ_CANCEL_FULL_SCREEN}});
    requestCast10 = wire({{QStringLiteral("requestCast"), REQ_CONTROL}});
    requestCast11 = wire({{QStringLiteral("requestCast"), REQ_ANNOTATION}});
    requestCast12 = wire({{QStringLiteral("requestCast"), REQ_DOWNLOADS}});
    oathConnect = wire({{QStringLiteral("oathConnect"), deviceName}});

    clientListTimer.setSingleShot(true);
    connect(&clientListTimer, &QTimer::timeout, this, [this] {
        // An empty object means that no list is waiting, as a real one holds at least its
        // clientList key. In that case the timer stays stopped and the next list goes out without
        // delay.
        if (pendingClientList.isEmpty())
            return;
        const QJsonObject list = pendingClientList;
        pendingClientList = QJsonObject();
        emit clientListReceived(list);
        // Starting the gap again keeps the spacing for a list that follows this one.
        clientListTimer.start(kClientListGapMs);
    });
    heartbeat.setInterval(kHeartbeatMs);
    // Queued delivery means a tick can already be in the event queue when heartbeat.stop() is
    // called, so sendHeartbeat has to check the timer itself.
    connect(&heartbeat, &QTimer::timeout, this, &Messenger::sendHeartbeat, Qt::QueuedConnection);

    connect(transport, &SocketOwner::receCmd, this, &Messenger::dealStateMessage);
    connect(transport, &SocketOwner::connectFailed, this, &Messenger::slotConnectFailed);
    connect(transport, &SocketOwner::connected, this, &Messenger::onTransportConnected);
    connect(this, &Messenger::send, transport, &SocketOwner::write);
    connect(this, &Messenger::signalConnect, transport, &SocketOwner::connectServer);
    connect(this, &Messenger::disconnectServer, transport, &SocketOwner::disconnectServer);
}

Messenger::~Messenger() = default;

QByteArray Messenger::wire(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

// Built anew for each beat, since controlling and annotating may change between beats; both are
// sent as numbers, not as booleans.
QByteArray Messenger::heartbeatDocument() const
{
    return wire({{QStringLiteral("hostHeartBeat"), QStringLiteral("hostHeartBeat")},
                 {QStringLiteral("IsControlling"), controlling},
                 {QStringLiteral("IsAnnotating"), annotating}});
}

// The command code is not the request kind that is sent: code 5 sends requestCast 8 and code 13
// sends requestCast 10, the digits in the field names being the kind. Only codes 0 and 2 look at
// flag.
QByteArray Messenger::commandDocument(int cmd, bool flag) const
{
    switch (cmd) {
    case 0: return flag ? acceptHostYes : acceptHostNo;
    case 1: return getClientList;
    case 2: return flag ? invitationYes : invitationNo;
    case 3: return requestCast7;
    case 4: return cancelCast;
    case 5: return requestCast8;
    case 6: return requestCast9;
    case 13: return requestCast10;
    case 14: return requestCast11;
    case 15: return requestCast12;
    default: return QByteArray();
    }
}

// Codes here do not overlap with those of the other overload; a code passed to the wrong one
// yields an empty array. Codes 18 and 19 ignore clientIp, and code 20 with a false flag sends the
// address alone.
QByteArray Messenger::commandDocument(int cmd, const QString& clientIp, bool flag)
{
    const QString kIp = QStringLiteral("clientIP");
    switch (cmd) {
    case 7:
    case 12: return wire({{QStringLiteral("allowClientCast"), flag}, {kIp, clientIp}});
    case 8: return wire({{QStringLiteral("assignHost"), flag}, {kIp, clientIp}});
    case 9: return wire({{QStringLiteral("assignFullScreen"), flag}, {kIp, clientIp}});
    case 10: return wire({{QStringLiteral("assignClientCast"), flag}, {kIp, clientIp}});
    case 11: return wire({{QStringLiteral("disconnectWithServer"), flag}, {kIp, clientIp}});
    case 16: return wire({{QStringLiteral("allowCtrl"), flag}, {kIp, clientIp}});
    case 17: return wire({{QStringLiteral("allowAnno"), flag}, {kIp, clientIp}});
    case 18: return wire({{QStringLiteral("allowAllCtrl"), flag}});
    case 19: return wire({{QStringLiteral("allowAllAnno"), flag}});
    case 20:
        if (flag)
            return wire({{QStringLiteral("kickCasting"), true}, {kIp, clientIp}});
        return wire({{kIp, clientIp}});
    default: return QByteArray();
    }
}

void Messenger::sendinfo()
{
    // The heartbeat waits for the connection: a first connection that fails
    // is reported once, by the hello, and not again by a heartbeat.
    heartbeatWanted = true;
    // The order matters: the connection attempt must be under way before hello is sent, or write
    // would find the socket unconnected and refuse the document instead of queueing it.
    emit signalConnect(ip);
    emit send(hello);
    // A failure inside the send above has already run slotConnectFailed and cleared
    // heartbeatWanted; testing it again avoids starting a heartbeat on a dead link.
    if (heartbeatWanted && transport->isConnected())
        startHeartbeat();
}

void Messenger::onTransportConnected()
{
    // slotConnectFailed uses this to tell a closed connection from a service that was never
    // reached.
    everConnected = true;
    if (heartbeatWanted)
        startHeartbeat();
}

void Messenger::startHeartbeat()
{
    // Restarting a running timer would push back the next beat, so a second call leaves it alone.
    if (!heartbeat.isActive())
        heartbeat.start(kHeartbeatMs);
}

void Messenger::sendHeartbeat()
{
    if (!heartbeat.isActive())
        return;  // a tick queued before the timer was stopped
    QLOG_DEBUG() << "send to server status:control" << controlling;
    QLOG_DEBUG() << "send to server status:annotate" << annotating;
    emit send(heartbeatDocument());
    // The count is tested before it is raised. Starting from 0 with no answers, six beats bring it
    // to 6, and the seventh finds 6 > 5 and ends the link, about seven seconds after the start.
    if (missed > kMaxMissedBeats) {
        QLOG_INFO() << "moderator: no heartbeat answer for" << missed << "beats; link lost";
        // The reason is stored before CMD_DISCONNECT is emitted, because receivers read linkEnd()
        // while handling that signal.
        ended = ModeratorLinkEnd::Silent;
        heartbeat.stop();
        heartbeatWanted = false;
        emit disconnectServer();
        emit signalCmd(short(CMD_DISCONNECT), true);
    }
    ++missed;
}

void Messenger::sendDisconnect()
{
    // Clearing both heartbeat marks makes slotConnectFailed treat later failed sends as unlinked,
    // so a disconnect we chose is not announced as a lost link. The stored end reason is left
    // alone.
    heartbeat.stop();
    heartbeatWanted = false;
    emit disconnectServer();
}

void Messenger::slotConnectFailed()
{
    // Report a lost link once, however many sends find it gone.
    const bool wasLinked = heartbeatWanted || heartbeat.isActive();
    // Both marks are cleared before the signal goes out, so a receiver that sends again from its
    // handler, and fails again, reaches only the debug log.
    heartbeat.stop();
    heartbeatWanted = false;
    if (wasLinked) {
        ended = everConnected ? ModeratorLinkEnd::Closed : ModeratorLinkEnd::Unreachable;
        QLOG_INFO() << "moderator: link lost:" << (everConnected ? "the service closed the connection"
                                                                 : "the service could not be reached");
        emit signalCmd(short(CMD_DISCONNECT), true);
    }
    else
        QLOG_DEBUG() << "moderator: send without a link dropped";
}

void Messenger::slotSendMessage(int cmd, bool flag)
{
    // A code this overload does not know gives an empty document and is passed over silently.
    const QByteArray doc = commandDocument(cmd, flag);
    if (!doc.isEmpty())
        emit send(doc);
}

void Messenger::slotSendMessage(int cmd, QString str, bool flag)
{
    const QByteArray doc = commandDocument(cmd, str, flag);
    if (!doc.isEmpty())
        emit send(doc);
}

void Messenger::dealStateMessage(QString cmd)
{
    QLOG_DEBUG().noquote() << "dealStateMessage:" << excerpt(cmd);
    // Each line is parsed once. Of the client lists in one text only the
    // last matters (each is the whole list), so the earlier ones are skipped
    // and the window rebuilds its list once per read, not once per line.
    struct Line {
        QString text;
        QJsonObject object;
    };
    // All lines are parsed before any is acted on, because whether a client list can be skipped
    // depends on the lines after it.
    QVector<Line> lines;
    int lastClientList = -1;
    const QVector<QStringRef> pieces = cmd.splitRef(QLatin1Char('\n'));
    for (const QStringRef& piece : pieces) {
        if (piece.trimmed().isEmpty())
            continue;
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(piece.toUtf8(), &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject()) {
            QLOG_INFO().noquote() << "moderator: dropped a line that is not a JSON object:"
                                  << excerpt(piece.toString());
            continue;
        }
        Line line{piece.toString(), doc.object()};
        // A key set to null counts as absent, here and in has() below. The two must agree, or the
        // list chosen in this pass might not be the one the second pass reaches.
        const auto isSet = [&line](const char* key) {
            const auto it = line.object.constFind(QLatin1String(key));
            return it != line.object.constEnd() && !it.value().isNull();
        };
        // A line is a client list when none of the keys tried before it
        // below is set.
        if (isSet("clientList") && !isSet("versionCode") && !isSet("allowConnect") && !isSet("allowCast") &&
            !isSet("disconnectWithServer") && !isSet("castInvitation") && !isSet("transferHost") &&
            !isSet("requestCastClient"))
            lastClientList = lines.size();
        // The keys excluded above mirror the order of the branches in the second loop, so a change
        // there must be made here too. Otherwise a line with both allowCast and clientList would
        // count as the last list, take the allowCast branch, and cause a real list before it to be
        // skipped.
        lines.append(line);
    }
    for (int index = 0; index < lines.size(); ++index) {
        const QString& piece = lines.at(index).text;
        const QJsonObject& o = lines.at(index).object;
        auto has = [&o](const char* key) {
            const auto it = o.constFind(QLatin1String(key));
            return it != o.constEnd() && !it.value().isNull();
        };
        // Going through QVariant accepts numbers and booleans written as text: "2" reads as 2 and
        // "false" as false. Text that is no number reads as 0.
        auto var = [&o](const char* key) { return o.value(QLatin1String(key)).toVariant(); };
        auto asInt = [&var](const char* key) { return var(key).toInt(); };
        auto asBool = [&var](const char* key) { return var(key).toBool(); };

        // This table serves the log only. A key handled below but not entered here still works,
        // yet is logged as ignored.
        static const char* const kKnown[] = {
            "versionCode", "hostHeartBeat", "castStatus", "controlMode", "annotationMode", "castMode",
            "fileMode", "becomeHost", "allowConnect", "allowCast", "disconnectWithServer", "castInvitation",
            "transferHost", "requestCastClient", "castType", "clientList", "allowClientCast", "clientIP"};
        QStringList unknown;
        for (auto it = o.constBegin(); it != o.constEnd(); ++it) {
            bool known = false;
            for (const char* k : kKnown)
                known = known || it.key() == QLatin1String(k);
            if (!known)
                unknown << it.key();
        }
        if (!unknown.isEmpty())
            QLOG_DEBUG().noquote() << "moderator: ignored keys" << excerpt(unknown.join(QLatin1Char(',')));

        // A version line ends here, and its other keys are not looked at.
        if (has("versionCode")) {
            emit receiveServerVersionCodeSignal(asInt("versionCode"));
            continue;
        }
        // A heartbeat answer does not end the line; the same object may also carry the states and
        // commands tested below.
        if (has("hostHeartBeat") && var("hostHeartBeat").toString() == QLatin1String("Success"))
            missed = 0;
        if (has("castStatus"))
            emit signalCmd(short(CMD_CAST_STATUS), asInt("castStatus"));
        // The four modes are signalled only on change, unlike castStatus, which is passed on each
        // time. They start at -8, so a first value of 0 counts as a change; the values 0, 0, 1
        // give two signals.
        if (has("controlMode") && asInt("controlMode") != controlMode) {
            controlMode = asInt("controlMode");
            emit receiveControlModeSignal(controlMode);
        }
        if (has("annotationMode") && asInt("annotationMode") != annotationMode) {
            annotationMode = asInt("annotationMode");
            emit receiveAnnotationModeSignal(annotationMode);
        }
        if (has("castMode") && asInt("castMode") != castMode) {
            castMode = asInt("castMode");
            emit receiveCastModeSignal(castMode);
        }
        if (has("fileMode") && asInt("fileMode") != fileMode) {
            fileMode = asInt("fileMode");
            emit receiveFileModeSignal(fileMode);
        }
        if (has("becomeHost"))
            emit signalCmd(short(CMD_BECOME_HOST), asBool("becomeHost"));
        if (has("allowConnect")) {
            if (asBool("allowConnect")) {
                // Set before the hello is sent, so that a send which fails is reported as a lost
                // link.
                heartbeatWanted = true;
                emit send(hello);
                if (heartbeatWanted && transport->isConnected())
                    startHeartbeat();
            }
            // Whether true or false, allowConnect ends the line.
            continue;
        }
        // From here one line leads to at most one command, and the first matching key wins. The
        // type of the second argument picks the signalCmd overload, so the casts and conversions
        // decide which receivers are called.
        if (has("allowCast"))
            emit signalCmd(short(CMD_ALLOW_CAST), asInt("allowCast"));
        else if (has("disconnectWithServer")) {
            // Only a true value records the reason, again before the signal. This branch itself
            // neither stops the heartbeat nor closes the socket.
            if (asBool("disconnectWithServer"))
                ended = ModeratorLinkEnd::Dismissed;
            emit signalCmd(short(CMD_DISCONNECT), asBool("disconnectWithServer"));
        }
        else if (has("castInvitation"))
            emit signalCmd(short(CMD_CAST_INVITATION), piece);
        else if (has("transferHost"))
            emit signalCmd(short(CMD_TRANSFER_HOST), asBool("transferHost"));
        else if (has("requestCastClient")) {
            // A forwarded request without castType is dropped, as there would be no kind to
            // report.
            if (has("castType"))
                emit signalInviteCmd(asInt("castType"), piece);
        } else if (has("clientList")) {
            // Earlier lists in the same text are passed over without a signal.
            if (index == lastClientList)
                handOnClientList(o);
        } else if (has("allowClientCast"))
            emit signalCmd(short(CMD_ALLOW_CLIENT_CAST), asBool("allowClientCast"));
    }
}

// The first list goes on at once; one that follows within kClientListGapMs
// waits for the gap to end, and a newer one replaces it meanwhile.
void Messenger::handOnClientList(const QJsonObject& list)
{
    // Lists arriving at 0, 30 and 60 ms give two signals: the first at once and the third at about
    // 100 ms, the second having been replaced while it waited.
    if (clientListTimer.isActive()) {
        pendingClientList = list;
        return;
    }
    emit clientListReceived(list);
    clientListTimer.start(kClientListGapMs);
}

// Members below are kept for the older service dialect; nothing calls them.

void Messenger::getMessage()
{
    if (idleSocket->bytesAvailable() <= 0)
        return;
    const QString text = textUpToNul(idleSocket->readAll());
    debugTraceText(text);
    QLOG_DEBUG() << "Receive command: " << text;
    emit SignalStateMessage(text);
}

void Messenger::requestConnect()
{
    // Unlike sendinfo this does not ask for a heartbeat, so if none was wanted before, a failed
    // attempt is only logged and no CMD_DISCONNECT follows.
    emit signalConnect(ip);
    emit send(oathConnect);
}

void Messenger::sendRequestCast()
{
    // The same document as command code 3 of slotSendMessage.
    emit send(requestCast7);
}

void Messenger::sendStopCast()
{
    // The same document as command code 4 of slotSendMessage.
    emit send(cancelCast);
}
