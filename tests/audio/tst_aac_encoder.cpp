// The AAC-ELD wrapper: what it sends decodes with the reference decoder to
// the tone that went in, whatever the capture rate and channel count.
#include "capture/aac_eld.h"
#include "capture/aac_encoder.h"
#include "fake_receiver/rtp_sink.h"

#include <QtTest>
#include <cmath>

namespace {
// Builds interleaved PCM with the same sample in each channel of a frame. The frame count is
// truncated: 48000 Hz for 0.01 s gives 480 frames, so 960 floats in stereo. The phase is worked
// out from the frame index instead of being summed up, so rounding errors don't add up over a long
// tone.
std::vector<float> sine(int rate, int channels, double freq, double seconds, double amplitude = 0.5, double phase0 = 0)
{
    const size_t frames = size_t(rate * seconds);
    std::vector<float> pcm(frames * size_t(channels));
    for (size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            pcm[i * size_t(channels) + size_t(c)] = float(amplitude * std::sin(phase0 + 2 * M_PI * freq * double(i) / rate));
    return pcm;
}

// Holds the encoded access units one by one. A decoder needs their boundaries, and the encoder's
// output buffer has none of its own.
struct Encoded {
    std::vector<std::vector<uint8_t>> units;
};

// Feeds pcm in chunks of chunkFrames, as the capture packets come.
void encode(AacEncoder* enc, const std::vector<float>& pcm, int rate, int channels, int chunkFrames, Encoded* out)
{
    std::vector<unsigned char> buffer(65536);
    for (size_t at = 0; at < pcm.size(); at += size_t(chunkFrames * channels)) {
        // The last chunk may be short: 22050 frames in chunks of 317 make 69 full chunks and one
        // of 177 frames.
        const size_t n = std::min(pcm.size() - at, size_t(chunkFrames * channels));
        // Starting again at 0 lets the next call reuse the buffer from its beginning. The units
        // must therefore be copied out before the loop goes round.
        int length = 0;
        std::vector<int> sizes;
        // The input length is in bytes, not in floats or frames. Samples short of a whole frame
        // stay in the encoder for the next call, so a call may yield no unit at all.
        encodeAacFrames(enc, pcm.data() + at, int(n * sizeof(float)), buffer.data(), &length, rate, channels,
                        int(buffer.size()), &sizes);
        int offset = 0;
        for (int s : sizes) {
            out->units.emplace_back(buffer.begin() + offset, buffer.begin() + offset + s);
            offset += s;
        }
        // The sizes must account for the whole output. A failure here returns only from this
        // helper, so a caller has to ask QtTest whether the test has failed.
        QCOMPARE(offset, length);
    }
}

// The right channel sits at the odd indices. Both first and count are in frames, and the caller
// must make sure that first + count frames exist.
double rightRms(const std::vector<int16_t>& stereo, size_t first, size_t count)
{
    double sum = 0;
    for (size_t i = first; i < first + count; ++i)
        sum += double(stereo[2 * i + 1]) * stereo[2 * i + 1];
    return std::sqrt(sum / double(count));
}
}  // namespace

class AacEncoderTest : public QObject {
    Q_OBJECT
private slots:
    void reportsTheAgreedConfiguration();
    void toneRoundTrip_data();
    void toneRoundTrip();
    void framing();
    void outputCapacityIsHonoured();
    void captureFormatChange();
};

void AacEncoderTest::reportsTheAgreedConfiguration()
{
    AacEncoder* enc = openAacEncoder();
    QVERIFY(enc);
    const std::vector<unsigned char> asc = aacAudioSpecificConfig(enc);
    // Only the first four bytes must agree, so a longer configuration from the encoder passes as
    // well. A shorter one fails, because left(4) then returns fewer bytes.
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(asc.data()), int(asc.size())).left(4),
             QByteArray(reinterpret_cast<const char*>(aac_eld::kAudioSpecificConfig), 4));
    closeAacEncoder(enc);
}

void AacEncoderTest::toneRoundTrip_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("channels");
    QTest::addColumn<double>("frequency");
    QTest::addColumn<int>("chunkFrames");
    // The rows vary rate, channel count and packet size independently of the encoder's frame
    // length. At 96000 Hz, 4096 frames become about 1881 samples at 44100 Hz, so one call
    // completes several units. The 317-frame packets don't divide the second evenly.
    QTest::newRow("44100 stereo, 1 kHz, 10 ms packets") << 44100 << 2 << 1000.0 << 441;
    QTest::newRow("48000 stereo, 440 Hz, 10 ms packets") << 48000 << 2 << 440.0 << 480;
    QTest::newRow("48000 mono, 3 kHz") << 48000 << 1 << 3000.0 << 480;
    QTest::newRow("22050 stereo, 700 Hz, odd packets") << 22050 << 2 << 700.0 << 317;
    QTest::newRow("96000 stereo, 5 kHz, large packets") << 96000 << 2 << 5000.0 << 4096;
}

void AacEncoderTest::toneRoundTrip()
{
    QFETCH(int, rate);
    QFETCH(int, channels);
    QFETCH(double, frequency);
    QFETCH(int, chunkFrames);

    AacEncoder* enc = openAacEncoder();
    QVERIFY(enc);
    Encoded encoded;
    encode(enc, sine(rate, channels, frequency, 1.0), rate, channels, chunkFrames, &encoded);
    // Closed before the checks that follow, since a failing QVERIFY returns from the test at once.
    closeAacEncoder(enc);
    QVERIFY(QTest::currentTestFailed() == false);

    // One second at 44100 Hz is 91 whole frames, minus what the resampler
    // holds back.
    QVERIFY2(encoded.units.size() >= 88 && encoded.units.size() <= 92, qPrintable(QString::number(encoded.units.size())));
    AacEldDecoder decoder;
    QVERIFY(decoder.isOpen());
    std::vector<int16_t> pcm;
    for (const auto& unit : encoded.units) {
        QVERIFY(unit.size() < 2036);  // always fits one datagram
        // The units go through one decoder in order, and their samples pile up in pcm. A full
        // frame is expected even from the first unit.
        QCOMPARE(decoder.decode(unit.data(), int(unit.size()), &pcm), aac_eld::kFrameLength);
    }

    const size_t first = 13230, count = 22050;  // 0.3 s to 0.8 s
    // The window ends at frame 35280. The 88 units demanded above, at about 480 samples each, give
    // some 42000, so the end of the stream stays out of the measurement.
    QVERIFY(pcm.size() / 2 >= first + count);
    const double measured = tone::frequency(pcm, aac_eld::kSampleRate);
    // Half a percent is 2.2 Hz at 440 Hz. Taking 48000 Hz input for 44100 Hz would turn that tone
    // into about 404 Hz and fail.
    QVERIFY2(std::fabs(measured - frequency) < frequency * 0.005, qPrintable(QString::number(measured)));
    const double snr = tone::snrDb(pcm, aac_eld::kSampleRate, frequency, first, count);
    QVERIFY2(snr > 30.0, qPrintable(QString::number(snr)));
    // Amplitude 0.5 full scale on both channels; mono reaches both at full level.
    const double expected = 0.5 * 32767 / std::sqrt(2.0);
    // The expected level is about 11585, so 10426 to 12744 passes. The right channel is measured
    // separately below, as a silent or halved one would not show here.
    QVERIFY2(std::fabs(tone::rms(pcm, first, count) - expected) < expected * 0.1,
             qPrintable(QString::number(tone::rms(pcm, first, count))));
    QVERIFY2(std::fabs(rightRms(pcm, first, count) - expected) < expected * 0.1,
             qPrintable(QString::number(rightRms(pcm, first, count))));
}

void AacEncoderTest::framing()
{
    AacEncoder* enc = openAacEncoder();
    QVERIFY(enc);
    std::vector<unsigned char> out(65536);
    // 480 frames at 48000 Hz give about 441 samples: less than one frame.
    const std::vector<float> packet = sine(48000, 2, 1000, 0.01);
    // 480 frames of two floats with four bytes each. The literal 3840 passed below relies on this.
    QCOMPARE(packet.size() * sizeof(float), size_t(3840));
    int length = 0;
    std::vector<int> sizes;
    encodeAacFrames(enc, packet.data(), 3840, out.data(), &length, 48000, 2, int(out.size()), &sizes);
    QCOMPARE(length, 0);
    QVERIFY(sizes.empty());
    // The second packet completes the first frame.
    encodeAacFrames(enc, packet.data(), 3840, out.data(), &length, 48000, 2, int(out.size()), &sizes);
    // Two packets make about 882 samples: one whole frame, with some 400 samples left in the
    // encoder.
    QCOMPARE(int(sizes.size()), 1);
    QCOMPARE(length, sizes[0]);

    // 2000 samples at 44100 Hz complete four more frames in one call: the
    // units lie back to back after what is already there.
    const std::vector<float> longer = sine(44100, 2, 1000, 2000.0 / 44100);
    // The length is both input and output: the call writes from there on and moves it forward. The
    // sizes are cleared, so that the sum below covers only this call.
    const int before = length;
    sizes.clear();
    encodeAacFrames(enc, longer.data(), int(longer.size() * sizeof(float)), out.data(), &length, 44100, 2,
                    int(out.size()), &sizes);
    // The 2000 samples alone fill four frames. The range leaves room for the rest of the earlier
    // packets and for the change of rate from 48000 to 44100 Hz.
    QVERIFY(sizes.size() >= 3 && sizes.size() <= 5);
    int sum = 0;
    for (int s : sizes)
        sum += s;
    QCOMPARE(length - before, sum);
    closeAacEncoder(enc);
}

void AacEncoderTest::outputCapacityIsHonoured()
{
    AacEncoder* enc = openAacEncoder();
    QVERIFY(enc);
    const std::vector<float> pcm = sine(44100, 2, 1000, 0.1);
    // The encoder is told of 64 bytes, while the storage has 96. The last 32 are a guard whose
    // pattern shows a write past the stated capacity.
    QByteArray storage(64 + 32, '\x5A');
    int length = 0;
    std::vector<int> sizes;
    encodeAacFrames(enc, pcm.data(), int(pcm.size() * sizeof(float)),
                    reinterpret_cast<unsigned char*>(storage.data()), &length, 44100, 2, 64, &sizes);
    // A tenth of a second is 4410 frames, enough for about nine units. What happens to output that
    // doesn't fit is left open; only the limit is checked.
    QVERIFY(length <= 64);
    QCOMPARE(storage.right(32), QByteArray(32, '\x5A'));
    closeAacEncoder(enc);
}

void AacEncoderTest::captureFormatChange()
{
    // The output device changes from 48000 Hz to 44100 Hz mid-stream: the
    // tone keeps its pitch.
    AacEncoder* enc = openAacEncoder();
    QVERIFY(enc);
    Encoded encoded;
    encode(enc, sine(48000, 2, 1000, 0.5), 48000, 2, 480, &encoded);
    // Marks which units came from the 48000 Hz part, as both parts go into the same list.
    const size_t firstPart = encoded.units.size();
    // The same encoder goes on with the new rate. A different pitch keeps the first part from
    // passing for the second, and 44100 Hz input still treated as 48000 Hz would come out near
    // 1633 Hz, far outside the 10 Hz allowed.
    encode(enc, sine(44100, 2, 1500, 0.6), 44100, 2, 441, &encoded);
    closeAacEncoder(enc);

    AacEldDecoder decoder;
    std::vector<int16_t> pcm;
    for (size_t i = 0; i < encoded.units.size(); ++i) {
        std::vector<int16_t>* target = &pcm;
        std::vector<int16_t> ignored;
        // Units before the switch and the first four after it are still decoded, because the
        // decoder carries state from one unit to the next. Only their samples are thrown away.
        if (i < firstPart + 4)
            target = &ignored;  // the switch itself
        decoder.decode(encoded.units[i].data(), int(encoded.units[i].size()), target);
    }
    const double measured = tone::frequency(pcm, aac_eld::kSampleRate);
    QVERIFY2(std::fabs(measured - 1500) < 10, qPrintable(QString::number(measured)));
}

QTEST_GUILESS_MAIN(AacEncoderTest)
#include "tst_aac_encoder.moc"
