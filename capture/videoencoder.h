#pragma once
// H.264 encoder wrapper: BGRA frames in, Annex-B access units out, through
// FFmpeg's libx264 encoder. One record per capture size; every buffer is
// made when it is opened. Not thread-safe: one thread uses a record.
#include <QSize>

#include <cstdint>

struct AVCodec;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;
struct ConvertBands;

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
    const AVCodec* codec;
    AVCodecContext* context;     // extradata: the parameter sets, Annex-B
    AVFrame* frame;              // YUV 4:2:0; pts counts the frames fed
    uint8_t* pictureBuffer;      // the frame's planes, owned by frame
    int sourceWidth;
    int sourceHeight;
    int encodeWidth;
    int encodeHeight;
    AVPacket* packet;
    SwsContext* scaler;
    ConvertBands* bands;         // parallel conversion of horizontal bands; null when scaling
    unsigned char* outputBuffer; // kVideoOutputCapacity bytes
    bool forceKeyFrame;          // the next frame is coded as a key frame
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

// Null when libx264 is missing or refuses the settings (the reason is logged).
VideoEncoder* openVideoEncoder(VideoEncoderParams params);
// *length: the capacity of out on entry, the encoded length on return
// (0: nothing came out for this frame, or it did not fit).
void encodeVideoFrame(VideoEncoder* encoder, const unsigned char* bgra, unsigned char* out, int* length);
void closeVideoEncoder(VideoEncoder* encoder);
// x264 slice threads of encoders opened from now on (the benchmark compares
// counts); 0 restores the built-in choice.
void setVideoEncoderThreads(int threads);
// Codes the next frame as a key frame (a receiver that lost a frame can
// decode again from there).
void requestVideoKeyFrame(VideoEncoder* encoder);
