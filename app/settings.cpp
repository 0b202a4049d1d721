/*
 * Keeps user settings in two ini files in the application's data folder and in one native store
 * for the device name. Each function opens its own short-lived QSettings object; the only state
 * held in memory is a counter that tells readers when the extend-screen value was saved.
 */
#include "app/settings.h"

#include <QSettings>
#include <QStandardPaths>
#include <atomic>

QString mediaSettingsPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::DataLocation) + QStringLiteral("/Trelvo.ini");
}

QString extendSettingsPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::DataLocation) + QStringLiteral("/settings.ini");
}

static int readInt(const QString& path, const QString& key, const QVariant& def)
{
    QSettings settings(path, QSettings::IniFormat);
    // The default applies only when the key is absent. Text that is not a number gives 0, and so
    // does the empty QVariant that readAspectRatio passes.
    return settings.value(key, def).toInt();
}

int readAspectRatio()
{
    return readInt(mediaSettingsPath(), QStringLiteral("AspectRatio"), QVariant());
}

int readSoundEnable()
{
    return readInt(mediaSettingsPath(), QStringLiteral("sound_enable"), QStringLiteral("1"));
}

int readExtendScreenEnable()
{
    return readInt(extendSettingsPath(), QStringLiteral("extend_screen_enable"), QStringLiteral("0"));
}

namespace {
// Compare it with a remembered count for difference, not for size, since an unsigned count wraps
// to 0.
std::atomic<unsigned> g_extendScreenChanges{0};
}

void saveExtendScreenEnable(int value)
{
    {
        // The inner block destroys the QSettings object, which writes the file, before the counter
        // goes up. A reader that sees the new count can then find the new value.
        QSettings settings(extendSettingsPath(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("extend_screen_enable"), value);
    }
    g_extendScreenChanges.fetch_add(1);
}

unsigned extendScreenChanges()
{
    return g_extendScreenChanges.load();
}

// The device name lives in the user's native settings store
// (~/.config/Lumivex.conf here), key "name".
static QSettings* openNameStore()
{
    // The caller owns the object; deleting it also writes any pending change.
    return new QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Lumivex"));
}

QString machineDisplayName()
{
    QScopedPointer<QSettings> s(openNameStore());
    return s->value(QStringLiteral("name"), QString()).toString();
}

void saveDeviceName(const QString& name)
{
    QScopedPointer<QSettings> s(openNameStore());
    s->setValue(QStringLiteral("name"), name);
}

void debugTrace(const char*, ...) {}
void debugTraceText(QString) {}
