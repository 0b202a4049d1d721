// Benchmark, not a test: sound from the PulseAudio default output to RTP
// datagrams on loopback for a while (60 s by default), then the delay from
// the capture callback to the datagram's send (median, 90th percentile,
// maximum) and the datagram rate per second (min, mean, max).
//
// Run it with a private sound server:
//   tests/harness/with-env.sh $PWD/tests/harness/with-pulse.sh $PWD/build/tests/bench_audio_latency [seconds]
#include "capture/desktop_audio.h"
#include "fake_receiver/rtp_sink.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryFile>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(5, atoi(argv[1])) : 60;

    // A continuous 1 kHz tone for the whole run, plus some margin.
    const int rate = 48000;
    std::vector<float> pcm(size_t(rate) * size_t(seconds + 5) * 2);
    for (size_t i = 0; i < pcm.size() / 2; ++i)
        pcm[2 * i] = pcm[2 * i + 1] = float(0.5 * std::sin(2 * M_PI * 1000.0 * double(i) / rate));
    QTemporaryFile file;
    file.open();
    file.write(reinterpret_cast<const char*>(pcm.data()), qint64(pcm.size() * sizeof(float)));
    file.flush();
    QProcess player;
    player.setStandardInputFile(file.fileName());
    player.start(QStringLiteral("pacat"), {QStringLiteral("--playback"), QStringLiteral("--raw"),
                                          QStringLiteral("--format=float32le"), QStringLiteral("--rate=48000"),
                                          QStringLiteral("--channels=2")});
    if (!player.waitForStarted(3000)) {
        fprintf(stderr, "pacat did not start\n");
        return 1;
    }

    RtpSink sink(QHostAddress(QStringLiteral("127.0.0.142")));
    if (!sink.start()) {
        fprintf(stderr, "RTP sink did not start\n");
        return 1;
    }
    desktop_audio audio(QStringLiteral("127.0.0.142"), sink.port());
    audio.startRecorder();
    // Let the idle monitor start delivering before measuring.
    for (int i = 0; i < 100 && sink.datagramCount() == 0; ++i)
        QThread::msleep(50);
    sink.clear();
    const size_t skip = audio.latencySamples().size();
    QThread::sleep(ulong(seconds));
    audio.stopRecorder();
    sink.stop();
    player.kill();
    player.waitForFinished(3000);

    std::vector<qint64> lat = audio.latencySamples();
    lat.erase(lat.begin(), lat.begin() + std::ptrdiff_t(std::min(skip, lat.size())));
    if (lat.empty()) {
        fprintf(stderr, "no datagrams were sent\n");
        return 1;
    }
    std::sort(lat.begin(), lat.end());
    auto pct = [&](double p) { return double(lat[std::min(lat.size() - 1, size_t(p * double(lat.size())))]) / 1000.0; };

    const QVector<RtpSinkPacket> packets = sink.packets();
    std::vector<int> perSecond;
    if (!packets.isEmpty()) {
        const qint64 start = packets.first().arrivalMs;
        for (const RtpSinkPacket& p : packets) {
            const size_t s = size_t((p.arrivalMs - start) / 1000);
            if (s >= perSecond.size())
                perSecond.resize(s + 1, 0);
            ++perSecond[s];
        }
        if (perSecond.size() > 1)
            perSecond.pop_back();  // the last second is partial
    }
    int lo = perSecond.empty() ? 0 : *std::min_element(perSecond.begin(), perSecond.end());
    int hi = perSecond.empty() ? 0 : *std::max_element(perSecond.begin(), perSecond.end());
    double mean = 0;
    for (int n : perSecond)
        mean += n;
    mean = perSecond.empty() ? 0 : mean / double(perSecond.size());

    printf("capture to send: %zu units, median %.2f ms, p90 %.2f ms, max %.2f ms\n", lat.size(), pct(0.5), pct(0.9),
           double(lat.back()) / 1000.0);
    printf("datagrams per second over %zu s: min %d, mean %.1f, max %d (one unit per %.1f ms expected: %.1f/s)\n",
           perSecond.size(), lo, mean, hi, 480.0 * 1000.0 / 44100.0, 44100.0 / 480.0);
    printf("header faults %d, sequence faults %d, decode faults %d\n", sink.headerFaults(), sink.sequenceFaults(),
           sink.decodeFaults());
    return 0;
}
