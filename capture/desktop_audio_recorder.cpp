/*
 * Captures the monitor of the default output and hands the sound to a callback in at most two
 * channels. record notes the default output and its mute, tries to switch to a virtual cable,
 * stays in captureLoop while sound comes in, then puts both back from device and wasMuted. deliver
 * handles each chunk and follows the sound switch while recording runs.
 */
#include "capture/desktop_audio_recorder.h"

#include "app/QsLog.h"
#include "app/settings.h"
#include "platform/pulse_audio.h"

#include <cstring>

using platform::AudioSink;
using platform::PulseAudioControl;

namespace {
bool isVirtualCable(const AudioSink& sink)
{
    for (const QString& text : {sink.description.toLower(), sink.name.toLower()})
        if (text.contains(QLatin1String("virtual audio cable")) || text.contains(QLatin1String("screenshare")))
            return true;
    return false;
}
}  // namespace

bool selectVirtualOutputDevice(PulseAudioControl& control, int mode)
{
    const QList<AudioSink> sinks = control.sinks();
    if (mode == 1) {
        for (const AudioSink& sink : sinks) {
            if (isVirtualCable(sink)) {
                control.setDefaultSink(sink.name);
                return true;
            }
        }
        return false;
    }
    // With several such outputs, the last one in the list that accepts the change stays the
    // default.
    for (const AudioSink& sink : sinks)
        if (!isVirtualCable(sink))
            control.setDefaultSink(sink.name);
    return false;
}

bool restoreDefaultEndpoint(PulseAudioControl& control, const QString& device)
{
    if (device.isEmpty())
        return false;
    if (control.defaultSink() == device)
        return true;
    return control.setDefaultSink(device);
}

AudioRecorder::AudioRecorder() = default;
AudioRecorder::~AudioRecorder() = default;

void AudioRecorder::setCallback(void* user, AudioCallback cb)
{
    userData = user;
    callback = cb;
}

void AudioRecorder::record()
{
    // A stop that came before recording began is kept, not cleared.
    PulseAudioControl control;
    if (!control.isConnected()) {
        QLOG_DEBUG() << "AudioRecorder: no sound server";
        return;
    }
    device = control.defaultSink();
    if (device.isEmpty()) {
        QLOG_DEBUG() << "AudioRecorder: no output device";
        return;
    }
    const bool haveMute = control.sinkMute(device, &wasMuted);
    selectVirtualOutputDevice(control, 1);
    // The server is asked again because the switch may have found no cable or failed; an empty
    // answer falls back on the output noted at the start.
    const QString captured = control.defaultSink().isEmpty() ? device : control.defaultSink();
    // The monitor carries what the output plays after its mute: muting the
    // very output we record would send silence. Only an output we do not
    // record from (the previous default, once a virtual cable took over)
    // is muted.
    const bool muteAllowed = haveMute && captured != device;
    if (!muteAllowed) {
        QLOG_DEBUG() << "AudioRecorder: recording the default output itself, its mute stays as it is";
    }
    if (muteAllowed && !wasMuted)
        control.setSinkMute(device, true);

    captureLoop(control, captured, muteAllowed);

    // deliver may have changed the mute meanwhile, so it is read again and set only when it
    // differs. If it could not be read at the start, it is left alone.
    bool mutedNow = wasMuted;
    if (haveMute && control.sinkMute(device, &mutedNow) && mutedNow != wasMuted)
        control.setSinkMute(device, wasMuted);
    restoreDefaultEndpoint(control, device);
}

void AudioRecorder::captureLoop(PulseAudioControl& control, const QString& sink, bool muteAllowed)
{
    platform::PulseMonitorCapture capture;
    // A plain return is enough here: record still restores the output.
    if (stopRequest.load() || !capture.open(sink))
        return;
    QLOG_DEBUG() << QString::asprintf("AudioRecorder::nChannels %d, nSamplesPerSec %d , wBitsPerSample %d, nAvgBytesPerSec %d\n",
                                      capture.channels(), capture.rate(), 32,
                                      capture.rate() * capture.channels() * 4);
    capture.run(
        [&](const char* data, int bytes, int rate, int channels) {
            return deliver(data, bytes, rate, channels, control, muteAllowed);
        },
        stopRequest);
}

int AudioRecorder::deliver(const char* data, int bytes, int rate, int channels, PulseAudioControl& control,
                           bool muteAllowed)
{
    int channelsOut = channels;
    if (channels > 2) {
        // Front left and right of every frame.
        const int frames = bytes / (channels * 4);
        // Two floats take 8 bytes: 4800 bytes of 6-channel sound are 200 frames of 24 bytes and
        // shrink to 1600. An incomplete frame at the end is dropped.
        downmix.resize(size_t(frames) * 8);
        for (int i = 0; i < frames; ++i)
            memcpy(downmix.data() + size_t(i) * 8, data + size_t(i) * size_t(channels) * 4, 8);
        // data now points into downmix, which the next chunk overwrites, so the callback must copy
        // what it keeps.
        data = downmix.data();
        bytes = frames * 8;
        channelsOut = 2;
    }

    const int sound = readSoundEnable();
    // The mute is touched only when the switch changes, not for every chunk. lastSound starts at
    // -1, so a first value of 0 or 1 counts as a change.
    if (sound != lastSound) {
        lastSound = sound;
        bool muted = false;
        if (muteAllowed && control.sinkMute(device, &muted) && muted != (sound == 1))
            control.setSinkMute(device, sound == 1);
        QLOG_DEBUG() << "SetMute false";
    }

    // With the switch at 0 capture goes on, but nothing reaches the callback.
    if (!callback || !data || bytes <= 0 || lastSound == 0)
        return 0;
    // Stored before the callback queues the data, so the encoder thread finds a format once there
    // is something to encode.
    lastSampleRate.store(rate);
    lastChannels.store(channelsOut);
    lastChunkBytes.store(bytes);
    return callback(userData, data, bytes, rate, channelsOut);
}
