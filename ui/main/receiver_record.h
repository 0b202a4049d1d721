#pragma once
// The discovered-receiver record the list and the window work with. It is
// the receiver link's own type once that is in the tree.
#include <QMetaType>
#include <QString>

#if __has_include("link/desktop_device.h")
#include "link/desktop_device.h"
#define LUMIVEX_HAVE_LINK_DEVICE 1
#else
struct desktop_device {
    QString name;
    QString ip;
    QString sn;
    int unused1 = 0;
    int unused2 = 0;
    int unused3 = 0;
};
#endif

// Bit of the feature word: the receiver runs the moderator service.
constexpr int kFeatureHostBit = 0x10000;

// The feature word as hexadecimal text read as a signed 32-bit integer
// (0 when it is not hexadecimal); true when the moderator bit is set.
bool hasHostFeature(const QString& featureText);
