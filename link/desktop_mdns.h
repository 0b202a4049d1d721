#pragma once
// Receiver discovery: a thread that broadcasts the two probes about every
// four seconds and hands each batch of answers to its owner.
#include "link/desktop_device.h"

#include <QThread>
#include <atomic>

class QUdpSocket;

class desktop_mdns : public QThread {
    Q_OBJECT
public:
    desktop_mdns();
    ~desktop_mdns() override;

    void startDiscovery();
    // Ends the loop and waits (bounded) until it has released its sockets.
    void stopDiscovery();
    void setPaused(bool paused);

signals:
    // A QList<desktop_device>* with at least one record; the receiver owns it.
    void notifyResults(void* devices);

protected:
    void run() override;

private:
    void drain();
    void broadcastProbe(QUdpSocket* socket, const QByteArray& probe, quint16 port);

    std::atomic<int> running{0};
    std::atomic<int> stopRequest{0};
    std::atomic<int> paused{0};
    QUdpSocket* mainSocket = nullptr;
    QUdpSocket* altSocket = nullptr;
};
