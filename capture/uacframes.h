#pragma once
// The secure-desktop frames a companion process publishes in two named
// shared-memory segments; this program only attaches to them.
//   visible segment: one native 32-bit int, 1 while the secure desktop shows
//   frame segment:   a native 32-bit byte count, then that many bytes of
//                    BGRA pixels, top-down, for the current capture size
// The names are files under the user's runtime folder (the keys of the
// segments), so one user's segments never reach another's session.
#include <QDir>
#include <QStandardPaths>
#include <QString>

inline QString uacSegmentPath(const char* name)
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    return dir + QLatin1Char('/') + QLatin1String(name);
}

inline QString uacVisibleKey()
{
    return uacSegmentPath("trelvo_desktop_uac_visible");
}

inline QString uacFrameKey()
{
    return uacSegmentPath("trelvo_desktop_uac");
}
