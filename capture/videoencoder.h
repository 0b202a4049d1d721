#pragma once
// H.264 encoder wrapper: BGRA frames in, Annex-B access units out, through
// libx264 with the settings FFmpeg's libx264 encoder would give it (the same
// bytes come out). One record per capture size; every buffer is made when it
// is opened, and a frame allocates nothing. Not thread-safe: one thread uses
// a record.
#include <QRect>
#include <QSize>

#include <cstdint>

struct SwsContext;
struct x264_t;
struct X264Picture;

struct VideoEncoderParams {
    int sourceWidth;
    int sourceHeight;
    int requestedWidth;
    int requestedHeight;
    int bitRate;           // bit/s
    int fps;               // also the time base and the minimum key-frame interval
    int gopSize;           // maximum key-frame interval in frames
    int keyintMin;         // carried, not applied: the minimum interval is fps
    float qblur;
    float qcompress;
    float maxRateFactor;   // maximum rate = bitRate * factor
    float bufferSizeFactor;// rate-control buffer = bitRate * factor
};

struct VideoEncoder {
    x264_t* x264;
    X264Picture* input;          // the encoder's input picture, pointing at planes
    unsigned char* planes;       // Y, U and V of the encode size, made once
    int strides[3];
    int64_t pts;                 // frame intervals since the first frame (the stream's time base)
    int fps;
    int bitRateKbit;             // as configured
    int maxRateKbit;
    int bufferKbit;
    int rateSlots;               // frame intervals the rate control is budgeting for, per frame
    int64_t lastCaptureUs;       // capture time of the previous frame, -1 before the first
    double slotCarry;            // the part of an interval not yet counted
    int slotCap;                 // most intervals the next frame may stand for; 0: no cap of its own
    unsigned char* parameterSets;// SPS and PPS, Annex-B: the configuration packet
    int parameterSetsSize;
    unsigned char* sei;          // the encoder's version SEI, sent once ahead of the first frame
    int seiSize;
    int sourceWidth;
    int sourceHeight;
    int encodeWidth;
    int encodeHeight;
    SwsContext* scaler;          // only when the source is scaled
    unsigned char* outputBuffer; // kVideoOutputCapacity bytes
    bool forceKeyFrame;          // the next frame is coded as a key frame
    bool planesHoldLastFrame;    // the planes show the last frame converted, all of it
    int lastConvertUs;           // time of the last frame's colour conversion
    int lastEncodeUs;            // and of its encoding
};

constexpr int kVideoOutputCapacity = 1048576;
// Sources above this many pixels are scaled to fit a full HD box.
constexpr int kVideoMaxEncodePixels = 1920 * 1080;

// The encode size for a source: the requested size up to full HD, else the
// source scaled into a 1920 x 1080 (landscape) or 1080 x 1920 box; each
// dimension rounded up to even.
QSize videoEncodeSize(int sourceWidth, int sourceHeight, int requestedWidth, int requestedHeight);

// Null when libx264 refuses the settings (the reason is logged).
VideoEncoder* openVideoEncoder(VideoEncoderParams params);
// *length: the capacity of out on entry, the encoded length on return
// (0: nothing came out for this frame, or it did not fit).
// captureUs: when the frame was captured, in microseconds on any steady
// clock (-1: now). A frame that comes several frame intervals after the
// one before gets the bits of all those intervals, so the configured bit
// rate holds however seldom the screen changes.
// changed: the only part of the frame that differs from the one before (an
// empty rectangle: nothing did); only it is converted. Null: all of it.
void encodeVideoFrame(VideoEncoder* encoder, const unsigned char* bgra, unsigned char* out, int* length,
                      int64_t captureUs = -1, const QRect* changed = nullptr);
// The same from planes already in YUV 4:2:0 of the encode size.
void encodeVideoPlanes(VideoEncoder* encoder, const unsigned char* const planes[3], const int strides[3],
                       unsigned char* out, int* length, int64_t captureUs = -1);
void closeVideoEncoder(VideoEncoder* encoder);
// x264 slice threads of encoders opened from now on (the benchmark compares
// counts); 0 restores the built-in choice.
void setVideoEncoderThreads(int threads);
// Codes the next frame as a key frame (a receiver that lost a frame can
// decode again from there).
void requestVideoKeyFrame(VideoEncoder* encoder);
// The next frame is budgeted for at most `intervals` frame intervals, however
// long the picture before it stood.
void capNextVideoFrameSlots(VideoEncoder* encoder, int intervals);
