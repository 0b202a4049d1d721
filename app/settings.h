#pragma once
// Shared user settings. Every call opens the store anew, so a change made
// elsewhere (or by hand in the file) is seen by the next call anywhere.
#include <QString>

int readAspectRatio();
int readSoundEnable();
int readExtendScreenEnable();
void saveExtendScreenEnable(int value);
// Changes saveExtendScreenEnable made in this process so far: a reader that
// keeps the value sees at once that it changed, without reading the file.
unsigned extendScreenChanges();
QString machineDisplayName();
void saveDeviceName(const QString& name);

// Trace hooks kept at call sites; they write nothing.
void debugTrace(const char* format, ...);
void debugTraceText(QString text);

// Locations, for callers and tests.
QString mediaSettingsPath();      // <data>/Trelvo.ini
QString extendSettingsPath();     // <data>/settings.ini
