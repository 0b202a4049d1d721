#include "link/session_host_facts.h"

#include <QHostInfo>
#include <QNetworkInterface>

// The first interface that is up, running, not loopback and has an IPv4
// address gives both the address and the MAC, so the two always belong to
// the same adapter.
SessionHostFacts readSessionHostFacts()
{
    SessionHostFacts facts;
    facts.hostName = QHostInfo::localHostName();
    facts.localIp = QStringLiteral("UNKNOWN IP");
    facts.macAddress = QStringLiteral("UNKNOWN MAC");
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& nic : interfaces) {
        const auto flags = nic.flags();
        if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::IsRunning) ||
            (flags & QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry& entry : nic.addressEntries()) {
            if (entry.ip().protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            facts.localIp = entry.ip().toString();
            QString mac = nic.hardwareAddress();
            QString digits = mac;
            digits.remove(QLatin1Char(':'));
            if (!digits.isEmpty() && digits.count(QLatin1Char('0')) != digits.size())
                facts.macAddress = mac.toUpper();
            return facts;
        }
    }
    return facts;
}
