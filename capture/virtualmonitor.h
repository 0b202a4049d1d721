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
