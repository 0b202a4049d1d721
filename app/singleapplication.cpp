/*
 * Decides during construction whether this process is the primary copy. A shared memory block
 * tells whether a primary is registered; the primary also listens on a local server, and a later
 * copy connects to it, sends a connect message, and then exits or stays as a secondary. The
 * primary checks that message and turns it into instanceStarted or receivedMessage. The block's
 * key and the socket path are the same string, so all copies must derive it in the same way.
 */
#include "app/singleapplication.h"

#include "app/singleapplication_p.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSharedMemory>
#include <QStandardPaths>
#include <QtEndian>
#include <cstdlib>

namespace {
// Part of the hashed server name: copies built with a different value would not find each other.
const char kAppKey[] = "JhbhmsWckecfhXce";

// Shared memory and socket live under the per-user runtime folder, so users
// do not block each other.
QString runtimeDir()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    return dir;
}
}  // namespace

QString SingleApplication::blockServerName()
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData("SingleApplication", 17);
    hash.addData(kAppKey, int(sizeof(kAppKey) - 1));
    // The 32 hash bytes become 44 base64 characters. A '/' must go because the name is used as a
    // file name in localServerPath.
    return QString::fromLatin1(hash.result().toBase64()).replace(QLatin1Char('/'), QLatin1Char('_'));
}

QByteArray SingleApplication::checksumText(quint16 checksum)
{
    // One byte per base-256 digit, most significant first, no leading zeros;
    // digit d is written as d+48 below 10 and (d+87) mod 256 otherwise.
    QByteArray digits;
    quint16 v = checksum;
    // The loop runs at least once, so checksum 0 gives "0". For 2625, digit 65 is written as byte
    // 152, then digit 10 is put in front of it as 97 ('a'). A quint16 gives one or two bytes.
    do {
        const int d = v % 256;
        digits.prepend(char(d < 10 ? d + 48 : (d + 87) % 256));
        v /= 256;
    } while (v != 0);
    return digits;
}

QByteArray SingleApplication::connectMessage(char kind, quint32 instance)
{
    // Layout: 44 name bytes, one kind byte, four little-endian id bytes, then the checksum text
    // over those 49 bytes. slotConnectionEstablished rebuilds the same 49 bytes to check it, so
    // both sides must change together.
    QByteArray msg = blockServerName().toLatin1();
    msg.append(kind);
    char num[4];
    qToLittleEndian<quint32>(instance, num);
    msg.append(num, 4);
    msg.append(checksumText(qChecksum(msg.constData(), uint(msg.size()))));
    return msg;
}

SingleApplicationPrivate::SingleApplicationPrivate(SingleApplication* q) : q_ptr(q) {}

SingleApplicationPrivate::~SingleApplicationPrivate()
{
    if (socket) {
        socket->close();
        delete socket;
    }
    if (memory) {
        // The primary flag is cleared under the block's lock, and only by the process that owns
        // the server. A secondary that ends therefore leaves the primary registered.
        memory->lock();
        if (server) {
            server->close();
            delete server;
            auto* info = static_cast<InstancesInfo*>(memory->data());
            if (info)
                info->primary = 0;
        }
        memory->unlock();
        delete memory;
    }
}

QString SingleApplicationPrivate::localServerPath() const
{
    return runtimeDir() + QLatin1Char('/') + blockServerName;
}

void SingleApplicationPrivate::becomePrimary(bool reset)
{
    // A socket file left by a killed copy would make listen fail, so it is removed first.
    QLocalServer::removeServer(localServerPath());
    server = new QLocalServer;
    server->setSocketOptions((options & SingleApplication::User) ? QLocalServer::UserAccessOption
                                                                  : QLocalServer::WorldAccessOption);
    server->listen(localServerPath());
    QObject::connect(server, &QLocalServer::newConnection, this,
                     &SingleApplicationPrivate::slotConnectionEstablished);
    memory->lock();
    auto* info = static_cast<InstancesInfo*>(memory->data());
    info->primary = 1;
    // Only a newly created block resets the count. After a takeover, secondaries may still be
    // running, and their numbers must not be handed out again.
    if (reset)
        info->secondary = 0;
    memory->unlock();
    // Serial 0 belongs to the primary; isSecondaryInstance relies on secondaries having a higher
    // number.
    instanceSerial = 0;
}

SingleApplicationPrivate::NotifyResult SingleApplicationPrivate::notifyPrimaryInstance(int timeout,
                                                                                       char kind)
{
    if (!socket)
        socket = new QLocalSocket;
    // An open connection has already carried its connect message. Sending a second one would reach
    // the primary as ordinary payload.
    if (socket->state() == QLocalSocket::ConnectedState)
        return Notified;
    if (socket->state() == QLocalSocket::UnconnectedState ||
        socket->state() == QLocalSocket::ClosingState)
        socket->connectToServer(localServerPath());
    if (socket->state() == QLocalSocket::ConnectingState)
        socket->waitForConnected(timeout);
    if (socket->state() != QLocalSocket::ConnectedState) {
        const auto err = socket->error();
        // Nobody listens at all (as opposed to a slow primary): the block is
        // a leftover of a copy that was killed.
        if (err == QLocalSocket::ServerNotFoundError || err == QLocalSocket::ConnectionRefusedError)
            return NoServer;
        // A timeout or other failure is kept apart from NoServer, because only NoServer lets the
        // constructor take over.
        return NotReached;
    }
    socket->write(SingleApplication::connectMessage(kind, instanceSerial));
    socket->flush();
    // A refused start exits right after this call, so it waits for the bytes to leave. Notified
    // means the message was sent, not that the primary accepted it.
    socket->waitForBytesWritten(timeout);
    return Notified;
}

void SingleApplicationPrivate::slotConnectionEstablished()
{
    QLocalSocket* next = server->nextPendingConnection();
    if (!next)
        return;
    // Blocks the primary's thread for at most 100 ms; a connection that sends nothing in that time
    // is dropped.
    bool valid = next->waitForReadyRead(100);
    quint32 instanceId = 0;
    char kind = 0;
    if (valid) {
        const QByteArray name = blockServerName.toLatin1();
        valid = next->read(name.size()) == name;
        if (valid) {
            if (!next->getChar(&kind))
                kind = 0;
            valid = kind == KindNewStart || kind == KindReconnect || kind == KindSecondaryStart;
        }
        if (valid) {
            const QByteArray num = next->read(4);
            valid = num.size() == 4;
            if (valid) {
                instanceId = qFromLittleEndian<quint32>(num.constData());
                QByteArray head = name;
                head.append(kind);
                head.append(num);
                // The checksum text has no length field, so the expected text is computed first
                // and exactly that many bytes are read. Anything after it stays in the socket as
                // payload.
                const QByteArray expect = SingleApplication::checksumText(
                    qChecksum(head.constData(), uint(head.size())));
                valid = next->read(expect.size()) == expect;
            }
        }
    }
    if (!valid) {
        next->close();
        delete next;
        return;
    }
    QObject::connect(next, &QLocalSocket::aboutToClose, this,
                     [this, next, instanceId]() { slotClientConnectionClosed(next, instanceId); });
    QObject::connect(next, &QLocalSocket::readyRead, this,
                     [this, next, instanceId]() { slotDataAvailable(next, instanceId); });
    // 'N' comes from a refused start and is always announced; 'S' only when the option asks for
    // it; 'R' merely opens a channel for messages.
    if (kind == KindNewStart ||
        (kind == KindSecondaryStart && (options & SingleApplication::SecondaryNotification)))
        emit q_ptr->instanceStarted();
    // Payload that arrived together with the connect message came before readyRead was connected,
    // so it has to be delivered here.
    if (next->bytesAvailable() > 0)
        emit q_ptr->receivedMessage(instanceId, next->readAll());
}

void SingleApplicationPrivate::slotDataAvailable(QLocalSocket* s, uint instanceId)
{
    emit q_ptr->receivedMessage(instanceId, s->readAll());
}

void SingleApplicationPrivate::slotClientConnectionClosed(QLocalSocket* s, uint instanceId)
{
    if (s->bytesAvailable() > 0)
        emit q_ptr->receivedMessage(instanceId, s->readAll());
    // This runs inside a signal of the same socket, so deletion must wait for the event loop.
    s->deleteLater();
}

SingleApplication::SingleApplication(int& argc, char* argv[], bool allowSecondary, int options,
                                     int timeout)
    : QApplication(argc, argv), d(new SingleApplicationPrivate(this))
{
    d->options = options;
    d->blockServerName = blockServerName();
    d->memory = new QSharedMemory;
    // The block's key names the user's runtime folder too, so that users
    // do not block each other (the key file itself lives in the temp folder).
    d->memory->setKey(d->localServerPath());

    // Creation succeeds only when no block with this key exists, so of several simultaneous starts
    // just one takes this branch.
    if (d->memory->create(sizeof(InstancesInfo), QSharedMemory::ReadWrite)) {
        d->memory->lock();
        memset(d->memory->data(), 0, sizeof(InstancesInfo));
        d->memory->unlock();
        d->becomePrimary(true);
        return;
    }
    if (d->memory->attach(QSharedMemory::ReadWrite)) {
        d->memory->lock();
        auto* info = static_cast<InstancesInfo*>(d->memory->data());
        // The block can outlive its primary while a secondary is still attached; a cleared flag
        // means the role is free.
        if (info->primary == 0) {
            d->memory->unlock();
            d->becomePrimary(false);
            return;
        }
        if (allowSecondary) {
            // Counted under the lock so that two secondaries cannot get the same number: a stored
            // 2 becomes 3, and this copy is instance 3.
            info->secondary = qToLittleEndian(qFromLittleEndian(info->secondary) + 1);
            d->instanceSerial = qFromLittleEndian(info->secondary);
            d->memory->unlock();
            if (options & SecondaryNotification)
                d->notifyPrimaryInstance(timeout, SingleApplicationPrivate::KindSecondaryStart);
            return;
        }
        // The lock is released before the knock, which may wait for the timeout; a primary that is
        // closing needs the lock in its destructor.
        d->memory->unlock();
        if (d->notifyPrimaryInstance(timeout, SingleApplicationPrivate::KindNewStart) ==
            SingleApplicationPrivate::NoServer) {
            // The block says a primary runs but no one listens: it was left
            // by a copy that was killed. Take over instead of refusing.
            delete d->socket;
            d->socket = nullptr;
            d->becomePrimary(false);
            return;
        }
    } else {
        d->notifyPrimaryInstance(timeout, SingleApplicationPrivate::KindNewStart);
    }
    // The constructor never returns on this path, so the destructor will not run. Deleting here
    // closes the socket and detaches from the block before the exit.
    delete d;
    d = nullptr;
    ::exit(0);
}

SingleApplication::~SingleApplication()
{
    delete d;
}

bool SingleApplication::isPrimaryInstance() const { return d && d->server != nullptr; }
bool SingleApplication::isSecondaryInstance() const { return d && d->instanceSerial > 0; }
quint32 SingleApplication::instanceId() const { return d ? d->instanceSerial : 0; }

bool SingleApplication::sendToPrimary(const QByteArray& message, int timeout)
{
    if (isPrimaryInstance())
        return false;
    // Sends an 'R' connect message unless a connection is already open; the payload then follows
    // on the same socket.
    d->notifyPrimaryInstance(timeout, SingleApplicationPrivate::KindReconnect);
    if (!d->socket || d->socket->state() != QLocalSocket::ConnectedState)
        return false;
    d->socket->write(message);
    const bool ok = d->socket->flush();
    d->socket->waitForBytesWritten(timeout);
    return ok;
}
