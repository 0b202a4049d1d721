/*
 * Builds the adapter list from sysfs and the kernel's routing table, with hooks supplying what
 * those files do not hold. adapters() first collects gateways and addresses by interface name,
 * then walks the interfaces, classifies each one, joins in the collected data and sorts by
 * interface index. The live functions further down implement the hooks with getifaddrs and ioctls,
 * and systemNetInfo() binds them to the real /sys and /proc. Nothing is cached between calls, so
 * each query sees the current state.
 */
#include "platform/netinfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/ethtool.h>
#include <linux/sockios.h>
#include <linux/wireless.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr int kArphrdEther = 1;
constexpr int kArphrdLoopback = 772;
constexpr unsigned kRouteUp = 0x1;
constexpr unsigned kRouteGateway = 0x2;

// An unreadable file gives the same empty string as an empty one, so the numeric conversions of
// the callers then yield 0 or report failure.
QString readText(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll()).trimmed();
}

// The '=' is part of the prefix, so a key does not match a longer key that begins with it.
QString ueventValue(const QString& dir, const QString& key)
{
    const QStringList lines = readText(dir + QStringLiteral("/uevent")).split(QLatin1Char('\n'));
    const QString prefix = key + QLatin1Char('=');
    for (const QString& line : lines) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size());
    }
    return QString();
}

// "00:1a:ff" gives the three bytes 00 1A FF. One bad part, such as "1ff" or "zz", discards the
// whole address instead of returning a shortened one. The number of bytes is not checked.
QByteArray parseHardwareAddress(const QString& text)
{
    QByteArray out;
    for (const QString& part : text.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        bool ok = false;
        const uint v = part.toUInt(&ok, 16);
        if (!ok || v > 0xff)
            return QByteArray();
        out.append(char(v));
    }
    return out;
}

// Socket for interface ioctls; -1 when none can be made.
class IoctlSocket {
public:
    IoctlSocket() : m_fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {}
    ~IoctlSocket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int fd() const { return m_fd; }

private:
    int m_fd;
};

// `data` must point to an ethtool structure with its cmd field filled in; the kernel reads the
// request from it and writes the answer back into the same memory.
bool ethtoolRequest(const QString& ifname, void* data)
{
    IoctlSocket s;
    if (s.fd() < 0)
        return false;
    struct ifreq ifr {};
    const QByteArray name = ifname.toLocal8Bit();
    // IFNAMSIZ counts the terminating zero, so a name may have at most 15 bytes. A longer one is
    // refused, because a truncated name could address another interface.
    if (name.isEmpty() || name.size() >= IFNAMSIZ)
        return false;
    qstrncpy(ifr.ifr_name, name.constData(), IFNAMSIZ);
    ifr.ifr_data = static_cast<char*>(data);
    return ::ioctl(s.fd(), SIOCETHTOOL, &ifr) == 0;
}

}  // namespace

SysfsNetInfo::SysfsNetInfo(const QString& sysRoot, const QString& procRoot, const Hooks& hooks)
    : m_sys(sysRoot), m_proc(procRoot), m_hooks(hooks)
{
}

// Returns false only when the class/net directory is missing; a directory without interfaces gives
// true and an empty list. A missing route file merely leaves the gateways at their default.
bool SysfsNetInfo::adapters(QList<NetAdapter>* out) const
{
    out->clear();
    const QString netDir = m_sys + QStringLiteral("/class/net");
    QDir dir(netDir);
    if (!dir.exists())
        return false;

    // First default gateway of each interface, in routing-table order.
    QHash<QString, QString> gateways;
    const QStringList routeLines = readText(m_proc + QStringLiteral("/net/route")).split(QLatin1Char('\n'));
    for (int i = 1; i < routeLines.size(); ++i) {
        const QStringList f = routeLines[i].split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        if (f.size() < 8)
            continue;
        bool ok1 = false, ok2 = false, ok3 = false, ok4 = false;
        const quint32 dest = f[1].toUInt(&ok1, 16);
        const quint32 gw = f[2].toUInt(&ok2, 16);
        const uint flags = f[3].toUInt(&ok3, 16);
        const quint32 mask = f[7].toUInt(&ok4, 16);
        if (!(ok1 && ok2 && ok3 && ok4) || dest != 0 || mask != 0)
            continue;
        // Both flags are required, since a default route without a gateway has no address to
        // report. The contains() test keeps the first gateway of an interface when several are
        // listed.
        if ((flags & (kRouteUp | kRouteGateway)) != (kRouteUp | kRouteGateway) || gateways.contains(f[0]))
            continue;
        // The kernel prints the address in network byte order as a host integer.
        struct in_addr a;
        // On a little-endian machine "0101A8C0" lies in memory as C0 A8 01 01, which inet_ntop
        // prints as 192.168.1.1. A byte swap here would reverse the address.
        a.s_addr = gw;
        char buf[INET_ADDRSTRLEN] = {};
        if (::inet_ntop(AF_INET, &a, buf, sizeof buf))
            gateways.insert(f[0], QString::fromLatin1(buf));
    }

    const QHash<QString, QStringList> addresses =
        m_hooks.ipv4Addresses ? m_hooks.ipv4Addresses() : QHash<QString, QStringList>();

    // The index is needed only for sorting and does not reach the caller.
    struct Entry {
        int index;
        NetAdapter adapter;
    };
    QList<Entry> entries;
    const QStringList names = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System);
    for (const QString& name : names) {
        const QString ifDir = netDir + QLatin1Char('/') + name;
        const int type = readText(ifDir + QStringLiteral("/type")).toInt();
        bool flagsOk = false;
        // The file holds hexadecimal text with a 0x prefix, which toUInt accepts in base 16:
        // "0x1003" has the IFF_UP bit (0x1) set.
        const uint ifFlags = readText(ifDir + QStringLiteral("/flags")).toUInt(&flagsOk, 16);
        const bool loopback = type == kArphrdLoopback || (flagsOk && (ifFlags & IFF_LOOPBACK));
        const bool hasDevice = QFileInfo::exists(ifDir + QStringLiteral("/device"));
        const QString devtype = ueventValue(ifDir, QStringLiteral("DEVTYPE"));

        QString driver;
        // The name comes from the first source that has one: the target of the device's driver
        // link, the hook, the DEVTYPE of the uevent file, and last the word "network".
        if (hasDevice)
            driver = QFileInfo(QFileInfo(ifDir + QStringLiteral("/device/driver")).symLinkTarget()).fileName();
        if (driver.isEmpty() && m_hooks.virtualDriver)
            driver = m_hooks.virtualDriver(name);
        if (driver.isEmpty())
            driver = devtype.isEmpty() ? QStringLiteral("network") : devtype;

        NetAdapter a;
        a.name = name;
        a.address = parseHardwareAddress(readText(ifDir + QStringLiteral("/address")));
        a.usb = isUsb(name);
        // The kernel refuses to read carrier on an interface that is down, which leaves an empty
        // string here. An interface that is enabled but has no link reads "0", so it counts as
        // down too.
        a.up = flagsOk && (ifFlags & IFF_UP) && readText(ifDir + QStringLiteral("/carrier")) == QLatin1String("1");
        const bool wireless = QFileInfo::exists(ifDir + QStringLiteral("/wireless")) ||
                              QFileInfo::exists(ifDir + QStringLiteral("/phy80211")) ||
                              devtype == QLatin1String("wlan");

        // The order matters: Wi-Fi interfaces usually carry the Ethernet link type as well, so
        // they must be recognised before the type is compared.
        if (loopback) {
            a.type = AdapterLoopback;
            a.description = QStringLiteral("Loopback adapter");
        } else if (wireless) {
            a.type = AdapterWireless;
            a.description = QStringLiteral("Wireless %1 adapter").arg(driver);
        } else if (type != kArphrdEther) {
            a.type = AdapterOther;
            a.description = QStringLiteral("%1 adapter").arg(driver);
        } else {
            a.type = AdapterEthernet;
            bool physical = hasDevice || driver == QLatin1String("veth");
            if (!physical) {
                // A bridge, bond or VLAN over a real port carries the real network.
                QStringList ports;
                const QDir brif(ifDir + QStringLiteral("/brif"));
                if (brif.exists())
                    ports = brif.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
                // A stacked interface has one "lower_<name>" link for each interface beneath it;
                // cutting off six characters turns "lower_eth0" into "eth0".
                const QStringList lowers =
                    QDir(ifDir).entryList({QStringLiteral("lower_*")}, QDir::AllEntries | QDir::System);
                for (const QString& l : lowers)
                    ports << l.mid(6);
                // One port with a device link and no wireless marks is enough. Only direct ports
                // are looked at, not the ports of a port.
                for (const QString& p : ports) {
                    const QString portDir = netDir + QLatin1Char('/') + p;
                    if (QFileInfo::exists(portDir + QStringLiteral("/device")) &&
                        !QFileInfo::exists(portDir + QStringLiteral("/wireless")) &&
                        !QFileInfo::exists(portDir + QStringLiteral("/phy80211"))) {
                        physical = true;
                        break;
                    }
                }
            }
            a.description = physical ? QStringLiteral("%1 Ethernet adapter").arg(driver)
                                     : QStringLiteral("Virtual %1 Ethernet adapter").arg(driver);
        }
        if (a.up) {
            const QStringList ips = addresses.value(name);
            if (!ips.isEmpty())
                a.ipv4 = ips.first();
            a.gateway = gateways.value(name, QStringLiteral("0.0.0.0"));
        }
        entries.append({readText(ifDir + QStringLiteral("/ifindex")).toInt(), a});
    }
    // Entries with equal indices, such as the 0 of an unreadable ifindex, stay in directory order.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& x, const Entry& y) { return x.index < y.index; });
    for (const Entry& e : entries)
        out->append(e.adapter);
    return true;
}

bool SysfsNetInfo::permanentAddress(const QString& name, QByteArray* out) const
{
    // An unset hook means "not known"; calling an empty std::function would throw.
    return m_hooks.permanentAddress && m_hooks.permanentAddress(name, out);
}

bool SysfsNetInfo::isUsb(const QString& name) const
{
    // Resolves the device link to its real place in the device tree. The result is empty when
    // there is no such link, so virtual interfaces are not USB.
    const QString device = QFileInfo(m_sys + QStringLiteral("/class/net/") + name + QStringLiteral("/device"))
                               .canonicalFilePath();
    if (device.isEmpty())
        return false;
    // Matches the root hub directory, as in ".../usb1/1-2/1-2:1.0". The digits are required, so a
    // directory called "usbnet" does not count.
    static const QRegularExpression usbHub(QStringLiteral("/usb\\d+(/|$)"));
    return usbHub.match(device).hasMatch();
}

QString SysfsNetInfo::wirelessNetworkName(const QString& name) const
{
    return m_hooks.essid ? m_hooks.essid(name) : QString();
}

QHash<QString, QStringList> liveIpv4Addresses()
{
    QHash<QString, QStringList> out;
    struct ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return out;
    for (struct ifaddrs* i = list; i; i = i->ifa_next) {
        // getifaddrs lists an interface once for each address, and ifa_addr is null for an entry
        // without one. IPv6 and link-layer entries are skipped.
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !i->ifa_name)
            continue;
        char buf[INET_ADDRSTRLEN] = {};
        const auto* sin = reinterpret_cast<const struct sockaddr_in*>(i->ifa_addr);
        if (::inet_ntop(AF_INET, &sin->sin_addr, buf, sizeof buf))
            out[QString::fromLocal8Bit(i->ifa_name)].append(QString::fromLatin1(buf));
    }
    ::freeifaddrs(list);
    return out;
}

QString liveDriverName(const QString& ifname)
{
    struct ethtool_drvinfo info {};
    info.cmd = ETHTOOL_GDRVINFO;
    if (!ethtoolRequest(ifname, &info))
        return QString();
    // The length is bounded by the field size in case the name fills it without a terminating
    // zero.
    return QString::fromLatin1(info.driver, int(qstrnlen(info.driver, sizeof info.driver)));
}

bool livePermanentAddress(const QString& ifname, QByteArray* out)
{
    // struct ethtool_perm_addr followed by room for the address.
    alignas(struct ethtool_perm_addr) unsigned char buf[sizeof(struct ethtool_perm_addr) + 32] = {};
    auto* req = reinterpret_cast<struct ethtool_perm_addr*>(buf);
    req->cmd = ETHTOOL_GPERMADDR;
    // Tells the kernel how much room follows the header. The kernel overwrites it with the real
    // address length, which is why it is checked again before the bytes are copied.
    req->size = 32;
    if (!ethtoolRequest(ifname, buf) || req->size == 0 || req->size > 32)
        return false;
    const QByteArray bytes(reinterpret_cast<const char*>(buf + sizeof(struct ethtool_perm_addr)), int(req->size));
    // Drivers that do not know the factory address leave it zeroed.
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == 0; }))
        return false;
    *out = bytes;
    return true;
}

QString liveEssid(const QString& ifname)
{
    IoctlSocket s;
    if (s.fd() < 0)
        return QString();
    const QByteArray name = ifname.toLocal8Bit();
    if (name.isEmpty() || name.size() >= IFNAMSIZ)
        return QString();
    // One byte more than the kernel is offered, so the text stays terminated at full length.
    char essid[IW_ESSID_MAX_SIZE + 1] = {};
    struct iwreq req {};
    qstrncpy(req.ifr_name, name.constData(), IFNAMSIZ);
    req.u.essid.pointer = essid;
    req.u.essid.length = IW_ESSID_MAX_SIZE;
    if (::ioctl(s.fd(), SIOCGIWESSID, &req) != 0)
        return QString();
    // The returned length is clamped to the buffer, and the text also ends at the first zero byte
    // in case the length includes one.
    const int len = qMin<int>(req.u.essid.length, IW_ESSID_MAX_SIZE);
    return QString::fromUtf8(essid, int(qstrnlen(essid, size_t(len))));
}

const NetInfoSource& systemNetInfo()
{
    // Created on the first call and kept until the program exits, so the returned reference stays
    // valid for callers that store it.
    static const SysfsNetInfo live(QStringLiteral("/sys"), QStringLiteral("/proc"),
                                   SysfsNetInfo::Hooks{liveIpv4Addresses, liveDriverName,
                                                       livePermanentAddress, liveEssid});
    return live;
}

}  // namespace platform
