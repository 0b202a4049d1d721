#include "fake_receiver/discovery_responder.h"

#include "fake_receiver/discovery_flood.h"

#include <QNetworkDatagram>
#include <QTimer>
#include <QUdpSocket>
#include <QtEndian>

DiscoveryResponder::DiscoveryResponder(QObject* parent) : QObject(parent) {}

DiscoveryResponder::~DiscoveryResponder() = default;

bool DiscoveryResponder::start(const QHostAddress& address)
{
    mainSocket = new QUdpSocket(this);
    altSocket = new QUdpSocket(this);
    const auto mode = QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint;
    if (!mainSocket->bind(address, kMainPort, mode) || !altSocket->bind(address, kAltPort, mode))
        return false;
    connect(mainSocket, &QUdpSocket::readyRead, this, [this] { readPending(mainSocket, kMainPort); });
    connect(altSocket, &QUdpSocket::readyRead, this, [this] { readPending(altSocket, kAltPort); });
    return true;
}

// Probe, 50 bytes:
//   [0..3]   command, u32 BE = 0
//   [4..11]  zero
//   [12..15] text length, u32 BE
//   [16..19] zero
//   [20..49] text, zero padded
bool DiscoveryResponder::isProbe(const QByteArray& d, const QByteArray& text)
{
    if (d.size() != 50)
        return false;
    const auto* p = reinterpret_cast<const uchar*>(d.constData());
    if (qFromBigEndian<quint32>(p) != 0)
        return false;
    if (qFromBigEndian<quint32>(p + 12) != quint32(text.size()))
        return false;
    return d.mid(20, text.size()) == text && d.mid(20 + text.size()).count('\0') == 30 - text.size();
}

// Answer: fields joined by ':'; the second is the name, the sixth "sn=" and
// the feature word in hexadecimal. The first names the model family.
QByteArray DiscoveryResponder::mainReply() const
{
    if (!mainReply_.isNull())
        return mainReply_;
    return QStringLiteral("Tarnquill:%1:TQ-100:3.2:1:sn=%2").arg(name_, features_).toUtf8();
}

QByteArray DiscoveryResponder::altReply() const
{
    if (!altReply_.isNull())
        return altReply_;
    return QStringLiteral("KelvorHub204Zed:%1:KH-204:3.2:1:sn=%2").arg(name_, features_).toUtf8();
}

void DiscoveryResponder::readPending(QUdpSocket* socket, quint16 port)
{
    for (int guard = 0; guard < 1000 && socket->hasPendingDatagrams(); ++guard) {
        const QNetworkDatagram dg = socket->receiveDatagram();
        if (hook && hook(socket, port, dg))
            continue;
        const QByteArray data = dg.data();
        const QHostAddress from = dg.senderAddress();
        emit probeReceived(port, data, from);
        const bool main = port == kMainPort;
        if (!(main ? answerMain_ : answerAlt_))
            continue;
        if (!isProbe(data, main ? QByteArrayLiteral("FindTarnquill") : QByteArrayLiteral("FindTarnquill_Kelvor")))
            continue;
        const QByteArray reply = main ? mainReply() : altReply();
        socket->writeDatagram(reply, from, quint16(dg.senderPort()));
        emit replySent(port, reply, from);
        if (main && flood_ > 0) {
            // The crowd comes once this receiver has had time to answer the
            // alternate probe (50 ms after the main one) too: a sender drops
            // a main answer read beside an unusable alternate datagram, so
            // only the alternate answer reliably reaches it first.
            const int round = ++floodRound_;
            const quint16 toPort = quint16(dg.senderPort());
            QTimer::singleShot(kFloodDelayMs, this, [this, from, toPort, port, round] {
                const int n = sendDiscoveryFlood(from, toPort, port, flood_, [round](int i) {
                    return QStringLiteral("Tarnquill:Crowd %1-%2:TQ-100:3.2:1:sn=0").arg(round).arg(i).toUtf8();
                });
                emit floodSent(n);
            });
        }
    }
}
