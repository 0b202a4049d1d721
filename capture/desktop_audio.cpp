/*
 * Carries the sound of a cast over two threads. On the audio thread the recorder's callback queues
 * PCM through append; the encoder thread drains that queue, encodes it and passes each unit to
 * sendRtpAudio. startRecorder moves the object to a new thread, whose started signal runs doWork,
 * and doWork creates and deletes the recorder, encoder and socket. stopRecorder flags the end and
 * waits until doWork clears working.
 */
#include "capture/desktop_audio.h"

#include "app/QsLog.h"
#include "platform/reserve_stack.h"
#include "capture/aac_encoder.h"
#include "capture/desktop_audio_recorder.h"
#include "platform/clock.h"

#include <QElapsedTimer>
#include <QThread>
#include <QUdpSocket>
#include <cstring>
#include <time.h>

namespace {
qint64 nowNs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}
}  // namespace

// ---- encoder thread

desktop_audio_encoder::desktop_audio_encoder(desktop_audio* owner) : owner(owner) {}

void desktop_audio_encoder::append(const char* data, int bytes)
{
    QMutexLocker lock(&mutex);
    pcm.append(data, bytes);
    // Each entry marks where its chunk ends in pcm, so run can tell how old the front of the queue
    // is.
    captureTimes.emplace_back(pcm.size(), nowNs());
    dataArrived.wakeOne();
}

void desktop_audio_encoder::run()
{
    AacEncoder* aac = openAacEncoder();
    // Without an encoder the loop still runs and drops what it takes, so the queue does not grow
    // while recording goes on.
    if (!aac) {
        QLOG_ERROR() << "audio encoder cannot be opened; the cast goes on without sound";
    }
    QByteArray input;
    std::vector<unsigned char> output(65536);
    std::vector<int> units;

    while (isWorking()) {
        // The format reads as zero until the recorder delivers its first chunk, so the first
        // passes only wait.
        AudioRecorder* recorder = owner->currentRecorder();
        const int a = recorder ? recorder->chunkBytes() : 0;
        const int rate = recorder ? recorder->sampleRate() : 0;
        const int channels = recorder ? recorder->channels() : 0;
        qint64 capturedAt = 0;
        {
            // Nothing queued: wait up to 20 ms, but wake as soon as the
            // recorder queues more, which keeps the delay to the send short.
            QMutexLocker lock(&mutex);
            const int frameBytes = channels * int(sizeof(float));
            if (a <= 0 || frameBytes <= 0 || pcm.size() < frameBytes) {
                dataArrived.wait(&mutex, 20);
                continue;
            }
            // Everything queued, in whole frames: packets of varying size
            // then never wait for the next one.
            const int take = pcm.size() - pcm.size() % frameBytes;
            // With 8-byte stereo frames and 5765 bytes queued, take is 5760; the last 5 bytes stay
            // for the next pass.
            input = pcm.left(take);
            pcm.remove(0, take);
            // The oldest chunk's time counts for every unit of this pass, so units from later
            // chunks show a delay on the high side.
            if (!captureTimes.empty())
                capturedAt = captureTimes.front().second;
            // Ends at 3840 and 5765 become -1920 and 5 after a take of 5760: the first chunk is
            // used up and goes, the second stays for its last 5 bytes.
            for (auto& entry : captureTimes)
                entry.first -= take;
            while (!captureTimes.empty() && captureTimes.front().first <= 0)
                captureTimes.pop_front();
        }
        // Paused: the sound is dropped, so resuming sends current sound.
        if (muted.load() || !aac)
            continue;
        int length = 0;
        units.clear();
        encodeAacFrames(aac, reinterpret_cast<const float*>(input.constData()), input.size(), output.data(), &length,
                        rate, channels, int(output.size()), &units);
        // One access unit per datagram: the receiver finds no unit
        // boundaries inside a payload.
        int offset = 0;
        for (int size : units) {
            if (owner->sendRtpAudio(reinterpret_cast<const char*>(output.data()) + offset, size) && capturedAt)
                owner->recordLatency((nowNs() - capturedAt) / 1000);
            // Also moves past a unit that was not sent, or the next one would start at the wrong
            // byte.
            offset += size;
        }
    }
    closeAacEncoder(aac);
}

// ---- sender

desktop_audio::desktop_audio(const QString& hostText, int port)
    : host(new QHostAddress(hostText)), dataPort(port)
{
}

desktop_audio::~desktop_audio()
{
    stopRecorder();
    delete thread;
    delete host;
}

void desktop_audio::startRecorder()
{
    QMutexLocker lock(&mutex);
    if (working.load())
        return;
    if (thread) {
        thread->wait();
        delete thread;
    }
    ownerThread = QThread::currentThread();
    thread = new QThread;
    // Qt moves an object only from the thread it lives in, so startRecorder must be called there.
    moveToThread(thread);
    connect(thread, &QThread::started, this, &desktop_audio::doWork);
    // Both are set before the thread starts, so even if the wait below times out, stopRecorder
    // finds a run to end.
    stopRequest.store(0);
    working.store(1);
    {
        QMutexLocker wake(&wakeMutex);
        captureBegun = false;
    }
    thread->start(QThread::HighestPriority);

    QElapsedTimer clock;
    clock.start();
    QMutexLocker wake(&wakeMutex);
    // The time left is worked out anew after each wake-up, so an early one does not stretch the
    // limit: after 300 ms, 700 remain.
    while (!captureBegun) {
        const qint64 left = kStartWaitMs - clock.elapsed();
        if (left <= 0 || !waitCondition.wait(&wakeMutex, ulong(left)))
            break;
    }
}

void desktop_audio::stopRecorder()
{
    QMutexLocker lock(&mutex);
    if (working.load()) {
        stopRequest.store(1);
        {
            // The lock keeps doWork from deleting the recorder during the call. If there is none
            // yet, stopRequest alone keeps doWork from recording.
            QMutexLocker parts(&partsMutex);
            if (AudioRecorder* r = recorder.load())
                r->stop();
        }
        // The recording loop looks at its flag every 10 ms and restores the
        // output afterwards; wait for the end, not for a flag to clear.
        while (working.load())
            QThread::msleep(20);
    }
    // The end of doWork does not end the thread: its event loop runs until quit.
    if (thread) {
        thread->quit();
        thread->wait();
    }
}

void desktop_audio::pauseSound()
{
    // Stored before the lock is taken: either doWork reads it when it creates the encoder, or the
    // encoder is already there to be muted below. A pause is not lost in between.
    soundPaused.store(true);
    QMutexLocker parts(&partsMutex);
    if (desktop_audio_encoder* e = encoder.load())
        e->setMuted(true);
}

void desktop_audio::resumeSound()
{
    soundPaused.store(false);
    QMutexLocker parts(&partsMutex);
    if (desktop_audio_encoder* e = encoder.load())
        e->setMuted(false);
}

void desktop_audio::doWork()
{
    platform::installThreadReserveStack();
    socket = new QUdpSocket;
    // Bound here so the socket's notifier belongs to this thread; the
    // encoder thread only writes datagrams, which Qt does not buffer.
    socket->bind(QHostAddress(QHostAddress::AnyIPv4), quint16(0));
    socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 1024);
    thread->setPriority(QThread::HighestPriority);

    {
        QMutexLocker parts(&partsMutex);
        recorder.store(new AudioRecorder);
        auto* e = new desktop_audio_encoder(this);
        e->setMuted(soundPaused.load());
        encoder.store(e);
    }
    encoder.load()->startThread();

    QThread::msleep(50);
    {
        QMutexLocker wake(&wakeMutex);
        captureBegun = true;
        waitCondition.wakeAll();
    }

    recorder.load()->setCallback(this, onAudioCaptured);
    if (!stopRequest.load())
        recorder.load()->record();

    // The encoder loop reads the recorder's format and sends through the socket, so it is stopped
    // before either is deleted.
    encoder.load()->stop();
    {
        QMutexLocker parts(&partsMutex);
        delete encoder.exchange(nullptr);
        delete recorder.exchange(nullptr);
    }
    delete socket;
    socket = nullptr;

    // Has to happen on this thread, which still owns the object; the next start can then move it
    // from the caller's thread.
    if (ownerThread)
        moveToThread(ownerThread);
    stopRequest.store(0);
    // Cleared last, because stopRecorder takes it as the sign that the clean-up above is done.
    working.store(0);
}

// Rate and channels are ignored here: the encoder thread reads them from the recorder, which
// stores them before this call.
int desktop_audio::onAudioCaptured(void* user, const char* data, int bytes, int, int)
{
    auto* self = static_cast<desktop_audio*>(user);
    if (desktop_audio_encoder* e = self->encoder.load())
        e->append(data, bytes);
    return 0;
}

QByteArray desktop_audio::buildRtpPacket(quint16 seq, quint32 timestamp, const char* data, int length)
{
    // The zero fill also supplies bytes 9 to 11, which are not written below.
    QByteArray packet(12 + length, '\0');
    auto* b = reinterpret_cast<unsigned char*>(packet.data());
    b[0] = 0x80;
    b[1] = 0x60;
    // The casts keep the low 8 bits, high byte first: sequence 0x1234 becomes 0x12, 0x34.
    b[2] = uchar(seq >> 8);
    b[3] = uchar(seq);
    b[4] = uchar(timestamp >> 24);
    b[5] = uchar(timestamp >> 16);
    b[6] = uchar(timestamp >> 8);
    b[7] = uchar(timestamp);
    b[8] = 0x01;
    if (length > 0)
        memcpy(b + 12, data, size_t(length));
    return packet;
}

bool desktop_audio::sendRtpAudio(const char* data, int length)
{
    // With the 12-byte header the largest unit makes a 2048-byte datagram. A unit refused here
    // uses up no sequence number, so it leaves no gap in the numbering.
    if (length <= 0 || length > kMaxPayload) {
        QLOG_DEBUG() << "audio unit of" << length << "bytes not sent";
        return false;
    }
    const QByteArray packet = buildRtpPacket(sequence++, platform::tickCount(), data, length);
    return socket && socket->writeDatagram(packet, *host, quint16(dataPort)) == packet.size();
}

std::vector<qint64> desktop_audio::latencySamples() const
{
    QMutexLocker lock(&latencyMutex);
    return latencies;
}

void desktop_audio::recordLatency(qint64 micros)
{
    QMutexLocker lock(&latencyMutex);
    // Keeps the first 100000 delays and drops later ones, so a long cast does not use ever more
    // memory.
    if (latencies.size() < 100000)
        latencies.push_back(micros);
}
