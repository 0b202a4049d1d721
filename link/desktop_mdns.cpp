/*
 * Looks for receivers on the local network from a background thread. run keeps two UDP sockets,
 * one per discovery port, and alternates between drain, which turns waiting answers into a batch
 * of records, and sending both probes. The owner's thread steers the loop only through the atomic
 * stop and pause flags; the sockets are used by the discovery thread alone. A batch leaves through
 * notifyResults as a heap list, which the receiving side must delete.
 */
#include "link/desktop_mdns.h"

#include "app/QsLog.h"
#include "platform/reserve_stack.h"
#include "platform/clock.h"

#include <QNetworkInterface>
#include <QSet>
#include <QUdpSocket>

namespace {
constexpr uint32_t kProbeIntervalMs = 4000;
// A flood of datagrams must not keep the loop from probing.
constexpr int kMaxStepsPerDrain = 1000;
// Far more receivers than any list can show, far fewer than a flood sends.
constexpr int kMaxRecordsPerBatch = 256;

// Reads the next datagram if one is waiting; empty otherwise.
QByteArray readOne(QUdpSocket* socket, QHostAddress* sender)
{
    if (!socket->hasPendingDatagrams())
        return QByteArray();
    const qint64 size = socket->pendingDatagramSize();
    // Qt reports a missing datagram or a failed read as -1; both sizes are clamped to 0, so the
    // caller sees a failure as an empty datagram.
    QByteArray data(int(qMax<qint64>(size, 0)), '\0');
    const qint64 got = socket->readDatagram(data.data(), data.size(), sender);
    data.resize(int(qMax<qint64>(got, 0)));
    return data;
}
}  // namespace

desktop_mdns::desktop_mdns() : QThread(nullptr) {}

desktop_mdns::~desktop_mdns()
{
    stopDiscovery();
}

void desktop_mdns::startDiscovery()
{
    // Both flags are set before the thread starts, because run tests them in its loop condition.
    stopRequest = 0;
    running = 1;
    start(QThread::InheritPriority);
}

void desktop_mdns::stopDiscovery()
{
    if (!isRunning())
        return;
    stopRequest = 1;
    // A pass takes at most ~150 ms; the limit only guards against a stuck system.
    if (!wait(10000)) {
        QLOG_ERROR() << "discovery did not stop in time";
    }
}

void desktop_mdns::setPaused(bool value)
{
    paused = value ? 1 : 0;
}

void desktop_mdns::run()
{
    platform::installThreadReserveStack();
    // Created here and not in the constructor, since a Qt socket must be used on the thread it
    // lives in; run also deletes them for that reason.
    mainSocket = new QUdpSocket;
    altSocket = new QUdpSocket;
    const auto mode = QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint;
    mainSocket->bind(QHostAddress::Any, PORT_DISCOVERY, mode);
    altSocket->bind(QHostAddress::Any, PORT_DISCOVERY_ALT, mode);

    const QByteArray mainProbe = DiscoveryProbe::mainProbe();
    const QByteArray altProbe = DiscoveryProbe::alternateProbe();
    uint32_t lastProbe = 0;

    while (running && !stopRequest) {
        // While paused nothing is read or sent, but the short sleep still lets a stop request be
        // noticed quickly.
        if (paused) {
            QThread::msleep(20);
            continue;
        }
        drain();
        // Unsigned subtraction survives the wrap of the tick counter: a last probe at 4294967000
        // and a current tick of 3800 give 4096, which is over 4000, so the probes go out.
        if (uint32_t(platform::tickCount() - lastProbe) > kProbeIntervalMs) {
            mainSocket->writeDatagram(mainProbe, QHostAddress::Broadcast, PORT_DISCOVERY);
            mainSocket->flush();
            broadcastProbe(mainSocket, mainProbe, PORT_DISCOVERY);
            QThread::msleep(50);
            broadcastProbe(altSocket, altProbe, PORT_DISCOVERY_ALT);
            lastProbe = platform::tickCount();
        } else {
            QThread::msleep(100);
        }
    }

    delete mainSocket;
    delete altSocket;
    mainSocket = altSocket = nullptr;
    running = 0;
    stopRequest = 0;
}

void desktop_mdns::drain()
{
    auto* found = new QList<desktop_device>;
    QSet<QString> inBatch;
    for (int step = 0; step < kMaxStepsPerDrain &&
                       (altSocket->hasPendingDatagrams() || mainSocket->hasPendingDatagrams());
         ++step) {
        QHostAddress sa, sb;
        // A step takes at most one datagram from each socket and yields at most one record, so
        // 1000 steps read no more than 2000 datagrams.
        const QByteArray a = readOne(mainSocket, &sa);
        const QByteArray b = readOne(altSocket, &sb);
        const DiscoveryReply::Choice choice = DiscoveryReply::choose(a, b);
        if (choice == DiscoveryReply::None)
            continue;
        desktop_device device;
        const bool useAlt = choice == DiscoveryReply::UseAlternate;
        if (!DiscoveryReply::parse(useAlt ? b : a, useAlt ? sb : sa, &device))
            continue;
        // The owner gets a bounded batch of distinct records; a flood of
        // answers is read and dropped here, off the window's thread.
        if (found->size() >= kMaxRecordsPerBatch)
            continue;
        // The line feeds keep the fields apart: name "ab" with sn "c" and name "a" with sn "bc"
        // stay different keys. Only repeats within one batch are dropped; a later batch can hold
        // the same device again.
        const QString key = device.ip + QLatin1Char('\n') + device.name + QLatin1Char('\n') + device.sn;
        if (inBatch.contains(key))
            continue;
        inBatch.insert(key);
        found->append(device);
    }
    if (found->isEmpty()) {
        delete found;
        return;
    }
    emit notifyResults(found);
}

void desktop_mdns::broadcastProbe(QUdpSocket* socket, const QByteArray& probe, quint16 port)
{
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& iface : interfaces) {
        // One interface can carry several addresses, and the probe goes to the broadcast address
        // of each IPv4 entry that has one.
        const auto entries = iface.addressEntries();
        for (const QNetworkAddressEntry& entry : entries) {
            if (entry.ip().protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            // Loopback and point-to-point entries have no broadcast address.
            if (entry.broadcast().isNull())
                continue;
            socket->writeDatagram(probe, entry.broadcast(), port);
            socket->flush();
        }
    }
}
