#include "ui/main/linkbridge.h"

#include "app/QsLog.h"
#include "app/clean_exit.h"
#include "app/hardinfomanager.h"
#include "capture/virtualmonitor.h"
#include "link/commandchannel.h"
#include "link/desktop_mdns.h"

#include <QNetworkInterface>
#include <QObject>
#include <QThread>

namespace linkbridge {

QThread* startDiscovery(QObject* receiver)
{
    auto* discovery = new desktop_mdns();
    QObject::connect(discovery, SIGNAL(notifyResults(void*)), receiver, SLOT(notifyResults(void*)));
    discovery->startDiscovery();
    return discovery;
}

void stopDiscovery(QThread* discovery)
{
    auto* d = static_cast<desktop_mdns*>(discovery);
    d->stopDiscovery();
    if (!d->wait(3000)) {
        // A loop that does not end in time is left to the end of the process
        // rather than destroyed while it runs.
        QLOG_ERROR() << "discovery did not stop in time";
        return;
    }
    delete d;
}

// The receiver greeted last gets the farewell of an exit that cannot go
// through the window (a lost X connection).
int passwordQueryAndGreet(const QString& receiverIp)
{
    const int status = CommandExchanges::dowork_CheckIP(receiverIp);
    if (status == 0)
        cleanexit::setGreetedReceiver(receiverIp);
    return status;
}

int greetWithVersion(const QString& receiverIp)
{
    const int status = CommandExchanges::doWork_Connect_sayHello(receiverIp);
    if (status == 0)
        cleanexit::setGreetedReceiver(receiverIp);
    return status;
}

void farewell(const QString& receiverIp)
{
    // The program may be ending: it waits for farewells under way.
    cleanexit::farewellStarted();
    if (cleanexit::greetedReceiver() == receiverIp)
        cleanexit::setGreetedReceiver(QString());
    CommandExchanges::dowork_sayByeBye(receiverIp);
    cleanexit::farewellDone();
}

bool plugOutVirtualMonitor()
{
    return virtualMonitorPlugOut() == 1;
}

QString networkName()
{
    HardInfoManager info;
    return info.getNetworkType();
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
