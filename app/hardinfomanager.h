#pragma once
// The PC's own network identity: preferred local IPv4 address, usable
// address list, Wi-Fi hardware address, host name and the kind of network.
// Nothing is cached; every call reads the system afresh. Callers test the
// fixed texts "UNKNOWN IP", "UNKNOWN MAC" and "NULL" for missing answers.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

namespace platform {
class NetInfoSource;
}

class HardInfoManager : public QObject {
    Q_OBJECT
public:
    HardInfoManager();
    // Reads adapters from the given source instead of the live system.
    explicit HardInfoManager(const platform::NetInfoSource* source);

    QString getLocalIp() const;
    QStringList getLocalIpList() const;
    QString getMacAddress() const;
    QString getHostName() const;
    QString getNetworkType() const;
    bool isUsbAdapter(const QString& adapterName) const;

    // Not used by the program; kept with the class.
    int getConnectionKind() const;      // 1 wired, 2 Wi-Fi only, 3 none
    QString getMachineInfo() const;     // "Vendor:..\r\nUUID:..\r\nSignature:.."
    static QByteArray parseMacText(const QString& text);  // at most 6 bytes
    QString getDiskSignature() const;
    QString getBiosSerial() const;

    // Twelve-digit text of a disk signature, as getDiskSignature gives it.
    static QString formatDiskSignature(quint32 signature);

private:
    Q_DISABLE_COPY(HardInfoManager)
    const platform::NetInfoSource* m_source;
};
