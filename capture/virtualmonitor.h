#pragma once
// Adds or removes the virtual second monitor of the extended-desktop mode.
#include <QByteArray>

// 1 on success, 0 when the driver's control device cannot be opened or the
// command fails. An index other than 0, 1 or 2 sends nothing and yields 1.
int virtualMonitorPlugIn(int edidIndex, int width, int height);
int virtualMonitorPlugOut();

int sendPlugInIoctl(int edidIndex);
int sendPlugOutIoctl();

// The 256-byte identity block for index 0, 1 or 2 (empty for others).
QByteArray edidBlock(int edidIndex);

// Whether the virtual monitor now plugged in is one that input cannot reach
// (no CRTC to spare on this display). The first plug-in of that kind says so
// in the log.
bool virtualMonitorOutOfReach();
// True once per process, when the plugged virtual monitor is out of reach:
// the window tells the user about it a single time.
bool takeOutOfReachNotice();

// The log line (and the notice's meaning), in one place.
extern const char* const kOutOfReachLogLine;
