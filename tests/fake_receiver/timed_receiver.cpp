/*
 * Accepts video connections over TCP one at a time, times the bytes of each frame as they arrive
 * and prints one text line per connection and per frame. serve() accepts until its deadline and
 * hands each socket to serveConnection(), which cuts the stream into frames, by packet header when
 * framed and by H.264 access unit otherwise. Each frame goes through frameDone() to the decoder,
 * where classify() names the palette colour shown and psnrAgainst() scores the picture. References
 * have to be set before serving for a score to appear. The decoder and the held configuration
 * bytes last for one connection at most.
 */
#include "fake_receiver/timed_receiver.h"

#include "capture/videopacket.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>

// The kernel's receive stamps use this same clock, so they can be compared with the times taken
// here.
static int64_t realtimeNs()
{
    timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// One read with the kernel's receive time of the last segment it took.
static ssize_t timedRead(int fd, void* buffer, size_t size, int64_t* ns)
{
    iovec iov {buffer, size};
    // The CMSG macros read this buffer as cmsghdr structures, hence the alignment.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
    msghdr m {};
    m.msg_iov = &iov;
    m.msg_iovlen = 1;
    m.msg_control = control;
    m.msg_controllen = sizeof control;
    const ssize_t n = recvmsg(fd, &m, 0);
    *ns = 0;
    for (cmsghdr* c = CMSG_FIRSTHDR(&m); n > 0 && c; c = CMSG_NXTHDR(&m, c))
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
            timespec t;
            // Copied out because CMSG_DATA need not be aligned for a timespec.
            memcpy(&t, CMSG_DATA(c), sizeof t);
            *ns = int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
        }
    // Data without a kernel stamp, such as bytes that came in before the option was set on the
    // socket, gets the time of the read instead.
    if (n > 0 && *ns == 0)
        *ns = realtimeNs();
    return n;
}

TimedVideoReceiver::TimedVideoReceiver(Framing f, bool decode) : framing(f), decodeFrames(decode)
{
    // This level holds for the whole process, not just for this receiver.
    av_log_set_level(AV_LOG_QUIET);
    packet = av_packet_alloc();
    picture = av_frame_alloc();
}

TimedVideoReceiver::~TimedVideoReceiver()
{
    if (listener >= 0)
        close(listener);
    avcodec_free_context(&decoder);
    av_packet_free(&packet);
    av_frame_free(&picture);
}

bool TimedVideoReceiver::listen(const char* ip, int port)
{
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    if (inet_pton(AF_INET, ip, &a.sin_addr) != 1)
        return false;
    listener = socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    // Lets a new run bind the port while connections of an earlier one are still in TIME_WAIT.
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    return bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(listener, 4) == 0;
}

// Leaves decoder null when decoding is off or the codec cannot be opened; decodeFrame() tells the
// two cases apart as -1 and -2.
void TimedVideoReceiver::resetDecoder()
{
    avcodec_free_context(&decoder);
    if (!decodeFrames)
        return;
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    decoder = avcodec_alloc_context3(codec);
    // Frame threading would hold pictures back by some packets, and each picture has to come out
    // for the packet that carried it.
    decoder->thread_count = 1;
    decoder->flags |= AV_CODEC_FLAG_LOW_DELAY;
    if (avcodec_open2(decoder, codec, nullptr) < 0)
        avcodec_free_context(&decoder);
}

void TimedVideoReceiver::serve(int seconds, FILE* out)
{
    const int64_t deadline = realtimeNs() + int64_t(seconds) * 1000000000;
    int connection = 0;
    while (realtimeNs() < deadline) {
        pollfd p {listener, POLLIN, 0};
        // The wait ends every 200 ms so that the deadline is checked even when nobody connects.
        if (poll(&p, 1, 200) <= 0)
            continue;
        const int fd = accept(listener, nullptr, nullptr);
        if (fd < 0)
            continue;
        const int one = 1;
        setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &one, sizeof one);
        // The same limit for reads: a silent sender makes recvmsg fail with EAGAIN, and
        // serveConnection() looks at the clock again.
        timeval tick {0, 200000};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tick, sizeof tick);
        fprintf(out, "C %d %lld\n", ++connection, static_cast<long long>(realtimeNs()));
        fflush(out);
        resetDecoder();
        pending.clear();
        serveConnection(fd, connection, deadline, out);
        close(fd);
    }
}

// Averages 16x16 luma samples and the matching 8x8 chroma samples at the marker's centre, then
// picks the nearest palette colour. Gives -1 when the picture is too small to hold the marker or
// no colour is near enough.
int TimedVideoReceiver::classify(const AVFrame* f)
{
    if (!f || f->width < kMarkerLeft + kMarkerSize || f->height < kMarkerTop + kMarkerSize)
        return -1;
    const int cx = kMarkerLeft + kMarkerSize / 2, cy = kMarkerTop + kMarkerSize / 2;
    double y = 0, u = 0, v = 0;
    for (int dy = -8; dy < 8; ++dy)
        for (int dx = -8; dx < 8; ++dx)
            y += f->data[0][(cy + dy) * f->linesize[0] + cx + dx];
    for (int dy = -4; dy < 4; ++dy)
        for (int dx = -4; dx < 4; ++dx) {
            u += f->data[1][(cy / 2 + dy) * f->linesize[1] + cx / 2 + dx];
            v += f->data[2][(cy / 2 + dy) * f->linesize[2] + cx / 2 + dx];
        }
    y /= 256;
    u /= 64;
    v /= 64;
    int best = -1;
    // The limit is a squared distance: being off by 20 in both Y and U gives 800 and passes, while
    // 30 in Y alone gives 900 and does not.
    double bestDistance = 30 * 30;
    for (int i = 0; i < kFlipColours; ++i) {
        const double r = (kFlipPalette[i] >> 16) & 0xff, g = (kFlipPalette[i] >> 8) & 0xff, b = kFlipPalette[i] & 0xff;
        // Palette entries are 0xRRGGBB. White gives Y = 16 + 219 = 235 with U and V at 128; pure
        // red gives about 81, 90 and 240.
        const double ey = 16 + (65.481 * r + 128.553 * g + 24.966 * b) / 255;
        const double eu = 128 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255;
        const double ev = 128 + (112.0 * r - 93.786 * g - 18.214 * b) / 255;
        const double d = (y - ey) * (y - ey) + (u - eu) * (u - eu) + (v - ev) * (v - ev);
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

// BT.601 limited range, as the senders convert.
void TimedVideoReceiver::setReference(int kind, int colour, const uint8_t* bgra, int width, int height)
{
    if (kind < 0 || kind >= kReferenceKinds || colour < 0 || colour >= kFlipColours || width < 2 || height < 2)
        return;
    Reference& r = references[kind][colour];
    // Odd sizes are rounded down because chroma has half the resolution, so 1081 rows become 1080.
    // px() still steps by the full width given, which keeps the source rows aligned.
    r.width = width & ~1;
    r.height = height & ~1;
    const size_t luma = size_t(r.width) * r.height, chroma = luma / 4;
    r.planes.assign(luma + 2 * chroma, 0);
    uint8_t* y = r.planes.data();
    uint8_t* u = y + luma;
    uint8_t* v = u + chroma;
    auto px = [&](int x, int row, int c) { return double(bgra[(size_t(row) * width + x) * 4 + c]); };
    for (int row = 0; row < r.height; ++row)
        for (int x = 0; x < r.width; ++x)
            y[size_t(row) * r.width + x] =
                uint8_t(std::lround(16 + (65.481 * px(x, row, 2) + 128.553 * px(x, row, 1) + 24.966 * px(x, row, 0)) / 255));
    for (int row = 0; row < r.height / 2; ++row)
        for (int x = 0; x < r.width / 2; ++x) {
            double rr = 0, gg = 0, bb = 0;
            // d walks the 2x2 block: d % 2 is the column and d / 2 the row, each pixel weighing a
            // quarter.
            for (int d = 0; d < 4; ++d) {
                rr += px(2 * x + d % 2, 2 * row + d / 2, 2) / 4;
                gg += px(2 * x + d % 2, 2 * row + d / 2, 1) / 4;
                bb += px(2 * x + d % 2, 2 * row + d / 2, 0) / 4;
            }
            u[size_t(row) * (r.width / 2) + x] = uint8_t(std::lround(128 + (-37.797 * rr - 74.203 * gg + 112.0 * bb) / 255));
            v[size_t(row) * (r.width / 2) + x] = uint8_t(std::lround(128 + (112.0 * rr - 93.786 * gg - 18.214 * bb) / 255));
        }
}

// Over all samples of the three planes; -1 without a picture of that size.
double TimedVideoReceiver::psnrAgainst(const AVFrame* f, int kind, int colour) const
{
    const Reference& r = references[kind][colour];
    if (r.planes.empty() || f->width != r.width || f->height != r.height || f->format != AV_PIX_FMT_YUV420P)
        return -1;
    double squares = 0;
    size_t samples = 0;
    const uint8_t* ref = r.planes.data();
    for (int plane = 0; plane < 3; ++plane) {
        const int w = plane ? r.width / 2 : r.width, h = plane ? r.height / 2 : r.height;
        // Rows from kSpinnerTop down are left out of the score, at half that height in the chroma
        // planes.
        const int rows = std::min(h, plane ? kSpinnerTop / 2 : kSpinnerTop);
        for (int row = 0; row < rows; ++row) {
            // Decoder rows may be padded to linesize, while reference rows are packed.
            const uint8_t* a = f->data[plane] + size_t(row) * f->linesize[plane];
            const uint8_t* b = ref + size_t(row) * w;
            int64_t sum = 0;
            for (int x = 0; x < w; ++x) {
                const int d = int(a[x]) - int(b[x]);
                sum += d * d;
            }
            squares += double(sum);
        }
        // Moves on by the full plane height, not just the rows compared, or the next plane would
        // start at the wrong place.
        ref += size_t(w) * h;
        samples += size_t(w) * rows;
    }
    const double mse = squares / double(samples);
    // Identical pictures would divide by zero and get 99 instead. A mean squared error of 65.025
    // gives 30 dB.
    return mse <= 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

// Returns the palette index, -1 when decoding is off or the colour is not recognised, and -2 when
// no error-free picture came out. Scores stay at -1 unless a colour was found and a reference of
// that size exists.
int TimedVideoReceiver::decodeFrame(const uint8_t* data, int bytes, double psnr[kReferenceKinds])
{
    for (int k = 0; k < kReferenceKinds; ++k)
        psnr[k] = -1;
    if (!decodeFrames)
        return -1;
    if (!decoder)
        return -2;
    // The copy provides the zeroed padding that libavcodec needs after the data, which the receive
    // buffer does not have.
    if (av_new_packet(packet, bytes) < 0)
        return -2;
    memcpy(packet->data, data, size_t(bytes));
    const int sent = avcodec_send_packet(decoder, packet);
    av_packet_unref(packet);
    if (sent < 0)
        return -2;
    int colour = -2;
    while (avcodec_receive_frame(decoder, picture) == 0) {
        // A picture with decode errors is passed over; if several come out, the last clean one
        // decides the colour.
        if (picture->decode_error_flags == 0) {
            colour = classify(picture);
            for (int k = 0; colour >= 0 && k < kReferenceKinds; ++k)
                psnr[k] = psnrAgainst(picture, k, colour);
        }
        av_frame_unref(picture);
    }
    return colour;
}

void TimedVideoReceiver::frameDone(int connection, int64_t firstNs, int64_t lastNs, const uint8_t* data, int bytes,
                                   bool config, FILE* out)
{
    // Configuration bytes print no line. They are held and put in front of the next frame so that
    // both reach the fresh decoder in one packet; a second configuration before that frame
    // replaces the first.
    if (config) {
        pending.assign(data, data + bytes);
        resetDecoder();
        return;
    }
    int colour;
    double psnr[kReferenceKinds];
    if (!pending.empty()) {
        pending.insert(pending.end(), data, data + bytes);
        colour = decodeFrame(pending.data(), int(pending.size()), psnr);
        pending.clear();
    } else {
        colour = decodeFrame(data, bytes, psnr);
    }
    // The byte count is that of the frame alone, without configuration bytes put in front of it.
    fprintf(out, "F %d %lld %lld %d %d %.2f %.2f\n", connection, static_cast<long long>(firstNs),
            static_cast<long long>(lastNs), bytes, colour, psnr[0], psnr[1]);
    fflush(out);
}

// True when the NAL unit at p (its header byte) begins a new access unit,
// given whether the current one already holds a slice.
static bool beginsAccessUnit(const uint8_t* p, bool haveSlice)
{
    const int type = p[0] & 0x1f;
    // Parameter sets and SEI ahead of the first slice belong to the unit that slice is in, so they
    // do not split it.
    if (!haveSlice)
        return false;
    // Access unit delimiter, SPS, PPS and SEI: after a slice, each of them opens the next unit.
    if (type == 9 || type == 7 || type == 8 || type == 6)
        return true;
    // The field is Exp-Golomb coded, where zero is a single 1 bit. Further slices of the same
    // picture start with a 0 bit and stay in the unit.
    return (type == 1 || type == 5) && (p[1] & 0x80); // first_mb_in_slice == 0
}

void TimedVideoReceiver::serveConnection(int fd, int connection, int64_t deadlineNs, FILE* out)
{
    std::vector<uint8_t> buffer;
    buffer.reserve(4 << 20);
    // (end offset in buffer, receive time) of each read
    std::vector<std::pair<size_t, int64_t>> reads;
    size_t scan = 0, unitStart = 0;
    bool haveSlice = false;
    int64_t firstNs = 0;
    // Finds the read that brought the byte at an offset. With reads ending at 1000 and 2500,
    // offset 999 belongs to the first and 1000 to the second.
    auto timeAt = [&](size_t offset) {
        for (const auto& r : reads)
            if (r.first > offset)
                return r.second;
        return reads.empty() ? int64_t(0) : reads.back().second;
    };
    static uint8_t chunk[1 << 18];
    while (realtimeNs() < deadlineNs) {
        int64_t ns = 0;
        if (framing == Framed) {
            // Reads never cross a packet's end, and the header is read by
            // itself: the first read's time is that of the first byte's
            // segment, the last read's that of the last byte's.
            size_t want = sizeof chunk;
            if (buffer.size() < size_t(kVideoPacketHeaderSize)) {
                want = size_t(kVideoPacketHeaderSize) - buffer.size();
            } else {
                const VideoPacketHeader h = readVideoPacketHeader(buffer.data());
                // A length above 64 MiB ends the connection before anything is buffered for it.
                if (h.length > (64u << 20))
                    return;
                want = std::min(want, size_t(kVideoPacketHeaderSize) + h.length - buffer.size());
            }
            const ssize_t n = want ? timedRead(fd, chunk, want, &ns) : 0;
            if (n == 0 && want)
                return;
            if (n < 0) {
                // A timeout or a signal is no end of stream: what has been buffered stays, and the
                // loop checks the deadline.
                if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                    continue;
                return;
            }
            if (buffer.empty())
                firstNs = ns;
            buffer.insert(buffer.end(), chunk, chunk + n);
            if (buffer.size() < size_t(kVideoPacketHeaderSize))
                continue;
            const VideoPacketHeader h = readVideoPacketHeader(buffer.data());
            if (buffer.size() < size_t(kVideoPacketHeaderSize) + h.length)
                continue;
            frameDone(connection, firstNs, ns, buffer.data() + kVideoPacketHeaderSize, int(h.length),
                      h.type == VIDEO_PACKET_CONFIG, out);
            buffer.clear();
            continue;
        }
        const ssize_t n = timedRead(fd, chunk, sizeof chunk, &ns);
        if (n == 0)
            return;
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                continue;
            return;
        }
        buffer.insert(buffer.end(), chunk, chunk + n);
        reads.emplace_back(buffer.size(), ns);

        // Annex-B: an access unit ends where the next one begins.
        while (scan + 5 <= buffer.size()) {
            // The loop needs five bytes: the start code, the NAL header and the byte after it,
            // which beginsAccessUnit() reads. A start code cut by the end of a read waits for more
            // data.
            const uint8_t* b = buffer.data();
            if (!(b[scan] == 0 && b[scan + 1] == 0 && b[scan + 2] == 1)) {
                ++scan;
                continue;
            }
            // The extra zero of a four-byte start code goes to the new unit: with 00 00 00 01 at
            // offset 100, scan stops at 101 and the boundary is 100.
            const size_t boundary = scan > unitStart && b[scan - 1] == 0 ? scan - 1 : scan;
            const uint8_t* nal = b + scan + 3;
            // Taken before the erase below, which moves the bytes nal points at.
            const int type = nal[0] & 0x1f;
            if (beginsAccessUnit(nal, haveSlice) && boundary > unitStart) {
                frameDone(connection, timeAt(unitStart), timeAt(boundary - 1), b + unitStart, int(boundary - unitStart),
                          false, out);
                buffer.erase(buffer.begin(), buffer.begin() + std::ptrdiff_t(boundary));
                std::vector<std::pair<size_t, int64_t>> rest;
                for (const auto& r : reads)
                    if (r.first > boundary)
                        rest.emplace_back(r.first - boundary, r.second);
                reads.swap(rest);
                // Offsets now count from the new unit, as the read ends do: after a cut at 5000, a
                // read that ended at 6000 ends at 1000.
                scan -= boundary;
                unitStart = 0;
                haveSlice = false;
            }
            // Comes after the cut, so a slice that opened a new unit counts for that unit.
            if (type == 1 || type == 5)
                haveSlice = true;
            scan += 3;
        }
    }
}
