// Host information read from the live kernel inside the test's own network
// namespace (veth to a peer namespace); every change is made by the test
// inside that namespace and undone again.
#include "app/hardinfomanager.h"
#include "platform/netinfo.h"

#include <QHostInfo>
#include <QProcess>
#include <QtTest>

namespace {

QString env(const char* name)
{
    return qEnvironmentVariable(name);
}

bool ip(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("ip"), args);
    if (!p.waitForFinished(5000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning() << "ip" << args << p.readAllStandardError();
        return false;
    }
    return true;
}

// Waits for the kernel to report carrier on a fresh veth.
bool waitUp(const QString& ifname, bool up)
{
    for (int i = 0; i < 100; ++i) {
        QList<platform::NetAdapter> list;
        platform::systemNetInfo().adapters(&list);
        for (const auto& a : list) {
            if (a.name == ifname && a.up == up)
                return true;
        }
        QTest::qWait(20);
    }
    return false;
}

// The live adapters, with one of them presented as a Wi-Fi adapter and an
// optional factory address, to drive the hardware-address paths.
class LiveAsWifi : public platform::NetInfoSource {
public:
    QString wifi;
    QByteArray permanent;
    bool adapters(QList<platform::NetAdapter>* out) const override
    {
        if (!platform::systemNetInfo().adapters(out))
            return false;
        for (auto& a : *out) {
            if (a.name == wifi) {
                a.type = platform::AdapterWireless;
                a.description = QStringLiteral("Wireless veth adapter");
            }
        }
        return true;
    }
    bool permanentAddress(const QString& name, QByteArray* out) const override
    {
        if (!permanent.isEmpty()) {
            *out = permanent;
            return true;
        }
        return platform::systemNetInfo().permanentAddress(name, out);
    }
    bool isUsb(const QString& name) const override { return platform::systemNetInfo().isUsb(name); }
    QString wirelessNetworkName(const QString& name) const override
    {
        return platform::systemNetInfo().wirelessNetworkName(name);
    }
};

}  // namespace

class TestHostInfoNetns : public QObject {
    Q_OBJECT
    QString m_if, m_ip, m_peerIp, m_extraA, m_extraB;

private slots:
    void initTestCase()
    {
        m_if = env("LUMIVEX_IF_HOST");
        m_ip = env("LUMIVEX_IP_HOST");
        m_peerIp = env("LUMIVEX_IP_PEER");
        QVERIFY2(!m_if.isEmpty() && !m_ip.isEmpty(), "needs the NETNS harness");
        const QString id = QString::number(QCoreApplication::applicationPid() % 100000);
        m_extraA = QStringLiteral("lxa") + id;
        m_extraB = QStringLiteral("lxb") + id;
        QVERIFY(waitUp(m_if, true));
    }

    void classifiesNamespaceLinks()
    {
        QList<platform::NetAdapter> list;
        QVERIFY(platform::systemNetInfo().adapters(&list));
        QCOMPARE(list.first().name, QStringLiteral("lo"));
        QCOMPARE(list.first().type, int(platform::AdapterLoopback));
        bool found = false;
        for (const auto& a : list) {
            if (a.name != m_if)
                continue;
            found = true;
            QCOMPARE(a.type, int(platform::AdapterEthernet));
            QVERIFY2(!a.description.contains(QLatin1String("irtual")), qPrintable(a.description));
            QCOMPARE(a.ipv4, m_ip);
            QVERIFY(!a.usb);
        }
        QVERIFY(found);
        QCOMPARE(platform::liveDriverName(m_if), QStringLiteral("veth"));
    }

    void preferredAddressAndNetworkType()
    {
        HardInfoManager info;
        QCOMPARE(info.getLocalIp(), m_ip);
        QCOMPARE(info.getNetworkType(), QStringLiteral("Ethernet"));
        QCOMPARE(info.getConnectionKind(), 1);
        QCOMPARE(info.getHostName(), QHostInfo::localHostName());
    }

    // The harness route "default dev <if>" has no gateway: not listed.
    void addressListNeedsGateway()
    {
        HardInfoManager info;
        QVERIFY(info.getLocalIpList().isEmpty());
        QVERIFY(ip({"route", "replace", "default", "via", m_peerIp, "dev", m_if}));
        QCOMPARE(info.getLocalIpList(), QStringList{m_ip});
        QVERIFY(ip({"route", "replace", "default", "dev", m_if}));
        QVERIFY(info.getLocalIpList().isEmpty());
    }

    // A second wired link made later: the first usable one still wins, and
    // takes over when the first goes down.
    void firstWiredWins()
    {
        QVERIFY(ip({"link", "add", m_extraA, "type", "veth", "peer", "name", m_extraB}));
        const QString second = m_ip.section(QLatin1Char('.'), 0, 1) + QStringLiteral(".251.1");
        QVERIFY(ip({"addr", "add", second + "/24", "dev", m_extraA}));
        QVERIFY(ip({"link", "set", m_extraA, "up"}));
        QVERIFY(ip({"link", "set", m_extraB, "up"}));
        QVERIFY(waitUp(m_extraA, true));
        HardInfoManager info;
        QCOMPARE(info.getLocalIp(), m_ip);
        QVERIFY(ip({"link", "set", m_if, "down"}));
        QVERIFY(waitUp(m_if, false));
        QCOMPARE(info.getLocalIp(), second);
        QVERIFY(ip({"link", "del", m_extraA}));
        QVERIFY(ip({"link", "set", m_if, "up"}));
        QVERIFY(waitUp(m_if, true));
        QCOMPARE(info.getLocalIp(), m_ip);
    }

    void onlyLoopbackUp()
    {
        QVERIFY(ip({"link", "set", m_if, "down"}));
        QVERIFY(waitUp(m_if, false));
        HardInfoManager info;
        QCOMPARE(info.getLocalIp(), QStringLiteral("UNKNOWN IP"));
        QVERIFY(info.getLocalIpList().isEmpty());
        QCOMPARE(info.getNetworkType(), QStringLiteral("NULL"));
        QCOMPARE(info.getConnectionKind(), 3);
        QVERIFY(ip({"link", "set", m_if, "up"}));
        QVERIFY(waitUp(m_if, true));
        QCOMPARE(info.getLocalIp(), m_ip);
    }

    void hardwareAddressFormats()
    {
        // Wired links never give the hardware address.
        QCOMPARE(HardInfoManager().getMacAddress(), QStringLiteral("UNKNOWN MAC"));

        QVERIFY(ip({"link", "set", "dev", m_if, "address", "0a:1b:2c:3d:4e:5f"}));
        // A veth has no factory address: the kernel reports zeros, which
        // the platform layer reports as unknown.
        QByteArray perm;
        QVERIFY(!platform::livePermanentAddress(m_if, &perm));

        LiveAsWifi source;
        source.wifi = m_if;
        QCOMPARE(HardInfoManager(&source).getMacAddress(), QStringLiteral("0a1b2c3d4e5f"));
        source.permanent = QByteArray::fromHex("a0b1c2d3e4f5");
        QCOMPARE(HardInfoManager(&source).getMacAddress(), QStringLiteral("a0:b1:c2:d3:e4:f5"));
        // No joined network name on a veth: the interface name stands in.
        QCOMPARE(HardInfoManager(&source).getNetworkType(), m_if);
    }
};

QTEST_GUILESS_MAIN(TestHostInfoNetns)
#include "tst_hostinfo_netns.moc"
