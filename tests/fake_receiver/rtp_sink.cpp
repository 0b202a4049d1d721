/*
 * Receives RTP packets on a thread of its own, checks and decodes them, and measures the decoded
 * sound. start() launches loop(), which binds the socket, tells the outcome through `state` and
 * then handles datagrams until stop() sets `stopping` and joins. Packets and samples are shared
 * with callers under `mutex`, and the getters return copies. The functions in `tone` work on such
 * a copy of interleaved stereo samples and look at the left channel only.
 */
#include "fake_receiver/rtp_sink.h"

#include "capture/aac_eld.h"
#include "fake_receiver/listening.h"

#include <QElapsedTimer>
#include <QThread>
#include <QUdpSocket>
#include <cmath>
#include <fdk-aac/aacdecoder_lib.h>

#include <chrono>

// `handle` is set only once the decoder is both open and configured. If either step fails,
// decode() answers -1 to every call.
AacEldDecoder::AacEldDecoder()
{
    HANDLE_AACDECODER h = aacDecoder_Open(TT_MP4_RAW, 1);
    if (!h)
        return;
    UCHAR config[sizeof(aac_eld::kAudioSpecificConfig)];
    memcpy(config, aac_eld::kAudioSpecificConfig, sizeof(config));
    UCHAR* configs[1] = {config};
    UINT sizes[1] = {sizeof(config)};
    if (aacDecoder_ConfigRaw(h, configs, sizes) != AAC_DEC_OK) {
        aacDecoder_Close(h);
        return;
    }
    handle = h;
}

AacEldDecoder::~AacEldDecoder()
{
    if (handle)
        aacDecoder_Close(static_cast<HANDLE_AACDECODER>(handle));
}

// Decodes one access unit and appends it to *pcm as left/right pairs. Returns the samples per
// channel, or -1 with *pcm left untouched.
int AacEldDecoder::decode(const uint8_t* unit, int size, std::vector<int16_t>* pcm)
{
    if (!handle || size <= 0)
        return -1;
    auto h = static_cast<HANDLE_AACDECODER>(handle);
    UCHAR* in[1] = {const_cast<UCHAR*>(unit)};
    UINT inSize[1] = {UINT(size)};
    UINT valid = UINT(size);
    if (aacDecoder_Fill(h, in, inSize, &valid) != AAC_DEC_OK)
        return -1;
    INT_PCM out[4096];
    if (aacDecoder_DecodeFrame(h, out, 4096, 0) != AAC_DEC_OK)
        return -1;
    const CStreamInfo* info = aacDecoder_GetStreamInfo(h);
    if (!info || info->numChannels <= 0)
        return -1;
    const int frames = info->frameSize;
    for (int i = 0; i < frames; ++i) {
        pcm->push_back(out[i * info->numChannels]);
        // Mono is doubled to keep the output stereo: a single sample 7 is stored as 7, 7. Of more
        // than two channels the first two are kept.
        pcm->push_back(out[i * info->numChannels + (info->numChannels > 1 ? 1 : 0)]);
    }
    return frames;
}

RtpSink::RtpSink(const QHostAddress& address, quint16 port) : address(address), requestedPort(port) {}

RtpSink::~RtpSink()
{
    stop();
}

// Returns once the port is bound or has failed to bind. `state` is 0 while the thread has not
// answered, 1 when bound and -1 when the bind failed.
bool RtpSink::start(QString* error)
{
    stopping = false;
    state = 0;
    worker = std::thread([this] { loop(); });
    QElapsedTimer clock;
    clock.start();
    while (state.load() == 0 && clock.elapsed() < 5000)
        QThread::msleep(5);
    if (state.load() != 1) {
        // Joining first means that the thread can no longer be writing `bindFailure` when it is
        // read. A thread that gets bound only after the 5 seconds still counts as a failure, with
        // the timeout text.
        stop();
        if (state.load() != -1)
            bindFailure = listenError(address, requestedPort, QStringLiteral("no answer from the receiving thread in 5 s"));
        if (error)
            *error = bindFailure;
        return false;
    }
    return true;
}

void RtpSink::stop()
{
    stopping = true;
    // The check lets stop() be called again, as the destructor does after an explicit stop.
    if (worker.joinable())
        worker.join();
}

// Looks at least once, even with a timeout of 0. Datagrams under 12 bytes do not count, as they
// are never stored.
bool RtpSink::waitForDatagrams(int count, int timeoutMs) const
{
    QElapsedTimer clock;
    clock.start();
    do {
        if (datagramCount() >= count)
            return true;
        QThread::msleep(5);
    } while (clock.elapsed() < timeoutMs);
    return datagramCount() >= count;
}

int RtpSink::datagramCount() const
{
    QMutexLocker lock(&mutex);
    return received.size();
}

QVector<RtpSinkPacket> RtpSink::packets() const
{
    QMutexLocker lock(&mutex);
    return received;
}

std::vector<int16_t> RtpSink::pcm() const
{
    QMutexLocker lock(&mutex);
    return decoded;
}

// Only the packets and samples go; the error counters and the sequence check carry on from where
// they were.
void RtpSink::clear()
{
    QMutexLocker lock(&mutex);
    received.clear();
    decoded.clear();
}

void RtpSink::loop()
{
    // Created here because a Qt socket belongs to the thread that makes it.
    QUdpSocket socket;
    if (!socket.bind(address, requestedPort)) {
        bindFailure = listenError(address, requestedPort, socket.errorString());
        state = -1;
        return;
    }
    boundPort = socket.localPort();
    state = 1;
    AacEldDecoder decoder;
    QElapsedTimer clock;
    clock.start();
    bool haveLast = false;
    uint16_t lastSequence = 0;
    QByteArray datagram;
    while (!stopping.load()) {
        // This thread runs no event loop, so it polls; the short wait lets a stop request be
        // noticed within about 20 ms.
        if (!socket.hasPendingDatagrams() && !socket.waitForReadyRead(20))
            continue;
        while (socket.hasPendingDatagrams()) {
            datagram.resize(int(qMax<qint64>(socket.pendingDatagramSize(), 0)));
            const qint64 n = socket.readDatagram(datagram.data(), datagram.size());
            if (n < 0)
                break;
            const auto* b = reinterpret_cast<const uint8_t*>(datagram.constData());
            RtpSinkPacket p;
            p.datagramSize = int(n);
            p.arrivalMs = clock.elapsed();
            p.arrivalNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count();
            // Too short for the fixed header: counted, but neither stored nor used for the
            // sequence check.
            if (n < 12) {
                ++badHeaders;
                continue;
            }
            p.firstByte = b[0];
            p.secondByte = b[1];
            p.sequence = uint16_t(b[2] << 8 | b[3]);
            p.timestamp = uint32_t(b[4]) << 24 | uint32_t(b[5]) << 16 | uint32_t(b[6]) << 8 | b[7];
            p.ssrc = uint32_t(b[8]) << 24 | uint32_t(b[9]) << 16 | uint32_t(b[10]) << 8 | b[11];
            p.payloadSize = int(n) - 12;
            // A packet with wrong fields counts once however many differ, and is still decoded and
            // stored.
            if (p.firstByte != 0x80 || p.secondByte != 0x60 || p.ssrc != 0x01000000)
                ++badHeaders;
            // The cast makes 65535 followed by 0 correct. A gap counts once, but a swapped pair
            // counts three times: in 5, 7, 6, 8 each of the last three differs from its
            // predecessor plus one.
            if (haveLast && p.sequence != uint16_t(lastSequence + 1))
                ++badSequences;
            haveLast = true;
            lastSequence = p.sequence;
            std::vector<int16_t> pcm;
            const int frames = decoder.decode(b + 12, p.payloadSize, &pcm);
            // An empty payload lands here too. No silence is put in for a failed packet, so the
            // decoded sound closes up over it.
            if (frames != aac_eld::kFrameLength)
                ++badDecodes;
            p.decodedSamples = frames > 0 ? frames : 0;
            // Locked only after decoding, so readers never wait for the decoder. Packet and
            // samples go in together: once a packet is counted, its sound is in pcm() too.
            QMutexLocker lock(&mutex);
            received.append(p);
            decoded.insert(decoded.end(), pcm.begin(), pcm.end());
        }
    }
}

namespace tone {
// `first` and `count` are in frames, not array elements. A range past the end is cut short, and an
// empty one gives 0.
double rms(const std::vector<int16_t>& stereo, size_t first, size_t count)
{
    const size_t frames = stereo.size() / 2;
    double sum = 0;
    size_t n = 0;
    for (size_t i = first; i < frames && i < first + count; ++i, ++n)
        sum += double(stereo[2 * i]) * stereo[2 * i];
    return n ? std::sqrt(sum / double(n)) : 0.0;
}

// Measures by rising zero crossings in the blocks that reach minRms, or returns 0 with fewer than
// two. 101 crossings spanning 4800 frames at 48000 Hz are 100 periods, so 1000 Hz. `rate` must be
// at least 50, or the block length would be 0.
double frequency(const std::vector<int16_t>& stereo, int rate, double minRms)
{
    const size_t frames = stereo.size() / 2;
    const size_t block = size_t(rate) / 50;  // 20 ms
    double firstCrossing = -1, lastCrossing = -1;
    int crossings = 0;
    for (size_t start = 0; start + block <= frames; start += block) {
        if (rms(stereo, start, block) < minRms)
            continue;
        for (size_t i = std::max<size_t>(start, 1); i < start + block; ++i) {
            const double a = stereo[2 * (i - 1)], b = stereo[2 * i];
            if (a < 0 && b >= 0) {
                // Places the crossing between the two samples by a straight line: from -100 to 300
                // it lies a quarter of the way.
                const double t = double(i - 1) + (-a) / (b - a);
                if (firstCrossing < 0)
                    firstCrossing = t;
                lastCrossing = t;
                ++crossings;
            }
        }
    }
    if (crossings < 2 || lastCrossing <= firstCrossing)
        return 0.0;
    // Counted over possibly several loud stretches: periods between the first
    // and last crossing, assuming the stretches are contiguous in time.
    return double(crossings - 1) * rate / (lastCrossing - firstCrossing);
}

// Fits a tone of the given frequency and compares its power with what is left over. Using sine and
// cosine together leaves the phase free, so the range may start anywhere in a period. A ratio of
// 1000 gives 30 dB; -100 means that the range was unusable or the fit impossible.
double snrDb(const std::vector<int16_t>& stereo, int rate, double freq, size_t first, size_t count)
{
    const size_t frames = stereo.size() / 2;
    if (first + count > frames || count < 16)
        return -100.0;
    // Least-squares fit of a*sin + b*cos + c.
    double ss = 0, cc = 0, sc = 0, s1 = 0, c1 = 0, ys = 0, yc = 0, y1 = 0;
    const double w = 2.0 * M_PI * freq / rate;
    for (size_t i = 0; i < count; ++i) {
        const double s = std::sin(w * double(i)), c = std::cos(w * double(i)), y = stereo[2 * (first + i)];
        ss += s * s; cc += c * c; sc += s * c; s1 += s; c1 += c; ys += y * s; yc += y * c; y1 += y;
    }
    const double n = double(count);
    // Solve the 3x3 normal equations by Cramer's rule.
    const double m[3][3] = {{ss, sc, s1}, {sc, cc, c1}, {s1, c1, n}};
    const double r[3] = {ys, yc, y1};
    auto det = [](const double a[3][3]) {
        return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
               a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    };
    const double d = det(m);
    // The equations have no single solution, for instance at frequency 0, where every sine term is
    // zero.
    if (std::fabs(d) < 1e-9)
        return -100.0;
    double coef[3];
    for (int k = 0; k < 3; ++k) {
        double t[3][3];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                t[i][j] = (j == k) ? r[i] : m[i][j];
        // Each coefficient is the determinant with column k replaced by the right-hand side,
        // divided by the plain one.
        coef[k] = det(t) / d;
    }
    double signal = 0, noise = 0;
    for (size_t i = 0; i < count; ++i) {
        const double fit = coef[0] * std::sin(w * double(i)) + coef[1] * std::cos(w * double(i));
        // The constant offset is taken out here, so it counts neither as signal nor as noise.
        const double y = stereo[2 * (first + i)] - coef[2];
        signal += fit * fit;
        noise += (y - fit) * (y - fit);
    }
    // Nothing left over, so the logarithm has no finite value. All-zero samples end here as well,
    // so a high result alone does not show that a tone is present.
    if (noise <= 0)
        return 200.0;
    return 10.0 * std::log10(signal / noise);
}
}  // namespace tone
