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
// Given the pictures the flips show, it also gives each such frame's PSNR
// against the picture of its colour.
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
// A small square at the bottom right that may change all the time (a
// spinner); the PSNR leaves the rows from its top down out.
constexpr int kSpinnerSize = 48;
constexpr int kSpinnerLeft = 1920 - kSpinnerSize - 16;
constexpr int kSpinnerTop = 1080 - kSpinnerSize - 16;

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

    // The picture a flip of `colour` shows, of kind 0 or 1 (say, solid and
    // detailed): BGRA rows of width * 4 bytes. Every frame of that colour
    // and size is then written with its PSNR against each kind's picture:
    // "F conn first_ns last_ns bytes colour psnr0 psnr1" (-1: no picture).
    static constexpr int kReferenceKinds = 2;
    void setReference(int kind, int colour, const uint8_t* bgra, int width, int height);

private:
    void serveConnection(int fd, int connection, int64_t deadlineNs, FILE* out);
    void frameDone(int connection, int64_t firstNs, int64_t lastNs, const uint8_t* data, int bytes, bool config,
                   FILE* out);
    int decodeFrame(const uint8_t* data, int bytes, double psnr[kReferenceKinds]);
    double psnrAgainst(const AVFrame* f, int kind, int colour) const;
    void resetDecoder();

    Framing framing;
    bool decodeFrames;
    int listener = -1;
    AVCodecContext* decoder = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* picture = nullptr;
    std::vector<uint8_t> pending;  // parameter sets waiting for their frame
    struct Reference {
        int width = 0, height = 0;
        std::vector<uint8_t> planes; // Y, then U and V at half size each way
    };
    Reference references[kReferenceKinds][kFlipColours];
};
