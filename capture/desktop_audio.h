#pragma once
// The sound half of a cast: records what the PC plays, encodes it to
// AAC-ELD and sends every access unit as one RTP datagram to the receiver's
// data port.
//
// Threads: the audio thread (highest priority) runs doWork and the
// recorder, whose callback queues PCM; the encoder thread takes the queue
// as it comes, encodes and sends. The session creates, starts, stops and
// deletes the object; the GUI thread may pause and resume the sound.
//
// RTP datagram (big-endian):
//    0       1       2       3
//   +-------+-------+-------+-------+
//   | 0x80  | 0x60  |   sequence    |  V=2, PT=96, sequence wraps at 65536
//   +-------+-------+-------+-------+
//   |    timestamp (tick count, ms) |
//   +-------+-------+-------+-------+
//   | 0x01  | 0x00  | 0x00  | 0x00  |  SSRC
//   +-------+-------+-------+-------+
//   |  one AAC-ELD access unit ...  |  at most 2036 bytes
#include "app/desktop_thread.h"

#include <QByteArray>
#include <QHostAddress>
#include <QMutex>
#include <QObject>
#include <QWaitCondition>
#include <atomic>
#include <deque>
#include <vector>

class AudioRecorder;
class QUdpSocket;
class desktop_audio;

class desktop_audio_encoder : public desktop_thread {
    Q_OBJECT
public:
    explicit desktop_audio_encoder(desktop_audio* owner);

    void setMuted(bool value) { muted.store(value); }
    bool isMuted() const { return muted.load(); }

    // Called by the recorder's callback on the audio thread.
    void append(const char* data, int bytes);

protected:
    void run() override;

private:
    QMutex mutex;
    QWaitCondition dataArrived;
    QByteArray pcm;
    std::deque<std::pair<qint64, qint64>> captureTimes;  // (end offset in pcm, capture time ns)
    desktop_audio* owner;
    std::atomic<bool> muted{false};
};

class desktop_audio : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxPayload = 2036;
    static constexpr int kStartWaitMs = 1000;

    desktop_audio(const QString& host, int dataPort);
    ~desktop_audio() override;

    // Starts recording; returns once capture is about to begin, at most
    // after kStartWaitMs.
    void startRecorder();
    // Ends recording and waits until everything it changed is restored.
    void stopRecorder();
    void pauseSound();
    void resumeSound();
    bool isWorking() const { return working.load() != 0; }

    // Sends one access unit; false when it was not sent.
    bool sendRtpAudio(const char* data, int length);
    static QByteArray buildRtpPacket(quint16 sequence, quint32 timestamp, const char* data, int length);

    static int onAudioCaptured(void* user, const char* data, int bytes, int rate, int channels);

    // Capture-to-send delays of the units sent so far, in microseconds.
    std::vector<qint64> latencySamples() const;
    void recordLatency(qint64 micros);

    AudioRecorder* currentRecorder() const { return recorder.load(); }

public slots:
    void doWork();

private:
    std::atomic<desktop_audio_encoder*> encoder{nullptr};
    std::atomic<AudioRecorder*> recorder{nullptr};
    QMutex mutex;          // held by startRecorder and stopRecorder
    QMutex partsMutex;     // guards creating and deleting encoder and recorder
    QMutex wakeMutex;
    QWaitCondition waitCondition;
    bool captureBegun = false;
    QHostAddress* host;
    QThread* thread = nullptr;
    QThread* ownerThread = nullptr;
    QUdpSocket* socket = nullptr;
    int dataPort;
    std::atomic<int> working{0};
    std::atomic<int> stopRequest{0};
    std::atomic<bool> soundPaused{false};
    quint16 sequence = 0;
    mutable QMutex latencyMutex;
    std::vector<qint64> latencies;
};
