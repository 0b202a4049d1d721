#pragma once
// The PC's network adapters as the host-information code sees them: one
// record per interface, in interface-index order, with the adapter kind,
// current hardware address, first IPv4 address and first default gateway.
//
// Linux has no adapter descriptions, so each record gets a short made-up
// description whose words carry the classification:
//   - wireless ("Wireless <driver> adapter", type 71): the interface has
//     /sys/class/net/<if>/wireless or phy80211, or uevent DEVTYPE=wlan;
//   - wired ("<driver> Ethernet adapter", type 6): an Ethernet-type link
//     backed by a bus device (it has a "device" link), a veth (so that the
//     program works inside network namespaces and containers), or a
//     bridge, bond or VLAN that has such a device among its ports;
//   - virtual ("Virtual <driver> Ethernet adapter", type 6): any other
//     Ethernet-type link without a device (bridges of virtual machines,
//     tap, macvlan, vxlan, dummy, ...): listed, never preferred;
//   - loopback (type 24) and every other link type (tun, ppp, ...; type 1)
//     are neither wired nor wireless and are ignored by the scans.
// A USB-attached adapter has "usb..." in its device path.
// Only an interface that is up and running reports its addresses; a down
// one reports "0.0.0.0", the way a disconnected adapter does.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace platform {

enum AdapterType {
    AdapterOther = 1,
    AdapterEthernet = 6,
    AdapterLoopback = 24,
    AdapterWireless = 71,
};

struct NetAdapter {
    QString name;         // interface name (stands in for the adapter id)
    QString description;  // see above
    int type = AdapterOther;
    QByteArray address;   // current hardware address (6 bytes for Ethernet)
    QString ipv4 = QStringLiteral("0.0.0.0");     // first IPv4 address
    QString gateway = QStringLiteral("0.0.0.0");  // first default gateway
    bool usb = false;
    bool up = false;      // up and running
};

// Where adapter facts come from. The system source reads the live kernel;
// tests put fakes or fixture trees in its place.
class NetInfoSource {
public:
    virtual ~NetInfoSource() = default;
    // False when the adapters cannot be enumerated at all.
    virtual bool adapters(QList<NetAdapter>* out) const = 0;
    // The factory-set hardware address; false when the adapter does not
    // know it (the kernel reports zeros then) or the query fails.
    virtual bool permanentAddress(const QString& name, QByteArray* out) const = 0;
    virtual bool isUsb(const QString& name) const = 0;
    // Name of the Wi-Fi network the adapter is joined to; empty if unknown.
    virtual QString wirelessNetworkName(const QString& name) const = 0;
};

// Reads a sysfs tree and /proc/net/route under the given roots. Addresses,
// driver names and the ioctl answers come from the hooks, so that a
// fixture tree can stand in for the live system.
class SysfsNetInfo : public NetInfoSource {
public:
    struct Hooks {
        // Interface name -> IPv4 addresses in the kernel's order.
        std::function<QHash<QString, QStringList>()> ipv4Addresses;
        // Driver name of an interface without a device link (veth, bridge...).
        std::function<QString(const QString&)> virtualDriver;
        std::function<bool(const QString&, QByteArray*)> permanentAddress;
        std::function<QString(const QString&)> essid;
    };
    SysfsNetInfo(const QString& sysRoot, const QString& procRoot, const Hooks& hooks);

    bool adapters(QList<NetAdapter>* out) const override;
    bool permanentAddress(const QString& name, QByteArray* out) const override;
    bool isUsb(const QString& name) const override;
    QString wirelessNetworkName(const QString& name) const override;

private:
    QString m_sys;
    QString m_proc;
    Hooks m_hooks;
};

// The live system: /sys, /proc, getifaddrs and the ethtool/wireless ioctls.
const NetInfoSource& systemNetInfo();

// Hook implementations of the live system, for reuse.
QHash<QString, QStringList> liveIpv4Addresses();
QString liveDriverName(const QString& ifname);
bool livePermanentAddress(const QString& ifname, QByteArray* out);
QString liveEssid(const QString& ifname);

}  // namespace platform
