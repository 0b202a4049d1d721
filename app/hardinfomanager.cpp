/*
 * Answers queries about the machine from the adapter list of m_source and, for a few, from /sys
 * and the first disk. The adapter queries sort each entry into wired, Wi-Fi or neither by its
 * description and type, and the order of the list then decides between equals. getLocalIp and
 * getConnectionKind share one scan and so agree with each other; getNetworkType uses its own rules
 * and prefers Wi-Fi.
 */
#include "app/hardinfomanager.h"

#include "app/settings.h"
#include "platform/netinfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostInfo>

namespace {

const QString kUnknownIp = QStringLiteral("UNKNOWN IP");
const QString kUnknownMac = QStringLiteral("UNKNOWN MAC");

bool isVirtualForAddress(const platform::NetAdapter& a)
{
    const QString d = a.description.toLower();
    return d.contains(QLatin1String("vmware")) || d.contains(QLatin1String("virtual"));
}

bool isWired(const platform::NetAdapter& a)
{
    return a.description.toLower().contains(QLatin1String("ethernet")) ||
           a.description.contains(QLatin1String("PCI")) || a.type == platform::AdapterEthernet;
}

// Testing isWired first keeps the two classes apart. The description outranks the type there: an
// adapter of wireless type described as "Wireless PCI Card" is wired.
bool isWifi(const platform::NetAdapter& a)
{
    return !isWired(a) && a.type == platform::AdapterWireless;
}

// Besides the words that isVirtualForAddress looks for, this rejects "direct", as in Wi-Fi Direct
// adapters.
bool excludedForHardwareAddress(const platform::NetAdapter& a)
{
    const QString d = a.description.toLower();
    return d.contains(QLatin1String("virtual")) || d.contains(QLatin1String("direct")) ||
           d.contains(QLatin1String("vmware"));
}

bool usable(const QString& ip)
{
    return ip != QLatin1String("0.0.0.0") && ip != QLatin1String("127.0.0.1");
}

QString hexDigits(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.left(6).toHex());
}

// The wired/Wi-Fi scan shared by getLocalIp and getConnectionKind.
void preferredAddresses(const platform::NetInfoSource& source, QString* wired, QString* wifi)
{
    QList<platform::NetAdapter> list;
    if (!source.adapters(&list))
        return;
    for (const platform::NetAdapter& a : list) {
        if (isVirtualForAddress(a))
            continue;
        if (isWired(a)) {
            if (usable(a.ipv4)) {
                *wired = a.ipv4;
                return;
            }
        } else if (isWifi(a)) {
            if (usable(a.ipv4))
                *wifi = a.ipv4;
        }
    }
}

// A file that is absent or closed to this user reads as empty text, the same as an empty file.
// Trimming removes the newline that ends such entries.
QString readSysText(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll()).trimmed();
}

}  // namespace

HardInfoManager::HardInfoManager() : m_source(&platform::systemNetInfo()) {}

// The source is borrowed: it is read by every later adapter query and not freed here, so it must
// not be null and must outlive this object.
HardInfoManager::HardInfoManager(const platform::NetInfoSource* source) : m_source(source) {}

QString HardInfoManager::getLocalIp() const
{
    QString wired, wifi;
    preferredAddresses(*m_source, &wired, &wifi);
    if (!wired.isEmpty())
        return wired;
    if (!wifi.isEmpty())
        return wifi;
    debugTrace("ip is NULL");
    return kUnknownIp;
}

QStringList HardInfoManager::getLocalIpList() const
{
    QStringList out;
    QList<platform::NetAdapter> list;
    if (!m_source->adapters(&list))
        return out;
    for (const platform::NetAdapter& a : list) {
        if ((isWired(a) || isWifi(a)) && usable(a.ipv4) && a.gateway != QLatin1String("0.0.0.0"))
            out.append(a.ipv4);
    }
    return out;
}

QString HardInfoManager::getMacAddress() const
{
    QString result;
    QList<platform::NetAdapter> list;
    if (m_source->adapters(&list)) {
        for (const platform::NetAdapter& a : list) {
            if (a.type != platform::AdapterWireless || isUsbAdapter(a.name) || excludedForHardwareAddress(a))
                continue;
            debugTrace("\tAdapter Name: \t%s\n", a.name.toUtf8().constData());
            debugTrace("\tAdapter Desc: \t%s\n", a.description.toUtf8().constData());
            // With several adapters lacking a factory address, the first
            // non-zero current address stands in: callers expect one address.
            const QString current = hexDigits(a.address);
            if (result.isEmpty() || result.count(QLatin1Char('0')) == result.size())
                result = current;
            debugTrace("\tAdapter current address: \t%s\n", current.toUtf8().constData());
            QByteArray permanent;
            if (!m_source->permanentAddress(a.name, &permanent) || permanent.size() < 6)
                continue;
            const QString digits = hexDigits(permanent);
            result.clear();
            for (int i = 0; i < digits.size(); i += 2) {
                if (i)
                    result += QLatin1Char(':');
                result += digits.midRef(i, 2);
            }
            debugTrace("\tAdapter origin mac address: \t%s\n", result.toUtf8().constData());
            break;
        }
    }
    if (result.isEmpty() || result.count(QLatin1Char('0')) == result.size())
        return kUnknownMac;
    debugTrace("MAC:%s", result.toUtf8().constData());
    return result;
}

QString HardInfoManager::getHostName() const
{
    return QHostInfo::localHostName();
}

QString HardInfoManager::getNetworkType() const
{
    // Active: up and running with a usable IPv4 address. Virtual adapters
    // (bridges of virtual machines and the like) are not a network.
    QList<platform::NetAdapter> list;
    if (!m_source->adapters(&list))
        return QStringLiteral("NULL");
    bool ethernet = false;
    for (const platform::NetAdapter& a : list) {
        if (!a.up || !usable(a.ipv4) || isVirtualForAddress(a))
            continue;
        // Wi-Fi returns at once, while a wired adapter is only remembered, so Wi-Fi wins wherever
        // it stands in the list. Without a network name the adapter name is returned, which keeps
        // the answer distinct from "NULL".
        if (isWifi(a)) {
            const QString ssid = m_source->wirelessNetworkName(a.name);
            return ssid.isEmpty() ? a.name : ssid;
        }
        if (isWired(a))
            ethernet = true;
    }
    return ethernet ? QStringLiteral("Ethernet") : QStringLiteral("NULL");
}

bool HardInfoManager::isUsbAdapter(const QString& adapterName) const
{
    return m_source->isUsb(adapterName);
}

int HardInfoManager::getConnectionKind() const
{
    QString wired, wifi;
    preferredAddresses(*m_source, &wired, &wifi);
    if (!wired.isEmpty())
        return 1;
    return wifi.isEmpty() ? 3 : 2;
}

QString HardInfoManager::getMachineInfo() const
{
    // The three labels are present even when their values cannot be read.
    return QStringLiteral("Vendor:") + readSysText(QStringLiteral("/sys/class/dmi/id/sys_vendor")) +
           QStringLiteral("\r\nUUID:") + readSysText(QStringLiteral("/sys/class/dmi/id/product_uuid")) +
           QStringLiteral("\r\nSignature:") + getDiskSignature();
}

QByteArray HardInfoManager::parseMacText(const QString& text)
{
    QByteArray out;
    const QStringList parts = text.split(QLatin1Char(':'));
    for (const QString& p : parts) {
        // Empty parts are skipped, unreadable ones become 0 and larger values keep their low byte:
        // "a0::zz:1ff" gives the bytes a0 00 ff. The result can thus be shorter than six bytes.
        if (p.isEmpty())
            continue;
        if (out.size() == 6)
            break;
        bool ok = false;
        const uint v = p.toUInt(&ok, 16);
        out.append(char(ok ? (v & 0xff) : 0));
    }
    return out;
}

QString HardInfoManager::formatDiskSignature(quint32 signature)
{
    QString text = QString::number(signature);
    if (text.size() > 12)
        text = text.right(12);
    // A 32-bit number has at most ten digits, so there is always something to fill. The zeros go
    // on the right: 1234 becomes "123400000000". Signature 0 gives only zeros and is returned as
    // empty text below.
    while (text.size() < 12)
        text += QLatin1Char('0');
    if (text.count(QLatin1Char('0')) == text.size())
        return QString();
    return text;
}

QString HardInfoManager::getDiskSignature() const
{
    // The MBR disk signature (4 bytes at offset 440) of the first disk
    // backed by a device; needs read access to the disk, empty otherwise.
    const QStringList disks = QDir(QStringLiteral("/sys/block")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    for (const QString& d : disks) {
        // Loop and RAM disks have no "device" entry and are passed over.
        if (!QFileInfo::exists(QStringLiteral("/sys/block/") + d + QStringLiteral("/device")))
            continue;
        QFile f(QStringLiteral("/dev/") + d);
        // A failure on the first real disk ends the search, so the signature of another disk is
        // never given in its place.
        if (!f.open(QIODevice::ReadOnly) || !f.seek(440))
            return QString();
        const QByteArray b = f.read(4);
        if (b.size() != 4)
            return QString();
        // The signature is stored low byte first: 78 56 34 12 reads as 0x12345678. The cast to
        // quint8 stops bytes above 0x7F from being sign-extended into the higher ones.
        const quint32 sig = quint32(quint8(b[0])) | quint32(quint8(b[1])) << 8 | quint32(quint8(b[2])) << 16 |
                            quint32(quint8(b[3])) << 24;
        return formatDiskSignature(sig);
    }
    return QString();
}

QString HardInfoManager::getBiosSerial() const
{
    return readSysText(QStringLiteral("/sys/class/dmi/id/product_serial"));
}
