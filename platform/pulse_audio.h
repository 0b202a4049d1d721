#pragma once
// The sound server's outputs (PulseAudio): the sink list, the default sink,
// a sink's mute, and recording what a sink plays through its monitor
// source. Every object talks to the server on the thread that uses it, with
// its own main loop, and never blocks longer than its time limits.
#include <QList>
#include <QString>
#include <atomic>
#include <functional>

struct pa_context;
struct pa_mainloop;
struct pa_operation;
struct pa_stream;

namespace platform {

struct AudioSink {
    QString name;
    QString description;
    QString monitorSource;
    int rate = 0;
    int channels = 0;
    bool muted = false;
};

class PulseConnection {
public:
    explicit PulseConnection(int connectTimeoutMs = 3000);
    ~PulseConnection();
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    bool isReady() const;
    pa_context* context() const { return ctx; }
    // Runs the loop until the operation is done or timeoutMs passed (then it
    // is cancelled). Takes ownership of the operation.
    bool wait(pa_operation* op, int timeoutMs = 3000);
    // One bounded turn of the loop (at most timeoutMs of waiting).
    bool iterate(int timeoutMs);

private:
    pa_mainloop* loop = nullptr;
    pa_context* ctx = nullptr;
};

// Sink list, default sink and mute.
class PulseAudioControl {
public:
    PulseAudioControl();
    bool isConnected() const { return connection.isReady(); }
    QList<AudioSink> sinks();
    bool sink(const QString& name, AudioSink* info);
    QString defaultSink();
    bool setDefaultSink(const QString& name);
    bool sinkMute(const QString& name, bool* muted);
    bool setSinkMute(const QString& name, bool muted);

private:
    PulseConnection connection;
};

// Records a sink's monitor as interleaved 32-bit float at the sink's own
// rate and channel count, in fragments of about 10 ms.
class PulseMonitorCapture {
public:
    // Return a negative value to end the capture.
    using Callback = std::function<int(const char* data, int bytes, int rate, int channels)>;

    PulseMonitorCapture();
    ~PulseMonitorCapture();
    bool open(const QString& sinkName, QString* error = nullptr);
    // Delivers fragments until stop is set (checked at least every 10 ms),
    // the callback ends it, or the stream fails. Returns false on failure.
    bool run(const Callback& callback, const std::atomic<int>& stop);
    int rate() const { return sampleRate; }
    int channels() const { return channelCount; }

private:
    void wakeIdleSink(const QString& sinkName);

    PulseConnection connection;
    pa_stream* stream = nullptr;
    int sampleRate = 0;
    int channelCount = 0;
};

}  // namespace platform
