#pragma once
// The discovered-receiver record the list and the window work with.
#include "link/desktop_device.h"

#include <QMetaType>
#include <QString>

// Bit of the feature word: the receiver runs the moderator service.
constexpr int kFeatureHostBit = 0x10000;

// The feature word as hexadecimal text read as a signed 32-bit integer
// (0 when it is not hexadecimal); true when the moderator bit is set.
bool hasHostFeature(const QString& featureText);
