// The virtual audio cable check against a private sound server.
#include "legacy/legacysettings.h"
#include "legacy/virtualaudio.h"
#include "platform/clock.h"
#include "platform/pulse_audio.h"

#include <QProcess>
#include <QtTest>

namespace {
// Loads a null sink with this description; returns its module index.
int loadSink(const QString& name, const QString& description)
{
    QProcess p;
    // The nested quotes keep a description with spaces together as one value when the server
    // parses the module arguments.
    p.start(QStringLiteral("pactl"), {QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                                      QStringLiteral("sink_name=") + name,
                                      QStringLiteral("sink_properties='device.description=\"%1\"'").arg(description)});
    // Module indexes are not negative, so -1 is free to mean a failed or timed-out load; callers
    // check for >= 0.
    if (!p.waitForFinished(5000) || p.exitCode() != 0)
        return -1;
    return p.readAllStandardOutput().trimmed().toInt();
}
void unload(int module)
{
    // execute() waits for pactl to end, so a check made afterwards sees the server without the
    // module.
    QProcess::execute(QStringLiteral("pactl"), {QStringLiteral("unload-module"), QString::number(module)});
}
}  // namespace

class TestLegacyVirtualAudio : public QObject {
    Q_OBJECT
private slots:
    // The rule is a case-blind search for the whole phrase with single spaces. Text around it does
    // not matter, but a hyphen or a second space breaks the match.
    void descriptionRule_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<bool>("found");
        QTest::newRow("exact") << "Virtual Audio Cable" << true;
        QTest::newRow("any case, around") << "Line 1 (VIRTUAL audio CABLE) out" << true;
        QTest::newRow("only virtual audio") << "Virtual Audio" << false;
        QTest::newRow("only audio cable") << "Audio Cable" << false;
        QTest::newRow("other separators") << "Virtual-Audio-Cable" << false;
        QTest::newRow("double space") << "Virtual  Audio Cable" << false;
    }
    void descriptionRule()
    {
        QFETCH(QString, description);
        QFETCH(bool, found);
        // Speakers comes first, so a match has to be found beyond the first entry.
        QCOMPARE(hasVirtualAudioDevice(QStringList{QStringLiteral("Speakers"), description}), found);
    }

    void againstTheSoundServer()
    {
        // The harness's server has one plain null sink.
        QVERIFY(!hasVirtualAudioDevice());
        const int other = loadSink(QStringLiteral("lvaudio"), QStringLiteral("Virtual Audio"));
        QVERIFY(other >= 0);
        QVERIFY(!hasVirtualAudioDevice());
        const int cable = loadSink(QStringLiteral("lvcable"), QStringLiteral("Virtual Audio Cable"));
        QVERIFY(cable >= 0);
        QVERIFY(hasVirtualAudioDevice());
        unload(cable);
        unload(other);
        // The answer follows the server's present state; having seen the cable earlier leaves
        // nothing behind.
        QVERIFY(!hasVirtualAudioDevice());
    }

    // The stand-in installer adds the cable once, not again within five
    // minutes; restoring the default output moves away from the cable.
    void installerAndRestore()
    {
        QVERIFY(!hasVirtualAudioDevice());
        QVERIFY(!restoreDefaultOutput());
        // An install time of right now falls inside the five minutes, so nothing is installed.
        writeInstallTime(platform::tickCount());
        QCOMPARE(installAudioDriver(), InstallResult::TooSoon);
        QVERIFY(!hasVirtualAudioDevice());
        // Five minutes are 300000 ms, so 300001 lies just past the limit.
        writeInstallTime(platform::tickCount() - 300001u);
        QCOMPARE(installAudioDriver(), InstallResult::Installed);
        QVERIFY(hasVirtualAudioDevice());
        QVERIFY(readAudioFlag());
        // Once the cable exists the answer is AlreadyPresent, not TooSoon, although an install has
        // just run.
        QCOMPARE(installAudioDriver(), InstallResult::AlreadyPresent);

        platform::PulseAudioControl pulse;
        // The cable is made the default first, so that the restore has something to move away
        // from.
        QVERIFY(pulse.setDefaultSink(QStringLiteral("virtual_audio_cable")));
        QVERIFY(restoreDefaultOutput());
        QCOMPARE(pulse.defaultSink(), QStringLiteral("cap"));
        // Given a module name instead of an index, pactl unloads every null sink, the harness's
        // cap included, so cap is loaded again right after.
        QProcess::execute(QStringLiteral("pactl"), {QStringLiteral("unload-module"), QStringLiteral("module-null-sink")});
        QProcess::execute(QStringLiteral("pactl"), {QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                                                    QStringLiteral("sink_name=cap")});
    }

    void noServerMeansNone()
    {
        const QByteArray saved = qgetenv("PULSE_SERVER");
        // No socket exists at this path, so the connection fails, and that has to read as no
        // cable.
        qputenv("PULSE_SERVER", "unix:/nonexistent/lumivex-no-server");
        QVERIFY(!hasVirtualAudioDevice());
        // qgetenv returns an empty array for an unset variable too, so an empty value is removed
        // again instead of being left set and blank.
        qputenv("PULSE_SERVER", saved);
        if (saved.isEmpty())
            qunsetenv("PULSE_SERVER");
    }
};

QTEST_GUILESS_MAIN(TestLegacyVirtualAudio)
#include "tst_legacy_virtualaudio.moc"
