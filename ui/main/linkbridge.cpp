#include "ui/main/linkbridge.h"

#include "app/QsLog.h"

#include <QNetworkInterface>
#include <QObject>
#include <QThread>

#ifdef LUMIVEX_HAVE_LINK_DISCOVERY
#include "link/desktop_mdns.h"
#endif
#ifdef LUMIVEX_HAVE_LINK_COMMANDS
#include "link/commandchannel.h"
#endif
#ifdef LUMIVEX_HAVE_HOST_INFO
#include "app/hardinfomanager.h"
#endif
#ifdef LUMIVEX_HAVE_VIRTUAL_MONITOR
#include "capture/virtualmonitor.h"
#endif

namespace linkbridge {

QThread* startDiscovery(QObject* receiver)
{
#ifdef LUMIVEX_HAVE_LINK_DISCOVERY
    auto* discovery = new desktop_mdns();
    QObject::connect(discovery, SIGNAL(notifyResults(void*)), receiver, SLOT(notifyResults(void*)));
    discovery->startDiscovery();
    return discovery;
#else
    Q_UNUSED(receiver);
    QLOG_ERROR() << "receiver discovery is not part of this build";
    return nullptr;
#endif
}

void stopDiscovery(QThread* discovery)
{
#ifdef LUMIVEX_HAVE_LINK_DISCOVERY
    auto* d = static_cast<desktop_mdns*>(discovery);
    d->stopDiscovery();
    if (!d->wait(3000)) {
        // A loop that does not end in time is left to the end of the process
        // rather than destroyed while it runs.
        QLOG_ERROR() << "discovery did not stop in time";
        return;
    }
    delete d;
#else
    delete discovery;
#endif
}

int passwordQueryAndGreet(const QString& receiverIp)
{
#ifdef LUMIVEX_HAVE_LINK_COMMANDS
    return CommandExchanges::dowork_CheckIP(receiverIp);
#else
    QLOG_ERROR() << "port-8121 commands are not part of this build; cannot reach" << receiverIp;
    return 1;
#endif
}

int greetWithVersion(const QString& receiverIp)
{
#ifdef LUMIVEX_HAVE_LINK_COMMANDS
    return CommandExchanges::doWork_Connect_sayHello(receiverIp);
#else
    QLOG_ERROR() << "port-8121 commands are not part of this build; cannot greet" << receiverIp;
    return 1;
#endif
}

void farewell(const QString& receiverIp)
{
#ifdef LUMIVEX_HAVE_LINK_COMMANDS
    CommandExchanges::dowork_sayByeBye(receiverIp);
#else
    QLOG_ERROR() << "port-8121 commands are not part of this build; no farewell to" << receiverIp;
#endif
}

bool plugOutVirtualMonitor()
{
#ifdef LUMIVEX_HAVE_VIRTUAL_MONITOR
    return virtualMonitorPlugOut() == 1;
#else
    QLOG_ERROR() << "virtual monitor control is not part of this build";
    return false;
#endif
}

QString networkName()
{
#ifdef LUMIVEX_HAVE_HOST_INFO
    HardInfoManager info;
    return info.getNetworkType();
#else
    return QStringLiteral("NULL");
#endif
}

}  // namespace linkbridge

bool isNetworkAlive()
{
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
        const auto flags = iface.flags();
        if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::IsRunning) ||
            (flags & QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry& entry : iface.addressEntries()) {
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol)
                return true;
        }
    }
    return false;
}
