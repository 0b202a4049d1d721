// Benchmark of the sound path, from the PulseAudio default output to RTP
// datagrams at a receiver on loopback:
//   1. the first sound packet after Start while the output was idle (nothing
//      played into it for a few seconds), a few times;
//   2. click to arrival: a click handed to PulseAudio (written to a playback
//      stream of 10 ms) until the datagram whose decoded sound first holds
//      it reaches the receiver; both sides read CLOCK_MONOTONIC;
//   3. the delay from the capture callback to the send, and the datagram
//      rate per second.
// A benchmark: run it by hand for figures (see the README); the test suite
// runs a short smoke pass (--quick) and asserts nothing about times.
//
//   tests/harness/with-env.sh $PWD/tests/harness/with-pulse.sh $PWD/build/tests/bench_audio_latency [--seconds N] [--quick]
#include "capture/aac_eld.h"
#include "capture/desktop_audio.h"
#include "fake_receiver/rtp_sink.h"

#include <QCoreApplication>
#include <QThread>

#include <pulse/simple.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int kRate = 44100;  // the test sink's own rate: no resampling on the way in

qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return NAN;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

// Plays silence in 5 ms blocks with a click (a 2 ms full-scale burst) every
// clickGap; notes when each click's block was handed over.
class ClickPlayer {
public:
    bool start(int clickGapMs)
    {
        pa_sample_spec spec {PA_SAMPLE_S16LE, kRate, 2};
        pa_buffer_attr attr;
        attr.maxlength = uint32_t(-1);
        attr.tlength = uint32_t(pa_usec_to_bytes(10000, &spec));
        attr.prebuf = uint32_t(-1);
        attr.minreq = uint32_t(-1);
        attr.fragsize = uint32_t(-1);
        int error = 0;
        stream = pa_simple_new(nullptr, "bench clicks", PA_STREAM_PLAYBACK, nullptr, "clicks", &spec, nullptr, &attr,
                               &error);
        if (!stream) {
            fprintf(stderr, "playback stream: error %d\n", error);
            return false;
        }
        gap = clickGapMs;
        worker = std::thread([this] { run(); });
        return true;
    }
    void stop()
    {
        stopping = true;
        if (worker.joinable())
            worker.join();
        if (stream)
            pa_simple_free(stream);
        stream = nullptr;
    }
    void clicking(bool on) { clicksOn = on; }
    std::vector<qint64> clickTimes()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return times;
    }

private:
    void run()
    {
        const int block = kRate / 200;
        std::vector<int16_t> silence(size_t(block) * 2, 0), click(size_t(block) * 2, 0);
        for (int i = 0; i < kRate / 500; ++i)
            click[2 * size_t(i)] = click[2 * size_t(i) + 1] = int16_t(i % 2 ? 30000 : -30000);
        qint64 next = nowNs() + qint64(gap) * 1000000;
        while (!stopping) {
            if (!clicksOn)
                next = nowNs() + qint64(gap) * 1000000;
            const bool now = clicksOn && nowNs() >= next;
            const std::vector<int16_t>& data = now ? click : silence;
            if (now) {
                next += qint64(gap) * 1000000;
                std::lock_guard<std::mutex> lock(mutex);
                times.push_back(nowNs());
            }
            int error = 0;
            if (pa_simple_write(stream, data.data(), data.size() * sizeof(int16_t), &error) < 0)
                return;
        }
    }

    pa_simple* stream = nullptr;
    std::thread worker;
    std::atomic<bool> stopping{false};
    std::atomic<bool> clicksOn{false};
    int gap = 250;
    std::mutex mutex;
    std::vector<qint64> times;
};

// Arrival time of the datagram that holds each click's onset in the
// decoded sound (the receiver decodes every datagram in turn).
std::vector<qint64> clickArrivals(const RtpSink& sink)
{
    const QVector<RtpSinkPacket> packets = sink.packets();
    const std::vector<int16_t> pcm = sink.pcm();
    std::vector<qint64> arrivals;
    size_t sample = 0;
    size_t quietSince = 0;
    for (const RtpSinkPacket& p : packets) {
        for (int i = 0; i < p.decodedSamples && 2 * (sample + size_t(i)) < pcm.size(); ++i) {
            const size_t s = sample + size_t(i);
            if (std::abs(pcm[2 * s]) > 8000) {
                if (s - quietSince > size_t(kRate / 20)) // 50 ms of quiet before: a new click
                    arrivals.push_back(p.arrivalNs);
                quietSince = s;
            }
        }
        sample += size_t(p.decodedSamples);
    }
    return arrivals;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const bool quick = args.contains(QStringLiteral("--quick"));
    int seconds = quick ? 2 : 30;
    const int at = int(args.indexOf(QStringLiteral("--seconds")));
    if (at > 0 && at + 1 < args.size())
        seconds = std::max(2, args[at + 1].toInt());
    const int idleRuns = quick ? 1 : 5;

    // 1. Start with an idle output; a receiver of its own for every start,
    // as every start begins its sequence numbers afresh.
    std::vector<double> firstPacket;
    for (int run = 0; run < idleRuns; ++run) {
        RtpSink first(QHostAddress(QStringLiteral("127.0.0.142")));
        if (!first.start()) {
            fprintf(stderr, "RTP sink did not start: %s\n", qPrintable(first.errorString()));
            return 1;
        }
        QThread::msleep(3000); // nothing plays: the output goes idle
        desktop_audio audio(QStringLiteral("127.0.0.142"), first.port());
        const qint64 start = nowNs();
        audio.startRecorder();
        if (first.waitForDatagrams(1, 5000))
            firstPacket.push_back((first.packets().first().arrivalNs - start) / 1e6);
        audio.stopRecorder();
        first.stop();
    }

    RtpSink sink(QHostAddress(QStringLiteral("127.0.0.142")));
    if (!sink.start()) {
        fprintf(stderr, "RTP sink did not start: %s\n", qPrintable(sink.errorString()));
        return 1;
    }

    // 2 and 3. Clicks while the output plays.
    ClickPlayer player;
    if (!player.start(237))
        return 1;
    QThread::msleep(500);
    sink.clear();
    desktop_audio audio(QStringLiteral("127.0.0.142"), sink.port());
    audio.startRecorder();
    sink.waitForDatagrams(1, 5000);
    QThread::msleep(300);
    sink.clear();
    const size_t skip = audio.latencySamples().size();
    player.clicking(true);
    QThread::msleep(ulong(seconds) * 1000);
    player.clicking(false);
    QThread::msleep(300);
    audio.stopRecorder();
    player.stop();
    sink.stop();

    const std::vector<qint64> clicks = player.clickTimes();
    const std::vector<qint64> arrivals = clickArrivals(sink);
    if (qEnvironmentVariableIsSet("LUMIVEX_BENCH_DEBUG")) {
        for (qint64 c : clicks)
            fprintf(stderr, "click %.1f\n", (c - clicks.front()) / 1e6);
        for (qint64 a : arrivals)
            fprintf(stderr, "arrival %.1f\n", (a - clicks.front()) / 1e6);
    }
    std::vector<double> clickLag;
    for (size_t i = 0, j = 0; i < clicks.size() && j < arrivals.size(); ++i) {
        while (j < arrivals.size() && arrivals[j] < clicks[i])
            ++j;
        if (j < arrivals.size() && arrivals[j] - clicks[i] < 200000000) // the next click comes 237 ms later
            clickLag.push_back((arrivals[j++] - clicks[i]) / 1e6);
    }

    std::vector<qint64> lat = audio.latencySamples();
    lat.erase(lat.begin(), lat.begin() + std::ptrdiff_t(std::min(skip, lat.size())));
    std::vector<double> sendLag;
    for (qint64 us : lat)
        sendLag.push_back(us / 1000.0);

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
            perSecond.pop_back(); // the last second is partial
    }
    const int lo = perSecond.empty() ? 0 : *std::min_element(perSecond.begin(), perSecond.end());
    const int hi = perSecond.empty() ? 0 : *std::max_element(perSecond.begin(), perSecond.end());
    double mean = 0;
    for (int n : perSecond)
        mean += n;
    mean = perSecond.empty() ? 0 : mean / double(perSecond.size());

    auto verdict = [](bool met) { return met ? "met" : "MISSED"; };
    QString firsts;
    for (double f : firstPacket)
        firsts += QString::number(f, 'f', 0) + QLatin1Char(' ');
    const double firstWorst = firstPacket.empty() ? NAN : *std::max_element(firstPacket.begin(), firstPacket.end());
    printf("\nsound, %d s of clicks, %zu idle starts\n\n", seconds, firstPacket.size());
    printf("| %-44s | %-22s | %-10s | %-6s |\n", "measure", "Lumivex", "target", "");
    printf("|----------------------------------------------|------------------------|------------|--------|\n");
    printf("| %-44s | %-22s | %-10s | %-6s |\n", "first packet after Start, idle output, ms",
           qPrintable(firsts.trimmed().isEmpty() ? QStringLiteral("none") : firsts.trimmed()), "<= 300",
           verdict(!firstPacket.empty() && firstPacket.size() == size_t(idleRuns) && firstWorst <= 300));
    printf("| %-44s | %-22.1f | %-10s | %-6s |\n", "click to arrival median ms", percentile(clickLag, 0.5), "<= 20",
           verdict(percentile(clickLag, 0.5) <= 20));
    printf("| %-44s | %-22.1f | %-10s | %-6s |\n", "click to arrival p95 ms", percentile(clickLag, 0.95), "<= 30",
           verdict(percentile(clickLag, 0.95) <= 30));
    printf("| %-44s | %-22s | %-10s | %-6s |\n", "clicks found / made",
           qPrintable(QStringLiteral("%1 / %2").arg(clickLag.size()).arg(clicks.size())), "", "");
    printf("| %-44s | %-22s | %-10s | %-6s |\n", "capture to send median / p90 ms",
           qPrintable(QStringLiteral("%1 / %2").arg(percentile(sendLag, 0.5), 0, 'f', 2).arg(percentile(sendLag, 0.9), 0, 'f', 2)),
           "", "");
    printf("| %-44s | %-22s | %-10s | %-6s |\n", "datagrams per second min / mean / max",
           qPrintable(QStringLiteral("%1 / %2 / %3").arg(lo).arg(mean, 0, 'f', 1).arg(hi)),
           qPrintable(QString::number(double(kRate) / aac_eld::kFrameLength, 'f', 1)), "");
    printf("| %-44s | %-22s | %-10s | %-6s |\n", "header / sequence / decode faults",
           qPrintable(QStringLiteral("%1 / %2 / %3").arg(sink.headerFaults()).arg(sink.sequenceFaults()).arg(sink.decodeFaults())),
           "0", verdict(sink.headerFaults() + sink.sequenceFaults() + sink.decodeFaults() == 0));
    return 0;
}
