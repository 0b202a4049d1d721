/*
 * Chooses the virtual display driver for the process and counts monitors with its help. The choice
 * is made on the first call of virtualDisplayDriver() and kept, so later changes to the
 * environment have no effect. MissingDriver refuses every command, and RecordingDriver logs
 * commands to a file while tracking one pretended monitor. monitorCount() adds the driver's own
 * count to what RandR or Qt reports, so calling it can also trigger the choice.
 */
#include "platform/virtualdisplay.h"

#include "platform/randr_virtualdisplay.h"
#include "platform/x11screen.h"

#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTextStream>

namespace platform {

namespace {

// No driver on this system: the control device does not exist.
class MissingDriver : public VirtualDisplayDriver {
public:
    bool available() const override { return false; }
    bool open() override { return false; }
    void close() override {}
    bool plugIn(const QByteArray&) override { return false; }
    bool plugOut() override { return false; }
    int pluggedMonitors() const override { return 0; }
    bool queryDisplayConfig() override { return false; }
    void extendTo(int, int) override {}
    void applyStoredSettings() override {}
};

class RecordingDriver : public VirtualDisplayDriver {
public:
    explicit RecordingDriver(const QString& path) : path(path) {}
    bool available() const override { return true; }
    bool open() override { return record(QStringLiteral("open")); }
    void close() override { record(QStringLiteral("close")); }
    bool plugIn(const QByteArray& edid) override
    {
        plugged = 1;
        // The line holds the byte count and then the bytes in hex: a 128-byte EDID gives "plugin
        // 128 " and 256 hex digits.
        return record(QStringLiteral("plugin %1 %2").arg(edid.size()).arg(QString::fromLatin1(edid.toHex())));
    }
    bool plugOut() override
    {
        plugged = 0;
        return record(QStringLiteral("plugout"));
    }
    int pluggedMonitors() const override { return plugged; }
    bool queryDisplayConfig() override { return record(QStringLiteral("query")); }
    void extendTo(int w, int h) override { record(QStringLiteral("extend %1x%2").arg(w).arg(h)); }
    void applyStoredSettings() override { record(QStringLiteral("apply")); }

private:
    bool record(const QString& line)
    {
        // The file is opened and closed for each line, so a reader sees a command as soon as it
        // was recorded. The temporary stream flushes at the end of its statement, before the file
        // closes.
        QFile f(path);
        if (!f.open(QIODevice::Append | QIODevice::Text))
            return false;
        QTextStream(&f) << line << '\n';
        return true;
    }
    QString path;
    int plugged = 0;
};

}  // namespace

VirtualDisplayDriver& virtualDisplayDriver()
{
    // The initialiser runs once even when threads race to it. The driver is never deleted, so the
    // returned reference holds until the process ends.
    static VirtualDisplayDriver* driver = [] () -> VirtualDisplayDriver* {
        const QString spec = qEnvironmentVariable("LUMIVEX_VIRTUAL_DISPLAY");
        // 7 is the length of "record:", so "record:/tmp/log" gives "/tmp/log".
        if (spec.startsWith(QLatin1String("record:")))
            return new RecordingDriver(spec.mid(7));
        if (spec == QLatin1String("none"))
            return new MissingDriver;
        // A logical RandR monitor where the X server allows one.
        if (RandrVirtualDisplay::supported())
            return new RandrVirtualDisplay;
        return new MissingDriver;
    }();
    return *driver;
}

int monitorCount()
{
    // RandR monitors, logical ones included (Qt lists no screen for those).
    ScreenLayout layout;
    int screens = currentScreenLayout(&layout, true) ? layout.count : 0;
    // Qt's screen list is the fallback when RandR gives nothing, and only when a GUI application
    // object exists.
    if (screens <= 0 && qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        screens = QGuiApplication::screens().size();
    // At least one real monitor is assumed: with no screen found and one recorded as plugged, the
    // result is 2.
    return qMax(1, screens) + virtualDisplayDriver().pluggedMonitors();
}

}  // namespace platform
