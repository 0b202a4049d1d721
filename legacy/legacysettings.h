#pragma once
// The switches only the older window writes, its two remembered values, and
// the virtual audio cable stand-in installer.
#include <QString>

void writeSoundEnable(int value);
void writeAspectRatio(int value);
// Flip the stored switch (the check box's own state is not consulted).
void toggleSoundEnable();
void toggleAspectRatio();

quint32 readInstallTime();
void writeInstallTime(quint32 ms);
void setAudioFlag(bool on);
bool readAudioFlag();

// When a virtual audio cable exists, makes another output the default.
// Returns whether it changed the default.
bool restoreDefaultOutput();

enum class InstallResult { AlreadyPresent, TooSoon, Installed, Failed };
// Adds a "Virtual Audio Cable" output to the user's sound server (a null
// sink), at most once per five minutes. Never asks for more rights than the
// user has.
InstallResult installAudioDriver();
