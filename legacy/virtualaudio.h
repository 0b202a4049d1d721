#pragma once
// Whether a virtual audio cable output is among the sound server's outputs.
#include <QList>
#include <QString>

// True when an output's description, lower-cased, contains
// "virtual audio cable"; false also when the server cannot be reached.
bool hasVirtualAudioDevice();
// The rule on a list of descriptions, for the callers and tests that
// already have one.
bool hasVirtualAudioDevice(const QStringList& descriptions);
