#pragma once
// The fake receiver's sound side: takes the RTP datagrams sent to the data
// port, checks every header field, decodes each access unit with the
// reference AAC decoder and keeps the decoded PCM for measuring.
#include <QHostAddress>
#include <QMutex>
#include <QVector>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

struct RtpSinkPacket {
    uint8_t firstByte = 0;
    uint8_t secondByte = 0;
    uint16_t sequence = 0;
    uint32_t timestamp = 0;
    uint32_t ssrc = 0;  // as read big-endian
    int payloadSize = 0;
    int datagramSize = 0;
    int decodedSamples = 0;  // per channel; 0 when decoding failed
    qint64 arrivalMs = 0;    // on the sink's own clock
    qint64 arrivalNs = 0;    // CLOCK_MONOTONIC, for comparing with the sender's side
};

// Decodes raw AAC-ELD access units of the sender's configuration.
class AacEldDecoder {
public:
    AacEldDecoder();
    ~AacEldDecoder();
    bool isOpen() const { return handle != nullptr; }
    // Appends the unit's interleaved 16-bit stereo PCM; returns the samples
    // per channel, or -1 on an error.
    int decode(const uint8_t* unit, int size, std::vector<int16_t>* pcm);

private:
    void* handle = nullptr;
};

class RtpSink {
public:
    explicit RtpSink(const QHostAddress& address, quint16 port = 0);
    ~RtpSink();
    bool start(QString* error = nullptr);
    // After a failed start: the address, the port and the reason.
    QString errorString() const { return bindFailure; }
    void stop();
    quint16 port() const { return boundPort.load(); }

    bool waitForDatagrams(int count, int timeoutMs) const;
    int datagramCount() const;
    QVector<RtpSinkPacket> packets() const;
    std::vector<int16_t> pcm() const;  // everything decoded so far
    void clear();

    // Header faults counted on arrival: first byte not 0x80, second not 0x60,
    // SSRC not 01 00 00 00, a sequence number not one more than the last
    // one, a payload that does not decode to one 480-sample frame.
    int headerFaults() const { return badHeaders.load(); }
    int sequenceFaults() const { return badSequences.load(); }
    int decodeFaults() const { return badDecodes.load(); }

private:
    void loop();

    QHostAddress address;
    quint16 requestedPort;
    std::atomic<quint16> boundPort{0};
    std::thread worker;
    std::atomic<bool> stopping{false};
    std::atomic<int> state{0};
    QString bindFailure;  // set by the thread before state turns -1
    std::atomic<int> badHeaders{0};
    std::atomic<int> badSequences{0};
    std::atomic<int> badDecodes{0};
    mutable QMutex mutex;
    QVector<RtpSinkPacket> received;
    std::vector<int16_t> decoded;
};

// Measures on interleaved stereo 16-bit PCM (left channel).
namespace tone {
// Frequency from the rising zero crossings of the part louder than minRms.
double frequency(const std::vector<int16_t>& stereo, int rate, double minRms = 300.0);
// Ratio of a fitted sine of `frequency` to the rest, in dB, over
// [first, first + count) samples per channel.
double snrDb(const std::vector<int16_t>& stereo, int rate, double frequency, size_t first, size_t count);
double rms(const std::vector<int16_t>& stereo, size_t first, size_t count);
}  // namespace tone
