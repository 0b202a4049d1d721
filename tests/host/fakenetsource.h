/*
 * Stands in for the system's adapter queries with plain fields a test fills in directly, while the
 * helpers below build the list from short text rows in the order given.
 */
#pragma once
// An adapter list given by the test, with optional factory addresses,
// USB attachment and Wi-Fi network names.
#include "platform/netinfo.h"

#include <QSet>

class FakeNetSource : public platform::NetInfoSource {
public:
    QList<platform::NetAdapter> list;
    QHash<QString, QByteArray> permanent;
    QSet<QString> usb;
    QHash<QString, QString> ssid;
    bool fail = false;

    bool adapters(QList<platform::NetAdapter>* out) const override
    {
        *out = fail ? QList<platform::NetAdapter>() : list;
        return !fail;
    }
    bool permanentAddress(const QString& name, QByteArray* out) const override
    {
        // An unlisted name means no factory address is known; out is then left untouched.
        if (!permanent.contains(name))
            return false;
        *out = permanent.value(name);
        return true;
    }
    bool isUsb(const QString& name) const override { return usb.contains(name); }
    QString wirelessNetworkName(const QString& name) const override { return ssid.value(name); }
};

// "kind|description|ip|gateway" rows; kind is eth, wifi, other.
inline platform::NetAdapter fakeAdapter(const QString& row, int n)
{
    const QStringList f = row.split(QLatin1Char('|'));
    platform::NetAdapter a;
    a.name = QStringLiteral("if%1").arg(n);
    a.type = f[0] == QLatin1String("eth")    ? platform::AdapterEthernet
             : f[0] == QLatin1String("wifi") ? platform::AdapterWireless
                                             : platform::AdapterOther;
    a.description = f.value(1);
    a.ipv4 = f.value(2, QStringLiteral("0.0.0.0"));
    a.gateway = f.value(3, QStringLiteral("0.0.0.0"));
    // Starting at 0x10 keeps the last byte at two hex digits: row 0 ends in 10, row 3 in 13.
    a.address = QByteArray::fromHex(QByteArray("0a1b2c3d4e") + QByteArray::number(0x10 + n, 16));
    // A row without an address therefore describes an adapter that is down.
    a.up = a.ipv4 != QLatin1String("0.0.0.0");
    return a;
}

inline FakeNetSource fakeSource(const QStringList& rows)
{
    FakeNetSource s;
    for (int i = 0; i < rows.size(); ++i)
        s.list.append(fakeAdapter(rows[i], i));
    return s;
}
