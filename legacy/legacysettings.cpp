/*
 * Stores the older window's switches and adds or steps around the virtual audio output. The sound
 * and aspect switches live in the media INI file, the install time and the audio flag in the
 * family store. A QSettings object is opened for one access, and its destruction writes the change
 * out. The installer checks for an existing device, then for the time since the last attempt, and
 * only then runs pactl.
 */
#include "legacy/legacysettings.h"

#include "app/QsLog.h"
#include "app/settings.h"
#include "legacy/virtualaudio.h"
#include "platform/clock.h"
#include "platform/pulse_audio.h"

#include <QProcess>
#include <QSettings>
#include <QStandardPaths>

namespace {
// The caller owns the object.
QSettings* mediaSettings()
{
    return new QSettings(mediaSettingsPath(), QSettings::IniFormat);
}
// The family's own store, apart from the device name's.
QSettings* familyStore()
{
    return new QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Trelvo"),
                         QStringLiteral("Trelvo"));
}
}  // namespace

void writeSoundEnable(int value)
{
    QLOG_DEBUG() << QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QScopedPointer<QSettings> s(mediaSettings());
    s->setValue(QStringLiteral("sound_enable"), value);
}

void writeAspectRatio(int value)
{
    QScopedPointer<QSettings> s(mediaSettings());
    s->setValue(QStringLiteral("AspectRatio"), value);
}

// Anything but 0 counts as on: 0 becomes 1, while 1 or 5 becomes 0.
void toggleSoundEnable()
{
    writeSoundEnable(readSoundEnable() == 0 ? 1 : 0);
}

void toggleAspectRatio()
{
    writeAspectRatio(readAspectRatio() == 0 ? 1 : 0);
}

// A missing or unreadable entry gives 0.
quint32 readInstallTime()
{
    QScopedPointer<QSettings> s(familyStore());
    return s->value(QStringLiteral("installTime"), QStringLiteral("0")).toUInt();
}

void writeInstallTime(quint32 ms)
{
    QScopedPointer<QSettings> s(familyStore());
    s->setValue(QStringLiteral("installTime"), ms);
}

void setAudioFlag(bool on)
{
    QScopedPointer<QSettings> s(familyStore());
    s->setValue(QStringLiteral("audio"), on);
}

bool readAudioFlag()
{
    QScopedPointer<QSettings> s(familyStore());
    return s->value(QStringLiteral("audio"), false).toBool();
}

bool restoreDefaultOutput()
{
    if (!hasVirtualAudioDevice())
        return false;
    platform::PulseAudioControl pulse;
    // Takes the first other output the server accepts; if one is refused, the next is tried.
    // Outputs are told apart by description but chosen by name.
    for (const platform::AudioSink& sink : pulse.sinks()) {
        if (sink.description.toLower().contains(QLatin1String("virtual audio cable")))
            continue;
        if (pulse.setDefaultSink(sink.name)) {
            QLOG_DEBUG() << "Audio is installed.";
            return true;
        }
    }
    return false;
}

InstallResult installAudioDriver()
{
    if (hasVirtualAudioDevice()) {
        QLOG_DEBUG() << "Audio is ready.";
        return InstallResult::AlreadyPresent;
    }
    // Unsigned, so a wrapped counter still gives the true distance: stored 4294967000 and now 704
    // gives 1000.
    const quint32 elapsed = platform::tickCount() - readInstallTime();
    if (elapsed <= 300000) {
        QLOG_DEBUG() << "prepare auido time is too short." << elapsed;
        return InstallResult::TooSoon;
    }
    setAudioFlag(true);
    // Written before the attempt, so a failed one also starts the five-minute wait.
    writeInstallTime(platform::tickCount());
    // The user's own sound server loads the output; no program is copied
    // out or run with other rights. Arguments go straight to the program,
    // never through a shell.
    QProcess pactl;
    // The inner quotes hold the description together, as it contains spaces.
    // restoreDefaultOutput() and its lower-case search depend on this wording.
    pactl.start(QStringLiteral("pactl"),
                {QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                 QStringLiteral("sink_name=virtual_audio_cable"),
                 QStringLiteral("sink_properties='device.description=\"Virtual Audio Cable\"'")});
    // waitForFinished() is also false when pactl could not be started.
    if (!pactl.waitForFinished(5000) || pactl.exitStatus() != QProcess::NormalExit || pactl.exitCode() != 0) {
        QLOG_WARN() << "virtual audio cable could not be added:" << pactl.readAllStandardError().trimmed();
        return InstallResult::Failed;
    }
    // A clean exit is not enough; the device must also be found.
    return hasVirtualAudioDevice() ? InstallResult::Installed : InstallResult::Failed;
}
