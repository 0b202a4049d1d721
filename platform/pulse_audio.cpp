/*
 * Talks to the PulseAudio server for two purposes: querying and changing outputs, and recording
 * what an output plays through its monitor source. The library's main loop has no thread of its
 * own here; PulseConnection turns it by hand in iterate(), and callbacks run only inside that
 * call. A request therefore passes a pointer to a local result, wait() turns the loop until the
 * answer is in, and the result is read afterwards. For capture, open() must succeed before run()
 * delivers samples.
 */
#include "platform/pulse_audio.h"

#include "app/QsLog.h"

#include <QElapsedTimer>
#include <pulse/pulseaudio.h>

namespace platform {

// Blocks until the server accepts or the time is up. Failure is not thrown: the object stays
// usable and isReady() returns false.
PulseConnection::PulseConnection(int connectTimeoutMs)
{
    loop = pa_mainloop_new();
    if (!loop)
        return;
    ctx = pa_context_new(pa_mainloop_get_api(loop), "Lumivex");
    // NOAUTOSPAWN keeps the library from starting a sound server when none is running.
    if (!ctx || pa_context_connect(ctx, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        QLOG_DEBUG() << "PulseAudio: cannot connect";
        return;
    }
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        const pa_context_state_t state = pa_context_get_state(ctx);
        if (state == PA_CONTEXT_READY)
            return;
        if (!PA_CONTEXT_IS_GOOD(state) || clock.elapsed() > connectTimeoutMs) {
            QLOG_DEBUG() << "PulseAudio: connection failed:" << pa_strerror(pa_context_errno(ctx));
            return;
        }
        // Short waits of 10 ms let the deadline above be checked even if the server sends nothing.
        if (!iterate(10))
            return;
    }
}

// The context works through the loop's API, so it has to go before the loop is freed.
PulseConnection::~PulseConnection()
{
    if (ctx) {
        pa_context_disconnect(ctx);
        pa_context_unref(ctx);
    }
    if (loop)
        pa_mainloop_free(loop);
}

bool PulseConnection::isReady() const
{
    return ctx && pa_context_get_state(ctx) == PA_CONTEXT_READY;
}

bool PulseConnection::iterate(int timeoutMs)
{
    // The library counts in microseconds: 10 ms becomes 10000.
    if (pa_mainloop_prepare(loop, timeoutMs * 1000) < 0)
        return false;
    if (pa_mainloop_poll(loop) < 0)
        return false;
    return pa_mainloop_dispatch(loop) >= 0;
}

// Takes over the caller's reference to `op` and drops it on return. A null `op`, which the library
// returns when a request could not be issued, gives false. True means the server answered, not
// that it agreed; callers read the outcome from their callback's data.
bool PulseConnection::wait(pa_operation* op, int timeoutMs)
{
    if (!op)
        return false;
    QElapsedTimer clock;
    clock.start();
    bool done = false;
    for (;;) {
        if (pa_operation_get_state(op) != PA_OPERATION_RUNNING) {
            done = pa_operation_get_state(op) == PA_OPERATION_DONE;
            break;
        }
        if (clock.elapsed() > timeoutMs || !isReady() || !iterate(10)) {
            // After cancelling, the callback is no longer called. This is essential because its
            // target is usually a local variable of the caller, which is about to disappear.
            pa_operation_cancel(op);
            break;
        }
    }
    pa_operation_unref(op);
    return done;
}

// ---- control

namespace {
struct SinkQuery {
    QList<AudioSink> sinks;
};

// Called once for each sink and a last time with `eol` set and no record; a lookup that fails gets
// a negative `eol`, so the list simply stays empty.
void collectSink(pa_context*, const pa_sink_info* info, int eol, void* user)
{
    if (eol || !info)
        return;
    AudioSink sink;
    sink.name = QString::fromUtf8(info->name);
    sink.description = QString::fromUtf8(info->description ? info->description : "");
    sink.monitorSource = QString::fromUtf8(info->monitor_source_name ? info->monitor_source_name : "");
    sink.rate = int(info->sample_spec.rate);
    sink.channels = int(info->sample_spec.channels);
    sink.muted = info->mute != 0;
    static_cast<SinkQuery*>(user)->sinks.append(sink);
}

// Starts as false, so a request that times out or is never answered counts as failed.
struct SuccessFlag {
    bool ok = false;
};

void storeSuccess(pa_context*, int success, void* user)
{
    static_cast<SuccessFlag*>(user)->ok = success != 0;
}

void storeDefaultSink(pa_context*, const pa_server_info* info, void* user)
{
    if (info && info->default_sink_name)
        *static_cast<QString*>(user) = QString::fromUtf8(info->default_sink_name);
}
}  // namespace

PulseAudioControl::PulseAudioControl() = default;

QList<AudioSink> PulseAudioControl::sinks()
{
    SinkQuery query;
    if (isConnected())
        connection.wait(pa_context_get_sink_info_list(connection.context(), collectSink, &query));
    return query.sinks;
}

// Whether the sink exists is judged by the collected record, not by the result of wait(). `info`
// may be null when only existence matters.
bool PulseAudioControl::sink(const QString& name, AudioSink* info)
{
    if (!isConnected())
        return false;
    SinkQuery query;
    const QByteArray n = name.toUtf8();
    connection.wait(pa_context_get_sink_info_by_name(connection.context(), n.constData(), collectSink, &query));
    if (query.sinks.isEmpty())
        return false;
    if (info)
        *info = query.sinks.first();
    return true;
}

QString PulseAudioControl::defaultSink()
{
    QString name;
    if (isConnected())
        connection.wait(pa_context_get_server_info(connection.context(), storeDefaultSink, &name));
    return name;
}

// wait() finishes normally even when the server refuses the change, so the flag set by the
// callback is what is returned.
bool PulseAudioControl::setDefaultSink(const QString& name)
{
    QLOG_DEBUG() << "set Audio output device name is " << name;
    if (!isConnected())
        return false;
    SuccessFlag flag;
    const QByteArray n = name.toUtf8();
    connection.wait(pa_context_set_default_sink(connection.context(), n.constData(), storeSuccess, &flag));
    return flag.ok;
}

// `*muted` is left untouched when the sink cannot be found.
bool PulseAudioControl::sinkMute(const QString& name, bool* muted)
{
    AudioSink info;
    if (!sink(name, &info))
        return false;
    if (muted)
        *muted = info.muted;
    return true;
}

bool PulseAudioControl::setSinkMute(const QString& name, bool muted)
{
    if (!isConnected())
        return false;
    SuccessFlag flag;
    const QByteArray n = name.toUtf8();
    connection.wait(pa_context_set_sink_mute_by_name(connection.context(), n.constData(), muted ? 1 : 0, storeSuccess, &flag));
    return flag.ok;
}

// ---- capture

PulseMonitorCapture::PulseMonitorCapture() = default;

// open() can fail after creating the stream and leaves it in place, so it is released here in that
// case too.
PulseMonitorCapture::~PulseMonitorCapture()
{
    if (stream) {
        pa_stream_disconnect(stream);
        pa_stream_unref(stream);
    }
}

bool PulseMonitorCapture::open(const QString& sinkName, QString* error)
{
    // Shared way out for the failures below: passes the text to the caller if wanted, logs it and
    // yields the false that open() returns.
    auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        QLOG_DEBUG() << "PulseAudio capture:" << text;
        return false;
    };
    if (!connection.isReady())
        return fail(QStringLiteral("no sound server"));

    SinkQuery query;
    const QByteArray n = sinkName.toUtf8();
    connection.wait(pa_context_get_sink_info_by_name(connection.context(), n.constData(), collectSink, &query));
    if (query.sinks.isEmpty())
        return fail(QStringLiteral("no sink ") + sinkName);
    const AudioSink sink = query.sinks.first();

    // Uses the sink's own rate and channel count, so only the sample type may need converting, to
    // 32-bit float. run() relies on this for its frame size.
    pa_sample_spec spec;
    spec.format = PA_SAMPLE_FLOAT32LE;
    spec.rate = uint32_t(sink.rate);
    spec.channels = uint8_t(sink.channels);
    if (!pa_sample_spec_valid(&spec))
        return fail(QStringLiteral("unusable sample format"));
    sampleRate = sink.rate;
    channelCount = sink.channels;

    stream = pa_stream_new(connection.context(), "Lumivex capture", &spec, nullptr);
    if (!stream)
        return fail(QString::fromUtf8(pa_strerror(pa_context_errno(connection.context()))));
    pa_buffer_attr attr;
    // The value -1 leaves a field to the server. For recording, fragsize is the one that sets the
    // delay: 10 ms at 48000 Hz with two channels of 4 bytes is 3840 bytes.
    attr.maxlength = uint32_t(-1);
    attr.tlength = uint32_t(-1);
    attr.prebuf = uint32_t(-1);
    attr.minreq = uint32_t(-1);
    attr.fragsize = uint32_t(pa_usec_to_bytes(10 * 1000, &spec));
    const QByteArray source = sink.monitorSource.toUtf8();
    if (pa_stream_connect_record(stream, source.constData(), &attr, PA_STREAM_ADJUST_LATENCY) < 0)
        return fail(QString::fromUtf8(pa_strerror(pa_context_errno(connection.context()))));
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        const pa_stream_state_t state = pa_stream_get_state(stream);
        if (state == PA_STREAM_READY) {
            // Only now, with the stream ready, does restarting the sink help: its next block must
            // be sized with this listener present.
            wakeIdleSink(sinkName);
            return true;
        }
        if (!PA_STREAM_IS_GOOD(state) || clock.elapsed() > 3000 || !connection.iterate(10))
            return fail(QStringLiteral("record stream did not start"));
    }
}

namespace {
// Filled by two queries in turn: the first stores the index and state, the second counts the
// streams whose sink equals that index. The order cannot be swapped.
struct SinkState {
    uint32_t index = PA_INVALID_INDEX;
    pa_sink_state_t state = PA_SINK_INVALID_STATE;
    int inputs = 0;
};

void storeSinkState(pa_context*, const pa_sink_info* info, int eol, void* user)
{
    if (eol || !info)
        return;
    auto* s = static_cast<SinkState*>(user);
    s->index = info->index;
    s->state = info->state;
}

void countSinkInputs(pa_context*, const pa_sink_input_info* info, int eol, void* user)
{
    auto* s = static_cast<SinkState*>(user);
    if (!eol && info && info->sink == s->index)
        ++s->inputs;
}
}  // namespace

// An output that nothing plays into renders silence far ahead, in blocks as
// long as its largest latency (two seconds for a null sink, which is what
// virtual cables are): its monitor then sends our new stream its first data
// only when that block ends, up to two seconds after the cast started. A
// suspend and resume makes it start a block at once, sized for the stream
// that now listens. Done only when no stream plays into the output, so
// nobody can hear it, and never on an output that is suspended already.
void PulseMonitorCapture::wakeIdleSink(const QString& sinkName)
{
    SinkState s;
    const QByteArray n = sinkName.toUtf8();
    connection.wait(pa_context_get_sink_info_by_name(connection.context(), n.constData(), storeSinkState, &s));
    // The index is still invalid when the lookup failed or timed out.
    if (s.index == PA_INVALID_INDEX || s.state == PA_SINK_SUSPENDED)
        return;
    // An incomplete list could hide a playing stream, so the output is left alone unless the query
    // finished and counted none.
    if (!connection.wait(pa_context_get_sink_input_info_list(connection.context(), countSinkInputs, &s)) || s.inputs)
        return;
    SuccessFlag flag;
    // 1 suspends and 0 resumes. The resume is sent only after a confirmed suspend.
    connection.wait(pa_context_suspend_sink_by_index(connection.context(), s.index, 1, storeSuccess, &flag));
    if (flag.ok)
        connection.wait(pa_context_suspend_sink_by_index(connection.context(), s.index, 0, storeSuccess, &flag));
    QLOG_DEBUG() << "PulseAudio capture: woke the idle output" << sinkName << flag.ok;
}

// Returns true when ended on purpose, by `stop` or by a negative callback result, and false when
// there is no stream or it breaks off. It blocks and turns the main loop itself, so the callback
// runs on the calling thread.
bool PulseMonitorCapture::run(const Callback& callback, const std::atomic<int>& stop)
{
    if (!stream)
        return false;
    const int frameBytes = channelCount * 4;
    while (stop.load() == 0) {
        if (!connection.isReady() || pa_stream_get_state(stream) != PA_STREAM_READY) {
            QLOG_DEBUG() << "PulseAudio capture: stream ended";
            return false;
        }
        // Empties all waiting fragments before sleeping again, but looks at `stop` between them so
        // that a backlog does not delay the end.
        while (stop.load() == 0 && pa_stream_readable_size(stream) > 0) {
            const void* data = nullptr;
            size_t bytes = 0;
            if (pa_stream_peek(stream, &data, &bytes) < 0)
                return false;
            // Nothing was buffered, so there is no fragment to drop either.
            if (bytes == 0)
                break;
            // Stays 0 for a hole, so capture goes on. Otherwise the callback gets whole frames
            // only: with 8-byte frames, 3845 bytes are passed on as 3840.
            int result = 0;
            // A hole (no data) carries nothing to send.
            if (data && bytes >= size_t(frameBytes))
                result = callback(static_cast<const char*>(data), int(bytes - bytes % size_t(frameBytes)), sampleRate,
                                  channelCount);
            // `data` points into the stream's own buffer, so it is released only after the
            // callback has finished, and before a negative result ends the loop. Holes must be
            // dropped as well, or the next peek would return the same one.
            pa_stream_drop(stream);
            if (result < 0)
                return true;
        }
        // Sleeps until the server sends something, at most 10 ms, which bounds how long a change
        // of `stop` goes unnoticed.
        if (!connection.iterate(10))
            return false;
    }
    return true;
}

}  // namespace platform
