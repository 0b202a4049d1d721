#pragma once
// The window's calls into the receiver link and the host information, kept
// in one place. Each says honestly when its part of the program is absent.
#include <QString>

class QObject;
class QThread;

namespace linkbridge {
// Receiver discovery running on its own thread; its notifyResults(void*)
// is connected to receiver's slot of the same name. Null when discovery is
// not part of this build.
QThread* startDiscovery(QObject* receiver);
// Ends discovery (bounded wait) and releases it.
void stopDiscovery(QThread* discovery);

// Port-8121 exchanges; each runs on the calling thread and returns a
// window-status code (0 accepted, 1 failed, 7 PIN required).
int passwordQueryAndGreet(const QString& receiverIp);
int greetWithVersion(const QString& receiverIp);
void farewell(const QString& receiverIp);

// Removes the virtual second monitor; false when that cannot be done.
bool plugOutVirtualMonitor();

// Name of the active network ("NULL" when unknown).
QString networkName();
}  // namespace linkbridge

// An interface that is up, running, not loopback, and has an IPv4 address.
bool isNetworkAlive();
