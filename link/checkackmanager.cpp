/*
 * Holds a polled JSON conversation with a moderator server over TCP. Requests are left in
 * PendingModeratorRequests; doWork(), on the worker thread that startWork() creates, takes and
 * sends them each round, reads what the server says, then sends a heartbeat and reads its reply.
 * What it recognises becomes signals, emitted from the worker thread. The running flag is looked
 * at between rounds, so a stop takes effect only after the current waits.
 */
#include "link/checkackmanager.h"

#include "app/QsLog.h"
#include "app/settings.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QTcpSocket>
#include <QThread>

// All three values change under one lock, so the worker cannot pair an action with another
// client's address. An action not yet taken is overwritten: the last one wins.
void PendingModeratorRequests::setClientAction(int action, const QString& ip, int fullScreen)
{
    QMutexLocker lock(&mutex);
    clientAction = action;
    clientIp = ip;
    clientFullScreen = fullScreen;
}

// Set this before setAllowClientCast(1): the worker takes that flag first and then reads this
// address, which reading does not clear.
void PendingModeratorRequests::setClientRequestIp(const QString& ip)
{
    QMutexLocker lock(&mutex);
    requestIp = ip;
}

// Both pointers must be valid: they are written even when -1 is returned, and then carry the last
// action's values.
int PendingModeratorRequests::takeClientAction(QString* ip, int* fullScreen)
{
    QMutexLocker lock(&mutex);
    const int a = clientAction;
    clientAction = -1;
    *ip = clientIp;
    *fullScreen = clientFullScreen;
    return a;
}

QString PendingModeratorRequests::clientRequestIp()
{
    QMutexLocker lock(&mutex);
    return requestIp;
}

// The owner is borrowed and must outlive the worker. With a null owner no requests are sent, and
// heartbeats report false for both states.
CheckACKManager::CheckACKManager(PendingModeratorRequests* o, quint16 p) : QObject(nullptr), port(p), owner(o) {}

CheckACKManager::~CheckACKManager()
{
    stopWork();
    if (worker) {
        worker->quit();
        worker->wait(5000);
        delete worker;
    }
    // Comes after the wait because the loop uses the socket until it returns.
    delete socket;
}

QByteArray CheckACKManager::helloLine(const QString& deviceName)
{
    const QJsonObject o{{QStringLiteral("clientName"), deviceName},
                        {QStringLiteral("clientOSType"), QStringLiteral("0")},
                        {QStringLiteral("protocol"), 1}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

QByteArray CheckACKManager::heartbeatLine(bool controlling, bool annotating)
{
    const QJsonObject o{{QStringLiteral("hostHeartBeat"), QStringLiteral("hostHeartBeat")},
                        {QStringLiteral("IsControlling"), controlling},
                        {QStringLiteral("IsAnnotating"), annotating}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

void CheckACKManager::startWork(const QString& h)
{
    host = h;
    if (worker) {
        if (worker->isRunning())
            running = false;
        // Clearing the flag only ends doWork(); the thread then enters its event loop and would
        // idle there, so it needs quit() as well before the wait can finish.
        worker->quit();
        worker->wait();
        delete worker;
    }
    worker = new QThread();
    // Direct, so that doWork() runs on the new thread, which emits started. This object belongs to
    // its creator's thread, and a queued call would block that one instead.
    connect(worker, &QThread::started, this, &CheckACKManager::doWork, Qt::DirectConnection);
    worker->start(QThread::InheritPriority);
}

void CheckACKManager::stopWork()
{
    if (worker && worker->isRunning())
        running = false;
}

void CheckACKManager::SocketDisconnect()
{
    emit stateChange(disconnectCode);
    running = false;
}

void CheckACKManager::sendLine(const QByteArray& line)
{
    socket->write(line);
    socket->flush();
}

QString CheckACKManager::readWithin(int ms)
{
    // A time-out is no error here: with nothing received the result is empty. All bytes at hand
    // are taken together, so one text may hold several messages; it is cut at the first NUL.
    socket->waitForReadyRead(ms);
    const QByteArray bytes = socket->readAll();
    const int nul = bytes.indexOf('\0');
    return QString::fromUtf8(nul < 0 ? bytes : bytes.left(nul));
}

void CheckACKManager::doWork()
{
    // Deleting a socket that is still connected can emit disconnected; left wired, the old
    // connection's end could clear running for the new one.
    if (socket) {
        disconnect(socket, &QTcpSocket::disconnected, this, &CheckACKManager::SocketDisconnect);
        delete socket;
    }
    socket = new QTcpSocket();
    // Accepts a literal address only. No name lookup happens, so a host name is reported like a
    // failed connection.
    const QHostAddress address(host);
    if (address.isNull()) {
        emit stateChange(disconnectCode);
        return;
    }
    socket->connectToHost(address, port);
    if (!socket->waitForConnected(4000)) {
        emit stateChange(disconnectCode);
        return;
    }
    sendLine(helloLine(machineDisplayName()));
    // Delivered on this object's own thread, where it only clears the flag.
    connect(socket, &QTcpSocket::disconnected, this, &CheckACKManager::SocketDisconnect);
    running = true;
    paused = false;
    int missed = 0;

    const QByteArray clientPrefix[] = {
        "{\"assignHost\":true,\"clientIP\":\"",  "",  // 1 depends on the client's full-screen value
        "{\"assignClientCast\":true,\"clientIP\":\"", "{\"disconnectWithServer\":true,\"clientIP\":\"",
        "{\"allowClientCast\":true,\"clientIP\":\"", "{\"allowClientCast\":false,\"clientIP\":\""};
    while (running) {
        // While paused nothing is sent or read; queued requests wait, and the silence does not
        // count as missed replies.
        if (paused) {
            QThread::msleep(100);
            missed = 0;
            continue;
        }
        if (owner) {
            if (owner->takeAcceptHostYes())
                sendLine("{\"acceptHost\": true}\n");
            if (owner->takeAcceptHostNo())
                sendLine("{\"acceptHost\": false}\n");
            if (owner->takeGetClientList())
                sendLine("{\"getClientList\": \"getClientList\"}\n");
            const int invitation = owner->takeCastInvitationAnswer();
            if (invitation == 1)
                sendLine("{\"castInvitationAccepted\": true}\n");
            else if (invitation == 0)
                sendLine("{\"castInvitationAccepted\": false}\n");
            if (owner->takeRequestCast())
                sendLine("{\"requestCast\": 7}\n");
            if (owner->takeCancelCast())
                sendLine("{\"cancelCast\": true}\n");
            if (owner->takeRequestFullScreen())
                sendLine("{\"requestCast\": 8}\n");
            if (owner->takeAllowClientCast() == 1) {
                // The address goes in as a JSON string, never spliced raw.
                sendLine(QByteArray("{\"allowClientCast\":true,\"clientIP\":") +
                         QJsonDocument(QJsonObject{{QStringLiteral("v"), owner->clientRequestIp()}})
                             .toJson(QJsonDocument::Compact)
                             .mid(5)
                             .chopped(1) +
                         "}\n");
            }
            QString ip;
            int fullScreen = 0;
            const int action = owner->takeClientAction(&ip, &fullScreen);
            if (action >= 0 && action <= 5) {
                QByteArray prefix = clientPrefix[action];
                // A stored value of 1 sends assignFullScreen false; any other value sends true.
                if (action == 1)
                    prefix = fullScreen == 1 ? "{\"assignFullScreen\":false,\"clientIP\":\""
                                             : "{\"assignFullScreen\":true,\"clientIP\":\"";
                // The prefix ends inside the string; finish it with the
                // address escaped as JSON.
                const QByteArray quoted = QJsonDocument(QJsonObject{{QStringLiteral("v"), ip}})
                                              .toJson(QJsonDocument::Compact)
                                              .mid(6)
                                              .chopped(2);
                // For an address X the helper document is {"v":"X"}; dropping 6 characters in
                // front and 2 behind leaves X with its escapes. Action 0 then gives
                // {"assignHost":true,"clientIP":"X"} and a newline.
                commandText = QString::fromUtf8(prefix + quoted + "\"}\n");
                sendLine(commandText.toUtf8());
            }
        }
        socket->flush();
        const QString text = readWithin(1000);
        QLOG_DEBUG() << "ret_content command:" << text;
        // These are plain text searches, not JSON parsing: an extra space inside a pattern means
        // no match. The tests are independent, so one text can raise several signals.
        if (text.contains(QLatin1String("{\"becomeHost\":true}")))
            emit stateChange(8);
        if (text.contains(QLatin1String("{\"becomeHost\":false}")))
            emit stateChange(9);
        if (text.contains(QLatin1String("{\"transferHost\":true}")))
            emit stateChange(10);
        if (text.contains(QLatin1String("{\"castInvitation\":"))) {
            emit masterName(text);
            emit stateChange(14);
        }
        if (text.contains(QLatin1String("\"requestCastClient\"")) && text.contains(QLatin1String("\"castType\":8"))) {
            emit masterName(text);
            emit stateChange(17);
        }
        if (text.contains(QLatin1String("{\"allowCast\":true}")))
            emit stateChange(15);
        if (text.contains(QLatin1String("{\"allowCast\":false}")))
            emit stateChange(16);
        if (text.contains(QLatin1String("{\"disconnectWithServer\":true}"))) {
            emit stateChange(disconnectCode);
            break;
        }
        if (text.contains(QLatin1String("{\"clientList\":[{\"ClientIp\":\"")))
            emit clientListChange(text);

        const bool controlling = owner && owner->isControlling();
        const bool annotating = owner && owner->isAnnotating();
        QLOG_DEBUG() << "send to server status:control" << (controlling ? "true" : "false");
        QLOG_DEBUG() << "send to server status:annotate" << (annotating ? "true" : "false");
        sendLine(heartbeatLine(controlling, annotating));
        const QString reply = readWithin(1000);
        QLOG_DEBUG() << "ret_content:" << reply;
        if (reply.isEmpty()) {
            // A reply that is not empty but lacks the Success text leaves the count as it is, so
            // misses need not be consecutive to add up.
            ++missed;
        } else {
            if (reply.contains(QLatin1String("\"hostHeartBeat\":\"Success\"")))
                missed = 0;
            if (reply.contains(QLatin1String("\"castStatus\":0")))
                emit stateChange(11);
            if (reply.contains(QLatin1String("\"castStatus\":-1")))
                emit stateChange(12);
        }
        QLOG_DEBUG() << "count:" << missed;
        // The sixth miss ends the link; when both one-second reads of a round time out, that is
        // about 12 seconds of silence.
        if (missed > 5) {
            emit stateChange(disconnectCode);
            break;
        }
    }
    QLOG_DEBUG() << "finnish";
}
