/*
 * Holds the private state of SingleApplication: the layout of the shared block, and the object
 * that owns the block, the client socket and the local server.
 */
#pragma once
#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;
class QSharedMemory;
class SingleApplication;

struct InstancesInfo {
    // Nonzero while a primary is registered. Attached processes read this struct directly, so they
    // must agree on its layout; the padding keeps secondary at offset 4.
    quint8 primary;
    quint8 padding[3];
    quint32 secondary;  // little-endian
};

class SingleApplicationPrivate : public QObject {
    Q_OBJECT
public:
    enum ConnectionType : char { KindNewStart = 'N', KindSecondaryStart = 'S', KindReconnect = 'R' };
    enum NotifyResult { Notified, NoServer, NotReached };

    explicit SingleApplicationPrivate(SingleApplication* q);
    ~SingleApplicationPrivate() override;

    void becomePrimary(bool reset);
    NotifyResult notifyPrimaryInstance(int timeout, char kind);
    QString localServerPath() const;

    QSharedMemory* memory = nullptr;
    SingleApplication* q_ptr;
    QLocalSocket* socket = nullptr;
    // Set only in the primary; isPrimaryInstance tests this pointer.
    QLocalServer* server = nullptr;
    quint32 instanceSerial = 0;
    QString blockServerName;
    int options = 0;

public slots:
    void slotConnectionEstablished();
    void slotDataAvailable(QLocalSocket* socket, uint instanceId);
    void slotClientConnectionClosed(QLocalSocket* socket, uint instanceId);
};
