#pragma once
// A receiver's video port with a stopwatch: accepts one connection after
// another, decodes every frame with libavcodec and notes when the last byte
// of each frame reached this host (the kernel's receive time of the segment
// that carried it, CLOCK_REALTIME, the clock every network namespace shares).
//
// Two framings: the sender's own (128-byte header, then the payload) and a
// bare Annex-B byte stream as FFmpeg's h264 muxer writes it, split into
// access units at the start of the next one.
//
// Each decoded frame is also classified by the colour of a marker square at
// the top left (kMarker*): the benchmark's flips paint it from kFlipPalette,
// so the first frame showing a flip's colour is the frame that shows the flip.
#include <cstdint>
#include <cstdio>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

constexpr int kMarkerLeft = 32;
constexpr int kMarkerTop = 32;
constexpr int kMarkerSize = 192;
constexpr int kFlipColours = 6;
constexpr uint32_t kFlipPalette[kFlipColours] = {0xdc2828, 0x28c83c, 0x283cdc, 0xe6dc28, 0xd228c8, 0x28d2d2};

struct TimedFrame {
    int connection;
    int64_t firstByteNs;  // arrival of the packet's first byte
    int64_t lastByteNs;   // and of its last
    int bytes;
    int colour;           // index into kFlipPalette, -1 none, -2 not decoded
};

class TimedVideoReceiver {
public:
    enum Framing { Framed, AnnexB };

    TimedVideoReceiver(Framing framing, bool decode);
    ~TimedVideoReceiver();

    // Binds and listens; false with errno set.
    bool listen(const char* ip, int port);
    // Serves connections until seconds have passed; every frame is written
    // to out as a line "F conn first_ns last_ns bytes colour" as it comes.
    void serve(int seconds, FILE* out);

    // Nearest palette colour of a decoded picture's marker, -1 when none is close.
    static int classify(const AVFrame* picture);

private:
    void serveConnection(int fd, int connection, int64_t deadlineNs, FILE* out);
    void frameDone(int connection, int64_t firstNs, int64_t lastNs, const uint8_t* data, int bytes, bool config,
                   FILE* out);
    int decodeFrame(const uint8_t* data, int bytes);
    void resetDecoder();

    Framing framing;
    bool decodeFrames;
    int listener = -1;
    AVCodecContext* decoder = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* picture = nullptr;
    std::vector<uint8_t> pending;  // parameter sets waiting for their frame
};
