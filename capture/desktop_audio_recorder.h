#pragma once
// Records what the PC plays: the default output's monitor, after switching
// the default output to a virtual cable when one exists, with the PC's own
// output muted while the sound switch is on. Everything it changes is put
// back when recording ends, however it ends.
#include <QString>
#include <atomic>
#include <vector>

namespace platform {
class PulseAudioControl;
}

using AudioCallback = int (*)(void* user, const char* data, int bytes, int rate, int channels);

class AudioRecorder {
public:
    AudioRecorder();
    ~AudioRecorder();

    void setCallback(void* user, AudioCallback callback);
    // Returns when stop() is called or capture fails.
    void record();
    void stop() { stopRequest.store(1); }

    int chunkBytes() const { return lastChunkBytes.load(); }
    int sampleRate() const { return lastSampleRate.load(); }
    int channels() const { return lastChannels.load(); }

private:
    void captureLoop(platform::PulseAudioControl& control, const QString& sink, bool muteAllowed);
    int deliver(const char* data, int bytes, int rate, int channels, platform::PulseAudioControl& control,
                bool muteAllowed);

    AudioCallback callback = nullptr;
    void* userData = nullptr;
    std::atomic<int> stopRequest{0};
    QString device;  // the default output when recording began
    bool wasMuted = false;
    std::atomic<int> lastChunkBytes{0};
    std::atomic<int> lastSampleRate{0};
    std::atomic<int> lastChannels{0};
    int lastSound = -1;
    std::vector<char> downmix;
};

// Makes the first output whose name says it is a virtual cable the default
// (mode 1; returns true when one was found). Mode 0 makes every other output
// the default in turn and returns false.
bool selectVirtualOutputDevice(platform::PulseAudioControl& control, int mode);
bool restoreDefaultEndpoint(platform::PulseAudioControl& control, const QString& device);
