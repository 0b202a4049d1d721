// The adapter rules of the host information on fake adapter lists, and the
// Linux classification of interfaces on fixture sysfs/proc trees.
#include "app/hardinfomanager.h"
#include "host/fakenetsource.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A small sysfs/proc tree: interfaces under class/net, devices under devices/.
class FixtureTree {
public:
    // Creates class/net up front, so the tree can be listed before the first interface is added.
    // The proc side stays absent until setRoutes() is called.
    FixtureTree() { QDir(m_dir.path()).mkpath(QStringLiteral("sys/class/net")); }
    QString sys() const { return m_dir.path() + QStringLiteral("/sys"); }
    QString proc() const { return m_dir.path() + QStringLiteral("/proc"); }

    // spec: "name:key=value,key=value" with keys type, flags, carrier,
    // address, ifindex, device (a device path, optionally with driver=),
    // driver, uevent (DEVTYPE), wireless, phy, brif (port list with +), lower.
    void addInterface(const QString& name, const QHash<QString, QString>& k)
    {
        const QString dir = sys() + QStringLiteral("/class/net/") + name;
        QDir().mkpath(dir);
        // Defaults describe a plain Ethernet interface that is up and has a carrier; a spec names
        // just what differs. Bit 0 of flags is the Linux "up" bit, so 0x1003 is up and 0x1002 is
        // not.
        write(dir + QStringLiteral("/type"), k.value(QStringLiteral("type"), QStringLiteral("1")));
        write(dir + QStringLiteral("/flags"), k.value(QStringLiteral("flags"), QStringLiteral("0x1003")));
        write(dir + QStringLiteral("/carrier"), k.value(QStringLiteral("carrier"), QStringLiteral("1")));
        write(dir + QStringLiteral("/address"), k.value(QStringLiteral("address"), QStringLiteral("02:00:00:00:00:01")));
        write(dir + QStringLiteral("/ifindex"), k.value(QStringLiteral("ifindex"), QStringLiteral("2")));
        // DEVTYPE is left out, not written empty, when the spec has no devtype key, as with an
        // ordinary wired port.
        QString uevent = QStringLiteral("INTERFACE=") + name + QLatin1Char('\n');
        if (k.contains(QStringLiteral("devtype")))
            uevent += QStringLiteral("DEVTYPE=") + k.value(QStringLiteral("devtype")) + QLatin1Char('\n');
        write(dir + QStringLiteral("/uevent"), uevent);
        if (k.contains(QStringLiteral("device"))) {
            // The text of the device path matters as well as its existence: the classification
            // rows expected to be USB are the ones with a usbN directory in it.
            const QString dev = sys() + QStringLiteral("/devices/") + k.value(QStringLiteral("device"));
            QDir().mkpath(dev);
            QFile::link(dev, dir + QStringLiteral("/device"));
            // A driver is tied to a device, so a driver key without a device key has no effect.
            // The name can be read from the last component of the link target, e.g.
            // bus/drivers/e1000e.
            if (k.contains(QStringLiteral("driver"))) {
                const QString drv = sys() + QStringLiteral("/bus/drivers/") + k.value(QStringLiteral("driver"));
                QDir().mkpath(drv);
                QFile::link(drv, dev + QStringLiteral("/driver"));
            }
        }
        // wireless and phy are flags: their presence creates an empty directory and their value is
        // ignored.
        if (k.contains(QStringLiteral("wireless")))
            QDir().mkpath(dir + QStringLiteral("/wireless"));
        if (k.contains(QStringLiteral("phy")))
            QDir().mkpath(dir + QStringLiteral("/phy80211"));
        // A missing brif key gives an empty string, which splits into no parts. The brif directory
        // is then not created at all, and that is how the "bridge without ports" row looks on
        // disk.
        for (const QString& p : k.value(QStringLiteral("brif")).split(QLatin1Char('+'), Qt::SkipEmptyParts)) {
            QDir().mkpath(dir + QStringLiteral("/brif"));
            write(dir + QStringLiteral("/brif/") + p, QString());
        }
        // The link name carries the lower interface: lower=eno1 gives lower_eno1 pointing at
        // class/net/eno1.
        for (const QString& p : k.value(QStringLiteral("lower")).split(QLatin1Char('+'), Qt::SkipEmptyParts))
            QFile::link(sys() + QStringLiteral("/class/net/") + p, dir + QStringLiteral("/lower_") + p);
    }

    void setRoutes(const QString& lines)
    {
        QDir().mkpath(proc() + QStringLiteral("/net"));
        // The column header comes first, as in the kernel's table, so a reader has to skip one
        // line. Each route in lines must bring its own newline.
        write(proc() + QStringLiteral("/net/route"),
              QStringLiteral("Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n") +
                  lines);
    }

private:
    // A failing QVERIFY marks the test as failed but, by default, returns just from this helper,
    // so the calling test still runs on. The newline appended to the text imitates sysfs
    // attributes, which readers have to trim. The file is closed, and so flushed, when f goes out
    // of scope.
    static void write(const QString& path, const QString& text)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8() + "\n");
    }
    // Deletes the whole tree when the fixture is destroyed, so the fixture must outlive whatever
    // reads from its paths.
    QTemporaryDir m_dir;
};

// Parses a spec such as "ifindex=4,devtype=bridge,brif=eno1+vnet0" into three entries. Commas
// separate the pairs, which is why lists inside a value use a plus sign. A repeated key keeps its
// last value.
QHash<QString, QString> keys(const QString& text)
{
    QHash<QString, QString> out;
    for (const QString& kv : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const int eq = kv.indexOf(QLatin1Char('='));
        // For a bare word such as "wireless", eq is -1; left(-1) returns the whole string, so the
        // word becomes the key with the value "1".
        out.insert(kv.left(eq), eq < 0 ? QStringLiteral("1") : kv.mid(eq + 1));
    }
    return out;
}

}  // namespace

// QtTest runs each private slot as a test and, where a slot of the same name ending in _data
// exists, runs it once per row of that table. Tests with fakeSource() check how HardInfoManager
// chooses among adapters; those with FixtureTree check how SysfsNetInfo builds the adapter list.
// addressesAndGateways() joins both halves. The manager is given a pointer to its source, so the
// source is a named local that outlives it.
class TestHostInfoRules : public QObject {
    Q_OBJECT
private slots:
    void localIp_data()
    {
        // Rows read "kind|description|address|gateway", with the trailing parts optional. Column
        // names and types must match the QFETCH calls in the test.
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("expected");
        QTest::newRow("wifi before wired: wired wins")
            << QStringList{"wifi|Intel Wireless|198.18.1.5", "eth|Realtek PCIe GbE Family Controller|198.19.0.7"}
            << "198.19.0.7";
        // Opposite tie-break to the wired case below: the last usable Wi-Fi address wins, but the
        // first usable wired one.
        QTest::newRow("two wifi: the later wins")
            << QStringList{"wifi|Wireless A|198.18.1.5", "wifi|Wireless B|198.18.2.6"} << "198.18.2.6";
        QTest::newRow("first usable wired wins")
            << QStringList{"eth|e1000 Ethernet|0.0.0.0", "eth|a Ethernet|198.19.0.1", "eth|b Ethernet|198.19.0.2"}
            << "198.19.0.1";
        // Both wired rows have usable addresses and still lose to Wi-Fi. The second spells the
        // word in capitals, so the match must ignore case; the first does not contain the word at
        // all.
        QTest::newRow("virtual in any case is skipped")
            << QStringList{"eth|VMware Network Adapter VMnet8|198.18.88.1", "eth|Hyper-V VIRTUAL Ethernet|172.16.0.1",
                           "wifi|Wireless|198.18.1.9"}
            << "198.18.1.9";
        // The kind is "other" here, so the description alone makes the adapter wired. The next row
        // shows that this match, unlike the one for virtual, depends on case.
        QTest::newRow("wired by PCI in the description")
            << QStringList{"wifi|Wireless|198.18.1.9", "other|PCI bus adapter|198.19.11.1"} << "198.19.11.1";
        QTest::newRow("pci in lower case is not wired")
            << QStringList{"wifi|Wireless|198.18.1.9", "other|pci bus adapter|198.19.11.1"} << "198.18.1.9";
        QTest::newRow("wired by description despite the wireless type")
            << QStringList{"wifi|USB Ethernet bridge|198.19.22.2", "wifi|Wireless|198.18.1.9"} << "198.19.22.2";
        QTest::newRow("only loopback and unset addresses")
            << QStringList{"other|Loopback|127.0.0.1", "eth|Ethernet|127.0.0.1", "eth|Ethernet|0.0.0.0"}
            << "UNKNOWN IP";
        QTest::newRow("other kinds are ignored") << QStringList{"other|tun adapter|198.19.80.2"} << "UNKNOWN IP";
        QTest::newRow("no adapters") << QStringList{} << "UNKNOWN IP";
    }
    void localIp()
    {
        QFETCH(QStringList, rows);
        QFETCH(QString, expected);
        const FakeNetSource source = fakeSource(rows);
        HardInfoManager info(&source);
        QCOMPARE(info.getLocalIp(), expected);
        // Kind 3 goes with having no usable address. The wired counterpart, kind 1, is checked in
        // gatewayZeroStillPreferred().
        if (expected == QLatin1String("UNKNOWN IP"))
            QCOMPARE(info.getConnectionKind(), 3);
    }

    void localIpList_data()
    {
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("gateway required")
            << QStringList{"eth|Ethernet|198.19.0.7|0.0.0.0", "wifi|Wireless|198.18.1.5|198.18.1.1"}
            << QStringList{"198.18.1.5"};
        // The list does not apply the virtual filter of getLocalIp(): an adapter that is skipped
        // there appears here as long as it has a gateway.
        QTest::newRow("virtual listed when it has a gateway")
            << QStringList{"eth|VMware Virtual Ethernet|198.18.88.1|198.18.88.2", "eth|Ethernet|198.19.0.7|198.19.0.1"}
            << QStringList{"198.18.88.1", "198.19.0.7"};
        QTest::newRow("duplicates kept, order kept")
            << QStringList{"wifi|W|198.18.1.5|198.18.1.1", "eth|E Ethernet|198.18.1.5|198.18.1.1"}
            << QStringList{"198.18.1.5", "198.18.1.5"};
        // Both adapters have a gateway, so they are left out for the loopback address and for the
        // kind, not for a missing gateway.
        QTest::newRow("loopback and other kinds left out")
            << QStringList{"eth|E|127.0.0.1|127.0.0.2", "other|tun|198.19.80.2|198.19.80.1"} << QStringList{};
    }
    void localIpList()
    {
        QFETCH(QStringList, rows);
        QFETCH(QStringList, expected);
        const FakeNetSource source = fakeSource(rows);
        QCOMPARE(HardInfoManager(&source).getLocalIpList(), expected);
    }

    // Shows the two rules side by side on one adapter: getLocalIp() does not look for a gateway,
    // while getLocalIpList() requires one.
    void gatewayZeroStillPreferred()
    {
        const FakeNetSource source = fakeSource({"eth|Ethernet|198.19.0.7|0.0.0.0"});
        HardInfoManager info(&source);
        QCOMPARE(info.getLocalIp(), QStringLiteral("198.19.0.7"));
        QVERIFY(info.getLocalIpList().isEmpty());
        QCOMPARE(info.getConnectionKind(), 1);
    }

    void enumerationFailure()
    {
        // The fake is filled with good adapters and a permanent address for the Wi-Fi one, if1. If
        // a failed enumeration were ignored, real values would appear in place of the fallbacks.
        FakeNetSource source = fakeSource({"eth|Ethernet|198.19.0.7|198.19.0.1", "wifi|W|198.18.1.5|198.18.1.1"});
        source.permanent.insert(QStringLiteral("if1"), QByteArray::fromHex("001122334455"));
        source.fail = true;
        HardInfoManager info(&source);
        QCOMPARE(info.getLocalIp(), QStringLiteral("UNKNOWN IP"));
        QVERIFY(info.getLocalIpList().isEmpty());
        QCOMPARE(info.getMacAddress(), QStringLiteral("UNKNOWN MAC"));
        // The fallback is the four-letter text "NULL", not a null QString.
        QCOMPARE(info.getNetworkType(), QStringLiteral("NULL"));
    }

    // Wi-Fi adapters if0.. get current addresses 0a1b2c3d4e10, ..11, ...
    void macAddress_data()
    {
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("permanent");  // "name=hex;name=hex"
        QTest::addColumn<QString>("usb");
        QTest::addColumn<QString>("expected");
        // The format tells the origin of the address: a permanent one is written with colons, a
        // current one as twelve bare digits.
        QTest::newRow("permanent address with colons")
            << QStringList{"wifi|Intel Wireless"} << "if0=a0b1c2d3e4f5" << "" << "a0:b1:c2:d3:e4:f5";
        // A permanent address is taken as it is, even when all zero. A zero current address is
        // treated differently, see zeroCurrentAddressIsUnknown().
        QTest::newRow("all-zero permanent address is kept")
            << QStringList{"wifi|Intel Wireless"} << "if0=000000000000" << "" << "00:00:00:00:00:00";
        QTest::newRow("no permanent address: current, twelve digits")
            << QStringList{"wifi|Intel Wireless"} << "" << "" << "0a1b2c3d4e10";
        QTest::newRow("wired adapters never supply it")
            << QStringList{"eth|Realtek Ethernet"} << "if0=a0b1c2d3e4f5" << "" << "UNKNOWN MAC";
        // Both adapters have permanent addresses, so if1 can be chosen only because if0 is marked
        // as USB.
        QTest::newRow("usb wifi skipped")
            << QStringList{"wifi|Wireless", "wifi|Wireless"} << "if0=a0b1c2d3e4f5;if1=b0b1c2d3e4f5" << "if0"
            << "b0:b1:c2:d3:e4:f5";
        // All three have permanent addresses, so the descriptions must rule them out. The last one
        // says just "vmware", in lower case and without "virtual".
        QTest::newRow("virtual, direct, vmware skipped")
            << QStringList{"wifi|Microsoft Wi-Fi Direct Virtual Adapter", "wifi|Virtual wlan", "wifi|vmware wlan"}
            << "if0=a0b1c2d3e4f5;if1=a0b1c2d3e4f6;if2=a0b1c2d3e4f7" << "" << "UNKNOWN MAC";
        // if0 has a current address but no permanent one, and does not stop the scan. The
        // permanent address of if1 beats it, and if2 no longer counts.
        QTest::newRow("first with a permanent address ends the scan")
            << QStringList{"wifi|W", "wifi|W", "wifi|W"} << "if1=b0b1c2d3e4f5;if2=c0b1c2d3e4f5" << ""
            << "b0:b1:c2:d3:e4:f5";
        // With no permanent address anywhere, the current address of the first adapter, ending in
        // 10, is kept and not replaced by the second one, ending in 11.
        QTest::newRow("two without permanent: one address, the first")
            << QStringList{"wifi|W", "wifi|W"} << "" << "" << "0a1b2c3d4e10";
    }
    void macAddress()
    {
        QFETCH(QStringList, rows);
        QFETCH(QString, permanent);
        QFETCH(QString, usb);
        QFETCH(QString, expected);
        FakeNetSource source = fakeSource(rows);
        // "if0=a0b1c2d3e4f5" splits at the equals sign into the adapter name and twelve hex
        // digits, which become six raw bytes.
        for (const QString& p : permanent.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            source.permanent.insert(p.section(QLatin1Char('='), 0, 0), QByteArray::fromHex(p.section(QLatin1Char('='), 1).toLatin1()));
        for (const QString& u : usb.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            source.usb.insert(u);
        QCOMPARE(HardInfoManager(&source).getMacAddress(), expected);
    }

    void zeroCurrentAddressIsUnknown()
    {
        FakeNetSource source = fakeSource({"wifi|W"});
        // Overwrites the address that fakeSource() supplied. The length is given explicitly
        // because the bytes are zeros, which would end a C string at once.
        source.list[0].address = QByteArray(6, '\0');
        QCOMPARE(HardInfoManager(&source).getMacAddress(), QStringLiteral("UNKNOWN MAC"));
    }

    void networkType_data()
    {
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("expected");
        // Wi-Fi takes precedence here, the reverse of getLocalIp(), where the wired adapter would
        // win for the same rows.
        QTest::newRow("wifi and wired: the wifi name")
            << QStringList{"eth|E Ethernet|198.19.0.7", "wifi|W|198.18.1.5"} << "HomeNet";
        QTest::newRow("wired only") << QStringList{"eth|E Ethernet|198.19.0.7"} << "Ethernet";
        // Rows without an address stand for adapters that are not connected, so neither kind gives
        // a name.
        QTest::newRow("nothing up") << QStringList{"eth|E Ethernet", "wifi|W"} << "NULL";
        // The bridge has an address and "Ethernet" in its description, yet it must not be reported
        // as a wired network.
        QTest::newRow("only a virtual bridge") << QStringList{"eth|Virtual bridge Ethernet adapter|198.18.122.1"}
                                               << "NULL";
    }
    void networkType()
    {
        QFETCH(QStringList, rows);
        QFETCH(QString, expected);
        FakeNetSource source = fakeSource(rows);
        // Wired adapters get a network name too, so the "wired only" row also proves that this
        // name is not used for them.
        for (const platform::NetAdapter& a : source.list)
            source.ssid.insert(a.name, QStringLiteral("HomeNet"));
        QCOMPARE(HardInfoManager(&source).getNetworkType(), expected);
    }

    // Without a network name the result falls back to the adapter name, which for the first row is
    // if0.
    void wifiWithoutKnownName()
    {
        const FakeNetSource source = fakeSource({"wifi|W|198.18.1.5"});
        QCOMPARE(HardInfoManager(&source).getNetworkType(), QStringLiteral("if0"));
    }

    void parseMacText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("plain") << "0a:1B:2c:3d:4e:5f" << QByteArray::fromHex("0a1b2c3d4e5f");
        // The parts are 0a, an empty one, zz and ff. The empty part adds no byte while zz adds 00,
        // giving 0a 00 ff. The result is not padded to six bytes.
        QTest::newRow("empty parts skipped, bad part 0") << "0a::zz:ff" << QByteArray::fromHex("0a00ff");
        // 1ff is parsed as a whole number and then reduced to its low eight bits, ff.
        QTest::newRow("low byte kept") << "1ff" << QByteArray::fromHex("ff");
        QTest::newRow("more than six parts cut") << "1:2:3:4:5:6:7:8" << QByteArray::fromHex("010203040506");
    }
    void parseMacText()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(HardInfoManager::parseMacText(text), bytes);
    }

    // The decimal number is filled up with zeros on the right to twelve characters: 12345 has five
    // digits and gets seven zeros. The second value is the largest 32-bit one and would turn
    // negative if it were handled as signed. Zero gives an empty string, not twelve zeros.
    void diskSignature()
    {
        QCOMPARE(HardInfoManager::formatDiskSignature(12345), QStringLiteral("123450000000"));
        QCOMPARE(HardInfoManager::formatDiskSignature(4294967295u), QStringLiteral("429496729500"));
        QCOMPARE(HardInfoManager::formatDiskSignature(0), QString());
    }

    // name, sysfs keys, driver reported by ethtool for device-less links,
    // expected type, whether the description reads as virtual, usb.
    void classification_data()
    {
        QTest::addColumn<QString>("spec");
        QTest::addColumn<QString>("ethtoolDriver");
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("isVirtual");
        QTest::addColumn<bool>("usb");
        // In the expected values, 6 is wired, 71 Wi-Fi, 24 loopback and 1 another kind.
        QTest::newRow("pci ethernet") << "device=pci0000:00/0000:00:1f.6,driver=e1000e" << "" << 6 << false << false;
        QTest::newRow("usb ethernet") << "device=pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0,driver=r8152" << "" << 6
                                      << false << true;
        QTest::newRow("wifi by wireless dir") << "device=pci0000:00/0000:00:14.3,driver=iwlwifi,wireless" << "" << 71
                                              << false << false;
        QTest::newRow("wifi by phy80211") << "device=pci0000:00/0000:03:00.0,driver=ath10k_pci,phy" << "" << 71
                                          << false << false;
        // There is neither a wireless nor a phy80211 directory here, so DEVTYPE=wlan in uevent
        // must be enough for Wi-Fi.
        QTest::newRow("usb wifi by devtype") << "device=pci0000:00/0000:00:14.0/usb1/1-3/1-3:1.0,devtype=wlan" << ""
                                             << 71 << false << true;
        // A veth has no device link, just like a tap, but it must not read as virtual, or its
        // address would be skipped by getLocalIp().
        QTest::newRow("veth counts as wired") << "" << "veth" << 6 << false << false;
        QTest::newRow("bridge without ports is virtual") << "devtype=bridge" << "bridge" << 6 << true << false;
        QTest::newRow("tap is virtual") << "" << "tun" << 6 << true << false;
        // The driver is "tun" as in the row above. Only the sysfs keys differ, so the type file
        // has to separate a tun from an Ethernet-like tap.
        QTest::newRow("tun is another kind") << "type=65534,flags=0x1091" << "tun" << 1 << false << false;
        QTest::newRow("loopback") << "type=772,flags=0x9" << "" << 24 << false << false;
    }
    void classification()
    {
        QFETCH(QString, spec);
        QFETCH(QString, ethtoolDriver);
        QFETCH(int, type);
        QFETCH(bool, isVirtual);
        QFETCH(bool, usb);
        FixtureTree tree;
        tree.addInterface(QStringLiteral("x0"), keys(spec));
        platform::SysfsNetInfo::Hooks hooks;
        // There is a single interface, so the name is ignored. The lambda refers to ethtoolDriver,
        // which is declared earlier and so outlives the source.
        hooks.virtualDriver = [&](const QString&) { return ethtoolDriver; };
        platform::SysfsNetInfo source(tree.sys(), tree.proc(), hooks);
        QList<platform::NetAdapter> list;
        // setRoutes() was not called, so the proc path does not exist. Enumeration must still
        // succeed without a routing table.
        QVERIFY(source.adapters(&list));
        QCOMPARE(list.size(), 1);
        QCOMPARE(list[0].type, type);
        QCOMPARE(list[0].description.contains(QLatin1String("Virtual")), isVirtual);
        QCOMPARE(list[0].usb, usb);
        // The flag in the list and the separate query must agree for the same interface.
        QCOMPARE(source.isUsb(QStringLiteral("x0")), usb);
        // HardInfoManager recognises wired adapters by this word in the description, so type 6
        // alone would not be enough for its rules. Virtual adapters of type 6 must contain it as
        // well.
        if (type == 6)
            QVERIFY(list[0].description.contains(QLatin1String("Ethernet")));
    }

    // Bridges, bonds and VLANs over a real port carry the real network.
    void bridgesOverRealPorts()
    {
        FixtureTree tree;
        tree.addInterface(QStringLiteral("eno1"), keys("ifindex=2,device=pci0000:00/0000:00:1f.6,driver=e1000e"));
        tree.addInterface(QStringLiteral("vnet0"), keys("ifindex=3"));
        // One real port is enough: br0 also holds the tap vnet0 but must not read as virtual.
        // virbr0 below has nothing but the tap and must.
        tree.addInterface(QStringLiteral("br0"), keys("ifindex=4,devtype=bridge,brif=eno1+vnet0"));
        tree.addInterface(QStringLiteral("virbr0"), keys("ifindex=5,devtype=bridge,brif=vnet0"));
        // A bond has no brif directory; its port is found through the lower_eno1 link.
        tree.addInterface(QStringLiteral("bond0"), keys("ifindex=6,devtype=bond,lower=eno1"));
        platform::SysfsNetInfo::Hooks hooks;
        hooks.virtualDriver = [](const QString& n) {
            // The bridges and the bond get an empty driver name, so their result has to come from
            // the uevent file and their ports.
            return n == QLatin1String("vnet0") ? QStringLiteral("tun") : QString();
        };
        platform::SysfsNetInfo source(tree.sys(), tree.proc(), hooks);
        QList<platform::NetAdapter> list;
        QVERIFY(source.adapters(&list));
        QStringList virtuals;
        for (const auto& a : list) {
            if (a.description.contains(QLatin1String("Virtual")))
                virtuals << a.name;
        }
        // The names appear in ifindex order, 3 and then 5.
        QCOMPARE(virtuals, (QStringList{"vnet0", "virbr0"}));
    }

    // Interface order, addresses only while up, first default gateway.
    void addressesAndGateways()
    {
        FixtureTree tree;
        tree.addInterface(QStringLiteral("lo"), keys("ifindex=1,type=772,flags=0x9"));
        // Added before enp1s0 but with the higher ifindex, so the expected order cannot come from
        // the order of creation.
        tree.addInterface(QStringLiteral("wlp2s0"), keys("ifindex=3,device=pci0000:00/0000:02:00.0,wireless"));
        tree.addInterface(QStringLiteral("enp1s0"),
                          keys("ifindex=2,device=pci0000:00/0000:01:00.0,address=a0:b1:c2:d3:e4:f5"));
        tree.addInterface(QStringLiteral("enp3s0"), keys("ifindex=4,device=pci0000:00/0000:03:00.0,carrier=0"));
        tree.addInterface(QStringLiteral("enp4s0"), keys("ifindex=5,device=pci0000:00/0000:04:00.0,flags=0x1002"));
        // Addresses are hex with the bytes reversed: 010112C6 reads from the end as C6 12 01 01,
        // that is 198.18.1.1. enp1s0 has a default route without a gateway and a gateway on a
        // route that is not the default; neither may give it a gateway.
        tree.setRoutes(QStringLiteral(
            "enp1s0\t000012C6\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n"   // on-link, no gateway
            "wlp2s0\t00000000\t010112C6\t0003\t0\t0\t600\t00000000\t0\t0\t0\n" // default via 198.18.1.1
            "wlp2s0\t00000000\t020112C6\t0003\t0\t0\t700\t00000000\t0\t0\t0\n" // a second default
            "enp1s0\t00000000\t00000000\t0001\t0\t0\t0\t00000000\t0\t0\t0\n"   // default without gateway
            "enp1s0\t000013C6\t010013C6\t0003\t0\t0\t0\t000000FF\t0\t0\t0\n")); // not a default route
        platform::SysfsNetInfo::Hooks hooks;
        hooks.ipv4Addresses = [] {
            QHash<QString, QStringList> h;
            h.insert(QStringLiteral("lo"), {QStringLiteral("127.0.0.1")});
            // Two addresses on one interface: the adapter takes the first, 198.18.0.20.
            h.insert(QStringLiteral("enp1s0"), {QStringLiteral("198.18.0.20"), QStringLiteral("198.18.0.21")});
            h.insert(QStringLiteral("wlp2s0"), {QStringLiteral("198.18.1.30")});
            h.insert(QStringLiteral("enp3s0"), {QStringLiteral("198.19.30.1")});
            h.insert(QStringLiteral("enp4s0"), {QStringLiteral("198.19.40.1")});
            return h;
        };
        platform::SysfsNetInfo source(tree.sys(), tree.proc(), hooks);
        QList<platform::NetAdapter> list;
        QVERIFY(source.adapters(&list));
        QStringList rows;
        // The arg() overload with several strings fills all places in one pass, so the type has to
        // be turned into a string first.
        for (const auto& a : list)
            rows << QStringLiteral("%1 %2 %3 %4").arg(a.name, QString::number(a.type), a.ipv4, a.gateway);
        QCOMPARE(rows, (QStringList{"lo 24 127.0.0.1 0.0.0.0", "enp1s0 6 198.18.0.20 0.0.0.0",
                                    "wlp2s0 71 198.18.1.30 198.18.1.1", "enp3s0 6 0.0.0.0 0.0.0.0",
                                    "enp4s0 6 0.0.0.0 0.0.0.0"}));
        // Index 1 is enp1s0 after sorting. The colon text from sysfs must arrive as six raw bytes.
        QCOMPARE(list[1].address, QByteArray::fromHex("a0b1c2d3e4f5"));

        // The same source now feeds the selection rules. enp1s0 wins as wired although it has no
        // gateway, and for that reason it is missing from the list, which holds just the Wi-Fi
        // address.
        HardInfoManager info(&source);
        QCOMPARE(info.getLocalIp(), QStringLiteral("198.18.0.20"));
        QCOMPARE(info.getLocalIpList(), QStringList{QStringLiteral("198.18.1.30")});
    }

    void missingSysfsIsFailure()
    {
        platform::SysfsNetInfo source(QStringLiteral("/nonexistent/sys"), QStringLiteral("/nonexistent/proc"), {});
        QList<platform::NetAdapter> list;
        // A missing class/net must be reported as a failure, not as success with an empty list,
        // unlike the missing proc tree in classification().
        QVERIFY(!source.adapters(&list));
        QCOMPARE(HardInfoManager(&source).getLocalIp(), QStringLiteral("UNKNOWN IP"));
    }
};

// Creates a QCoreApplication, so no display is needed. The moc file is included below because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestHostInfoRules)
#include "tst_hostinfo_rules.moc"
