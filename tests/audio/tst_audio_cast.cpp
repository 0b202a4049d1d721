// Sound from a private PulseAudio server to the fake receiver's RTP sink:
// the tone arrives decodable at its frequency, the sound switch and pause
// are honoured, and the default output and its mute are put back after a
// stop and after a failure.
#include "app/settings.h"
#include "capture/aac_eld.h"
#include "capture/desktop_audio.h"
#include "fake_receiver/rtp_sink.h"
#include "platform/clock.h"
#include "platform/pulse_audio.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSettings>
#include <QTemporaryFile>
#include <QtTest>
#include <pulse/pulseaudio.h>
#include <cmath>
#include <memory>

namespace {
// Lies in the loopback range, so the datagrams stay on this machine.
const QHostAddress kSinkAddress(QStringLiteral("127.0.0.141"));

// A sine played into a PulseAudio sink by pacat, from a file of raw floats.
class Tone {
public:
    // Without a device, pacat plays to whatever sink is the default when it connects. A test that
    // waits for the default to change must therefore create its tone after that.
    Tone(double frequency, double seconds, const QString& device = QString())
    {
        const int rate = 48000;
        std::vector<float> pcm(size_t(rate * seconds) * 2);
        // Half of full scale on both channels, which is about 11585 RMS once decoded to 16 bits
        // and well above the loudness threshold of 2000 used below.
        for (size_t i = 0; i < pcm.size() / 2; ++i)
            pcm[2 * i] = pcm[2 * i + 1] = float(0.5 * std::sin(2 * M_PI * frequency * double(i) / rate));
        file.open();
        file.write(reinterpret_cast<const char*>(pcm.data()), qint64(pcm.size() * sizeof(float)));
        // pacat opens the file by name in a process of its own, so the samples must have left Qt's
        // write buffer before it starts.
        file.flush();
        QStringList args{QStringLiteral("--playback"), QStringLiteral("--raw"), QStringLiteral("--format=float32le"),
                         QStringLiteral("--rate=48000"), QStringLiteral("--channels=2")};
        if (!device.isEmpty())
            args << QStringLiteral("--device=") + device;
        process.setStandardInputFile(file.fileName());
        process.start(QStringLiteral("pacat"), args);
        process.waitForStarted(3000);
    }
    // Ends the playback even when a failing check leaves the test early. The wait lets pacat be
    // gone before the members are destroyed.
    ~Tone()
    {
        process.kill();
        process.waitForFinished(3000);
    }

private:
    QTemporaryFile file;
    QProcess process;
};

// Writes the switch as the running program would find it in its settings file: 0 is off, 1 is on.
// The sync puts the value on disk at once, so a test can time the reaction from the return of this
// function.
void setSoundSwitch(int value)
{
    QThread::msleep(20);  // the settings cache tells writes apart by time stamp
    QSettings s(mediaSettingsPath(), QSettings::IniFormat);
    s.setValue(QStringLiteral("sound_enable"), value);
    s.sync();
}

// Runs pactl to its end and reports success only for a normal exit with code 0. A program that
// doesn't start or takes more than five seconds counts as failed, and out is then left untouched.
bool pactl(const QStringList& args, QByteArray* out = nullptr)
{
    QProcess p;
    p.start(QStringLiteral("pactl"), args);
    if (!p.waitForFinished(5000))
        return false;
    // Trimmed because pactl ends its output with a newline, which would otherwise become part of a
    // module number.
    if (out)
        *out = p.readAllStandardOutput().trimmed();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A sink of our own, removed again by the destructor.
class ExtraSink {
public:
    explicit ExtraSink(const QStringList& args)
    {
        QByteArray id;
        // On success load-module prints the number of the new module, which is what unloading
        // needs. After a failure the number stays empty: ok() is false and the destructor has
        // nothing to remove.
        if (pactl(QStringList{QStringLiteral("load-module"), QStringLiteral("module-null-sink")} + args, &id))
            module = QString::fromLatin1(id);
    }
    ~ExtraSink() { unload(); }
    bool ok() const { return !module.isEmpty(); }
    // Can be called more than once: clearing the number makes later calls, the destructor's
    // included, do nothing.
    void unload()
    {
        if (!module.isEmpty())
            pactl({QStringLiteral("unload-module"), module});
        module.clear();
    }

private:
    QString module;
};

// Decoded frames (per channel) in 20 ms blocks louder than the threshold.
size_t loudFrames(const std::vector<int16_t>& pcm, double threshold = 2000)
{
    // 882 frames are 20 ms at 44100 Hz. An incomplete block at the end isn't counted.
    const size_t block = 882;
    size_t loud = 0;
    for (size_t at = 0; at + block <= pcm.size() / 2; at += block)
        if (tone::rms(pcm, at, block) > threshold)
            loud += block;
    // The sum is in frames, so one second of tone that fills its blocks gives 50 times 882, or
    // 44100. The loud blocks need not be adjacent.
    return loud;
}

// The frequency of the tone past its first 100 ms (the decoder's first
// frames carry its start-up transient).
double steadyFrequency(const std::vector<int16_t>& pcm)
{
    size_t first = 0;
    // Skips the silence recorded before the tone begins, block by block, so the start is found to
    // within 20 ms.
    while (first + 882 < pcm.size() / 2 && tone::rms(pcm, first, 882) < 2000)
        first += 882;
    first += 4410;
    // Too little sound gives 0, which fails the caller's comparison with the expected frequency.
    if (pcm.size() / 2 <= first)
        return 0;
    // The position is doubled because the samples are interleaved stereo.
    return tone::frequency(std::vector<int16_t>(pcm.begin() + std::ptrdiff_t(2 * first), pcm.end()), aac_eld::kSampleRate);
}

// Polls until the sink has decoded enough loud sound. The frames are counted over everything
// received so far, so asking for 22050 means half a second in total, not half a second from now.
bool waitForLoud(const RtpSink& sink, size_t frames, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        if (loudFrames(sink.pcm()) >= frames)
            return true;
        QThread::msleep(50);
    }
    return false;
}

bool waitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        if (condition())
            return true;
        QThread::msleep(20);
    }
    // Asks once more after the deadline, so that a condition that came true during the last sleep
    // still counts.
    return condition();
}

// Opens a connection of its own for the query, so the answer comes from the sound server and not
// from state held by the recorder under test.
bool capMuted()
{
    platform::PulseAudioControl control;
    bool muted = false;
    control.sinkMute(QStringLiteral("cap"), &muted);
    return muted;
}

QString defaultSink()
{
    return platform::PulseAudioControl().defaultSink();
}
}  // namespace

class AudioCastTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void rtpHeader_data();
    void rtpHeader();
    void sinkControl();
    void toneArrives_data();
    void toneArrives();
    void soundSwitch();
    void pauseDropsSound();
    void virtualCableAndMuteRestored_data();
    void virtualCableAndMuteRestored();
    void restoredAfterFailure();
};

// QtTest calls this before each test function and data row. A test that fails returns early and
// may leave the switch off, another default sink or a muted output; the next one must not inherit
// that.
void AudioCastTest::init()
{
    QFile::remove(mediaSettingsPath());
    pactl({QStringLiteral("set-default-sink"), QStringLiteral("cap")});
    pactl({QStringLiteral("set-sink-mute"), QStringLiteral("cap"), QStringLiteral("0")});
}

void AudioCastTest::cleanup()
{
    // Runs after the test's local objects are gone, so it also covers what their destructors do. A
    // test that makes another sink the default has to put "cap" back itself or see the recorder do
    // it.
    QCOMPARE(defaultSink(), QStringLiteral("cap"));
}

void AudioCastTest::rtpHeader_data()
{
    QTest::addColumn<int>("sequence");
    QTest::addColumn<quint32>("timestamp");
    QTest::addColumn<int>("payload");
    QTest::addColumn<QByteArray>("head");
    QTest::newRow("first datagram") << 0 << 0x01020304u << 250
                                    << QByteArray::fromHex("80600000" "01020304" "01000000");
    // The largest values of both fields: they must fill their own bytes and leave the neighbours
    // alone.
    QTest::newRow("sequence 65535") << 65535 << 0xFFFFFFFFu << 1 << QByteArray::fromHex("8060ffff" "ffffffff" "01000000");
    // 258 is 0x0102 and 1000 is 0x000003e8, so the expected bytes pin down big-endian order. With
    // the 12 header bytes this datagram is 2048 bytes long.
    QTest::newRow("largest payload") << 258 << 1000u << 2036 << QByteArray::fromHex("80600102" "000003e8" "01000000");
}

void AudioCastTest::rtpHeader()
{
    QFETCH(int, sequence);
    QFETCH(quint32, timestamp);
    QFETCH(int, payload);
    QFETCH(QByteArray, head);
    const QByteArray data(payload, '\x42');
    const QByteArray packet = desktop_audio::buildRtpPacket(quint16(sequence), timestamp, data.constData(), payload);
    QCOMPARE(packet.size(), 12 + payload);
    QCOMPARE(packet.left(12), head);
    QCOMPARE(packet.mid(12), data);
}

// Checks the control class by itself, since the recorder tests below use it to read back the
// default sink and the mute.
void AudioCastTest::sinkControl()
{
    platform::PulseAudioControl control;
    QVERIFY(control.isConnected());
    QCOMPARE(control.defaultSink(), QStringLiteral("cap"));
    platform::AudioSink cap;
    QVERIFY(control.sink(QStringLiteral("cap"), &cap));
    QCOMPARE(cap.rate, 44100);
    QCOMPARE(cap.channels, 2);
    QCOMPARE(cap.monitorSource, QStringLiteral("cap.monitor"));

    ExtraSink other({QStringLiteral("sink_name=other")});
    QVERIFY(other.ok());
    // Counts on the private server having "cap" as its only other sink.
    QCOMPARE(control.sinks().size(), 2);
    QVERIFY(control.setDefaultSink(QStringLiteral("other")));
    QCOMPARE(control.defaultSink(), QStringLiteral("other"));
    QVERIFY(control.setSinkMute(QStringLiteral("cap"), true));
    bool muted = false;
    QVERIFY(control.sinkMute(QStringLiteral("cap"), &muted));
    QVERIFY(muted);
    QVERIFY(control.setSinkMute(QStringLiteral("cap"), false));
    // An unknown sink must be reported as a failure, both when setting the default and when
    // reading the mute.
    QVERIFY(!control.setDefaultSink(QStringLiteral("no-such-sink")));
    QVERIFY(!control.sinkMute(QStringLiteral("no-such-sink"), &muted));
    // The default goes back before the destructor removes the extra sink, and cleanup() insists on
    // it.
    QVERIFY(control.setDefaultSink(QStringLiteral("cap")));
}

void AudioCastTest::toneArrives_data()
{
    QTest::addColumn<QStringList>("sinkArgs");  // empty: the default "cap"
    QTest::addColumn<double>("frequency");
    QTest::newRow("stereo output, 1 kHz") << QStringList() << 1000.0;
    // Differs from the codec's 44100 Hz stereo in both rate and channel count, so the tone arrives
    // right only if both are converted.
    QTest::newRow("5.1 output at 48 kHz, 440 Hz")
        << QStringList{QStringLiteral("sink_name=surround"), QStringLiteral("rate=48000"), QStringLiteral("channels=6"),
                       QStringLiteral("channel_map=front-left,front-right,rear-left,rear-right,front-center,lfe")}
        << 440.0;
}

void AudioCastTest::toneArrives()
{
    QFETCH(QStringList, sinkArgs);
    QFETCH(double, frequency);

    // Declared before the tone and the recorder, so it is destroyed after them and the sink
    // outlives its users.
    std::unique_ptr<ExtraSink> extra;
    if (!sinkArgs.isEmpty()) {
        extra.reset(new ExtraSink(sinkArgs));
        QVERIFY(extra->ok());
        QVERIFY(pactl({QStringLiteral("set-default-sink"), QStringLiteral("surround")}));
    }
    const QString target = sinkArgs.isEmpty() ? QStringLiteral("cap") : QStringLiteral("surround");

    RtpSink sink(kSinkAddress);
    QVERIFY2(sink.start(), qPrintable(sink.errorString()));
    Tone tone(frequency, 6.0, target);
    desktop_audio audio(kSinkAddress.toString(), sink.port());
    QElapsedTimer clock;
    clock.start();
    audio.startRecorder();
    // Starting may block, but only up to the class's own limit; the 200 ms are slack for a busy
    // machine.
    QVERIFY(clock.elapsed() <= desktop_audio::kStartWaitMs + 200);
    QVERIFY(audio.isWorking());

    // The result is kept and checked only after the stop, so that the mute and the stop are tested
    // first and the failure message can give the number of datagrams.
    const bool arrived = waitForLoud(sink, 44100, 12000);
    // Recording the default output itself leaves its mute alone: a muted
    // output would record silence.
    QVERIFY(!capMuted());
    audio.stopRecorder();
    QVERIFY(!audio.isWorking());
    QVERIFY2(arrived, qPrintable(QStringLiteral("%1 datagrams").arg(sink.datagramCount())));

    const QVector<RtpSinkPacket> packets = sink.packets();
    // The first datagram received must carry number 0, so nothing was lost at the start. The fault
    // counters cover the rest of the stream.
    QCOMPARE(packets.first().sequence, quint16(0));
    QCOMPARE(sink.headerFaults(), 0);
    QCOMPARE(sink.sequenceFaults(), 0);
    QCOMPARE(sink.decodeFaults(), 0);
    for (const RtpSinkPacket& p : packets)
        QVERIFY(p.payloadSize > 0 && p.payloadSize <= desktop_audio::kMaxPayload);
    const quint32 now = platform::tickCount();
    // The timestamps are compared with the platform's millisecond tick count, not with a sample
    // count. The unsigned subtraction stays right when the counter wraps: 0x10 minus 0xFFFFFFF0 is
    // 32.
    QVERIFY(now - packets.last().timestamp < 5000);
    QVERIFY(packets.last().timestamp - packets.first().timestamp < 20000);

    const std::vector<int16_t> pcm = sink.pcm();
    // A stretch well inside the tone, past the decoder's first frames.
    size_t first = 0;
    while (first + 882 < pcm.size() / 2 && tone::rms(pcm, first, 882) < 2000)
        first += 882;
    first += 4410;
    // The tone must last another half second past the skipped 100 ms. The second of loud sound
    // awaited above leaves 39690 frames after the skip if it came without gaps.
    QVERIFY(pcm.size() / 2 >= first + 22050);
    const std::vector<int16_t> steady(pcm.begin() + std::ptrdiff_t(2 * first), pcm.begin() + std::ptrdiff_t(2 * (first + 22050)));
    const double measured = tone::frequency(steady, aac_eld::kSampleRate);
    // Allows 2 Hz at 1 kHz and 0.88 Hz at 440 Hz. The stretch is cut on both sides, so silence
    // before or after the tone can't pull the measurement off.
    QVERIFY2(std::fabs(measured - frequency) < frequency * 0.002, qPrintable(QString::number(measured)));
    const double snr = tone::snrDb(steady, aac_eld::kSampleRate, frequency, 0, 8820);
    QVERIFY2(snr > 20, qPrintable(QString::number(snr)));

    // Has to come before the extra sink is unloaded at the end of the function. After an early
    // failure, init() does the same for the next test.
    if (extra)
        pactl({QStringLiteral("set-default-sink"), QStringLiteral("cap")});
}

void AudioCastTest::soundSwitch()
{
    // Set before the recorder exists, so this also covers a start with the switch already off.
    setSoundSwitch(0);
    RtpSink sink(kSinkAddress);
    QVERIFY2(sink.start(), qPrintable(sink.errorString()));
    Tone tone(1000, 10.0);
    desktop_audio audio(kSinkAddress.toString(), sink.port());
    audio.startRecorder();
    // The idle monitor takes up to two seconds to deliver; give it three.
    QThread::msleep(3500);
    // The tone is playing by now, so the count of zero comes from the switch and not from silence.
    QCOMPARE(sink.datagramCount(), 0);

    setSoundSwitch(1);
    // The recorder keeps running: the new value must be noticed in mid-recording, without a
    // restart.
    QVERIFY(waitForLoud(sink, 22050, 5000));
    setSoundSwitch(0);
    QThread::msleep(300);
    const int afterOff = sink.datagramCount();
    QThread::msleep(700);
    // The 300 ms above are for noticing the switch and for datagrams under way; two stragglers are
    // still let through.
    QVERIFY2(sink.datagramCount() - afterOff <= 2, qPrintable(QString::number(sink.datagramCount() - afterOff)));
    audio.stopRecorder();
}

void AudioCastTest::pauseDropsSound()
{
    RtpSink sink(kSinkAddress);
    QVERIFY2(sink.start(), qPrintable(sink.errorString()));
    Tone tone(1000, 10.0);
    desktop_audio audio(kSinkAddress.toString(), sink.port());
    audio.pauseSound();  // before the encoder exists: taken over when it starts
    audio.startRecorder();
    QThread::msleep(3500);
    // Recording has had time to begin, so a pause asked for before the start must have been kept.
    QCOMPARE(sink.datagramCount(), 0);
    audio.resumeSound();
    QVERIFY(sink.waitForDatagrams(20, 5000));
    audio.pauseSound();
    QThread::msleep(200);
    const int paused = sink.datagramCount();
    QThread::msleep(600);
    // Compared with the count taken 200 ms after the pause, which leaves out datagrams already on
    // their way.
    QVERIFY(sink.datagramCount() - paused <= 1);
    audio.resumeSound();
    // The sink's counter runs on from the start of the test, so the target is the count at the
    // pause plus 20 new ones.
    QVERIFY(sink.waitForDatagrams(paused + 20, 3000));
    audio.stopRecorder();
}

void AudioCastTest::virtualCableAndMuteRestored_data()
{
    QTest::addColumn<QString>("cableArg");
    QTest::addColumn<QString>("cableName");
    QTest::addColumn<bool>("mutedBefore");
    // Here only the description marks the sink as a virtual cable; its name, "cable1", would not.
    // The next row has no description and relies on the name, in mixed case.
    QTest::newRow("described as a virtual cable, output unmuted")
        << QStringLiteral("sink_properties=\"device.description='Line 1 (VIRTUAL Audio Cable)'\"") << QStringLiteral("cable1")
        << false;
    QTest::newRow("named screenshare, output muted before")
        << QString() << QStringLiteral("ScreenShare-Out") << true;
}

void AudioCastTest::virtualCableAndMuteRestored()
{
    QFETCH(QString, cableArg);
    QFETCH(QString, cableName);
    QFETCH(bool, mutedBefore);

    QStringList args{QStringLiteral("sink_name=") + cableName};
    if (!cableArg.isEmpty())
        args << cableArg;
    ExtraSink cable(args);
    QVERIFY(cable.ok());
    // Set before the recorder starts, since this is the state it has to find and later put back.
    pactl({QStringLiteral("set-sink-mute"), QStringLiteral("cap"), mutedBefore ? QStringLiteral("1") : QStringLiteral("0")});

    RtpSink sink(kSinkAddress);
    QVERIFY2(sink.start(), qPrintable(sink.errorString()));
    desktop_audio audio(kSinkAddress.toString(), sink.port());
    audio.startRecorder();
    // The recorder itself makes the cable the default output. That may happen after
    // startRecorder() returns, hence the polling.
    QVERIFY(waitUntil([&] { return defaultSink() == cableName; }, 3000));
    // The PC's own output is silent while the sound goes to the receiver.
    QVERIFY(waitUntil([] { return capMuted(); }, 2000));

    // Sound played to the (new) default output reaches the receiver.
    Tone tone(1000, 8.0);
    // The tone names no device, so it follows the default, which the wait above has shown to be
    // the cable. Started earlier, it could have played into "cap" instead.
    QVERIFY(waitForLoud(sink, 22050, 10000));
    const double measured = steadyFrequency(sink.pcm());
    QVERIFY2(std::fabs(measured - 1000) < 2, qPrintable(QString::number(measured)));

    // The sound switch off gives the PC its sound back; on mutes it again.
    setSoundSwitch(0);
    // Holds for the row that began muted too: switching off unmutes the output whatever its
    // earlier state, and only the stop brings that state back.
    QVERIFY(waitUntil([] { return !capMuted(); }, 2000));
    setSoundSwitch(1);
    QVERIFY(waitUntil([] { return capMuted(); }, 2000));

    audio.stopRecorder();
    // Checked without waiting, so the default sink and the mute must be back by the time
    // stopRecorder() returns.
    QCOMPARE(defaultSink(), QStringLiteral("cap"));
    QCOMPARE(capMuted(), mutedBefore);
    pactl({QStringLiteral("set-sink-mute"), QStringLiteral("cap"), QStringLiteral("0")});
}

void AudioCastTest::restoredAfterFailure()
{
    // Recognised by its lower-case name alone. The default and the mute must both have changed
    // before the failure, or there would be nothing to restore.
    ExtraSink cable({QStringLiteral("sink_name=screenshare")});
    QVERIFY(cable.ok());
    RtpSink sink(kSinkAddress);
    QVERIFY2(sink.start(), qPrintable(sink.errorString()));
    desktop_audio audio(kSinkAddress.toString(), sink.port());
    audio.startRecorder();
    QVERIFY(waitUntil([] { return defaultSink() == QLatin1String("screenshare"); }, 3000));
    QVERIFY(waitUntil([] { return capMuted(); }, 2000));

    // The sound server ends the record stream: recording fails and ends by
    // itself.
    QByteArray streams;
    // The list stays empty until the recorder has opened its stream, so the wait needs both a
    // successful call and some output.
    QVERIFY(waitUntil([&] { return pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("source-outputs")}, &streams) && !streams.isEmpty(); }, 3000));
    platform::PulseConnection server;
    // The fields are separated by tabs and the first is the stream's index. On the private server
    // the first stream listed is taken to be the recorder's. Killing it needs a connection of the
    // test's own.
    QVERIFY(server.wait(pa_context_kill_source_output(server.context(), streams.split('\t').first().toUInt(), nullptr, nullptr)));
    QVERIFY(waitUntil([&] { return !audio.isWorking(); }, 5000));
    // Looked at as soon as isWorking() turns false, so the recorder must restore the output before
    // it reports that it has ended.
    QCOMPARE(defaultSink(), QStringLiteral("cap"));
    QVERIFY(!capMuted());
    QElapsedTimer clock;
    clock.start();
    audio.stopRecorder();
    // Stopping a recorder that has already ended by itself must return promptly and not sit out a
    // timeout.
    QVERIFY(clock.elapsed() < 500);
}

QTEST_GUILESS_MAIN(AudioCastTest)
#include "tst_audio_cast.moc"
