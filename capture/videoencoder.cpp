#include "capture/videoencoder.h"
#include "platform/reserve_stack.h"

#include "app/QsLog.h"
#include "app/settings.h"

extern "C" {
#include <libswscale/swscale.h>
#include <x264.h>
}
#include <libyuv/convert.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <cstring>

// Slice threads for x264. FFmpeg's default (one per core, sliced) is slower
// per frame than a few threads: every slice costs bits and a hand-over, and
// a full HD frame at "superfast" holds too little work to share widely.
// tests/video/video_bench on a 16-core machine, 1920x1080 moving content,
// encode median / CPU per frame:
//   1 thread 26.6 ms / 39 ms, 2: 15.6 / 40, 4: 12.5 / 42.5, 8: 19.2 / 48,
//   16: 56 / 63 (the 16-thread run could not keep 20 frames a second).
// 4 gives the shortest encode, the one that decides the time from grab to
// send, for about 7 % more CPU than 1 or 2. Later runs on the same (shared)
// machine moved by up to 40 % with its load; 3 to 6 threads stayed within
// that noise of each other, 1, 2, 8 and 16 did not.
static constexpr int kEncoderThreads = 4;
static std::atomic<int> encoderThreads{kEncoderThreads};

void setVideoEncoderThreads(int threads)
{
    encoderThreads.store(threads > 0 ? threads : kEncoderThreads);
}

struct X264Picture {
    x264_picture_t in;
    x264_picture_t out;
};

static int microsecondsSince(std::chrono::steady_clock::time_point t)
{
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t).count());
}

QSize videoEncodeSize(int sourceWidth, int sourceHeight, int requestedWidth, int requestedHeight)
{
    int w = requestedWidth;
    int h = requestedHeight;
    if (static_cast<long long>(sourceWidth) * sourceHeight > kVideoMaxEncodePixels) {
        float sx, sy;
        if (sourceWidth > sourceHeight) {
            sx = sourceWidth / 1920.0f;
            sy = sourceHeight / 1080.0f;
        } else {
            sx = sourceWidth / 1080.0f;
            sy = sourceHeight / 1920.0f;
        }
        const float s = sx > sy ? sx : sy;
        w = static_cast<int>(sourceWidth / s);
        h = static_cast<int>(sourceHeight / s);
    }
    return QSize((w + 1) & ~1, (h + 1) & ~1);
}

// The settings FFmpeg's libx264 encoder derives from the capture worker's
// codec context (bit rate, rate-control buffer and maximum, quantiser blur
// and compression, key-frame interval, one reference, no B-frames, slice
// threads, parameter sets kept out of the stream), on the "superfast" preset
// with the "zerolatency" tune. Driving x264 directly saves libavcodec's
// packet, side-data and frame-reference allocations on every frame.
static bool x264Settings(x264_param_t* x, const VideoEncoderParams& p, int width, int height)
{
    if (x264_param_default_preset(x, "superfast", "zerolatency") < 0)
        return false;
    x->i_log_level = X264_LOG_NONE;
    x->i_csp = X264_CSP_I420;
    x->i_width = width;
    x->i_height = height;
    if (p.bitRate) {
        x->rc.i_bitrate = p.bitRate / 1000;
        x->rc.i_rc_method = X264_RC_ABR;
    }
    x->rc.i_vbv_buffer_size = static_cast<int>(static_cast<float>(p.bitRate) * p.bufferSizeFactor) / 1000;
    x->rc.i_vbv_max_bitrate = static_cast<int>(static_cast<float>(p.bitRate) * p.maxRateFactor) / 1000;
    x->rc.f_qblur = p.qblur;
    x->rc.f_qcompress = p.qcompress;
    x->i_keyint_max = p.gopSize;
    x->i_keyint_min = p.fps;
    x->i_bframe = 0;
    x->i_frame_reference = 1;
    x->i_fps_num = p.fps;
    x->i_fps_den = 1;
    x->i_timebase_num = 1;
    x->i_timebase_den = p.fps;
    x->i_threads = encoderThreads.load();
    x->b_sliced_threads = 1;
    x->b_open_gop = 0;
    x->b_repeat_headers = 0;
    x->b_annexb = 1;
    return true;
}

VideoEncoder* openVideoEncoder(VideoEncoderParams p)
{
    const QSize size = videoEncodeSize(p.sourceWidth, p.sourceHeight, p.requestedWidth, p.requestedHeight);
    if (p.sourceWidth <= 0 || p.sourceHeight <= 0 || size.width() <= 0 || size.height() <= 0 || p.fps <= 0) {
        QLOG_DEBUG() << "openVideoEncoder: no source" << p.sourceWidth << p.sourceHeight << p.fps;
        return nullptr;
    }

    auto* e = static_cast<VideoEncoder*>(calloc(1, sizeof(VideoEncoder)));
    e->sourceWidth = p.sourceWidth;
    e->sourceHeight = p.sourceHeight;
    e->encodeWidth = size.width();
    e->encodeHeight = size.height();
    debugTrace("encode size %dx%d", e->encodeWidth, e->encodeHeight);

    x264_param_t x;
    if (!x264Settings(&x, p, e->encodeWidth, e->encodeHeight) || !(e->x264 = x264_encoder_open(&x))) {
        QLOG_ERROR() << "openVideoEncoder: libx264 refused" << e->encodeWidth << "x" << e->encodeHeight;
        closeVideoEncoder(e);
        return nullptr;
    }
    debugTrace("x264 core %d, %d slice threads", X264_BUILD, x.i_threads);
    e->fps = p.fps;
    e->bitRateKbit = x.rc.i_rc_method == X264_RC_ABR ? x.rc.i_bitrate : 0;
    e->maxRateKbit = x.rc.i_vbv_max_bitrate;
    e->bufferKbit = x.rc.i_vbv_buffer_size;
    e->rateSlots = 1;
    e->lastCaptureUs = -1;

    // The parameter sets travel in the configuration packet; the SEI that
    // comes with them goes ahead of the first frame instead.
    x264_nal_t* nals = nullptr;
    int count = 0;
    const int headerBytes = x264_encoder_headers(e->x264, &nals, &count);
    e->parameterSets = static_cast<unsigned char*>(malloc(headerBytes > 0 ? headerBytes : 1));
    e->sei = static_cast<unsigned char*>(malloc(headerBytes > 0 ? headerBytes : 1));
    for (int i = 0; i < count && e->parameterSets && e->sei; ++i) {
        if (nals[i].i_type == NAL_SEI) {
            memcpy(e->sei + e->seiSize, nals[i].p_payload, nals[i].i_payload);
            e->seiSize += nals[i].i_payload;
        } else {
            memcpy(e->parameterSets + e->parameterSetsSize, nals[i].p_payload, nals[i].i_payload);
            e->parameterSetsSize += nals[i].i_payload;
        }
    }

    // 64-byte aligned rows keep libyuv and x264 on their vector paths.
    const int lumaStride = (e->encodeWidth + 63) & ~63;
    const int chromaStride = (e->encodeWidth / 2 + 63) & ~63;
    e->strides[0] = lumaStride;
    e->strides[1] = e->strides[2] = chromaStride;
    const size_t lumaBytes = static_cast<size_t>(lumaStride) * e->encodeHeight;
    const size_t chromaBytes = static_cast<size_t>(chromaStride) * (e->encodeHeight / 2);
    e->planes = static_cast<unsigned char*>(aligned_alloc(64, (lumaBytes + 2 * chromaBytes + 63) & ~size_t(63)));
    e->input = static_cast<X264Picture*>(calloc(1, sizeof(X264Picture)));
    if (e->input) {
        x264_picture_init(&e->input->in);
        x264_picture_t& in = e->input->in;
        in.img.i_csp = X264_CSP_I420;
        in.img.i_plane = 3;
        in.img.plane[0] = e->planes;
        in.img.plane[1] = e->planes + lumaBytes;
        in.img.plane[2] = e->planes + lumaBytes + chromaBytes;
        for (int i = 0; i < 3; ++i)
            in.img.i_stride[i] = e->strides[i];
    }

    if (e->sourceWidth != e->encodeWidth || e->sourceHeight != e->encodeHeight)
        e->scaler = sws_getContext(e->sourceWidth, e->sourceHeight, AV_PIX_FMT_BGRA, e->encodeWidth, e->encodeHeight,
                                   AV_PIX_FMT_YUV420P, SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
    e->outputBuffer = static_cast<unsigned char*>(malloc(kVideoOutputCapacity));
    if ((e->sourceWidth != e->encodeWidth && !e->scaler) || (e->sourceHeight != e->encodeHeight && !e->scaler)
        || !e->outputBuffer || !e->planes || !e->input || !e->parameterSets || !e->sei || headerBytes <= 0) {
        QLOG_ERROR() << "openVideoEncoder: out of memory, no scaler or no parameter sets";
        closeVideoEncoder(e);
        return nullptr;
    }
    return e;
}

void encodeVideoFrame(VideoEncoder* e, const unsigned char* bgra, unsigned char* out, int* length, int64_t captureUs,
                      const QRect* changed)
{
    const int capacity = *length;
    *length = 0;
    if (!e || !bgra)
        return;
    const auto t0 = std::chrono::steady_clock::now();
    x264_picture_t& in = e->input->in;
    if (e->scaler) {
        const uint8_t* src[1] = {bgra};
        const int stride[1] = {e->sourceWidth * 4};
        sws_scale(e->scaler, src, stride, 0, e->sourceHeight, in.img.plane, e->strides);
        e->planesHoldLastFrame = true;
    } else if (changed && e->planesHoldLastFrame) {
        // The rest of the picture is still in the planes: the changed part
        // alone, widened to whole chroma samples.
        const QRect r = changed->intersected(QRect(0, 0, e->sourceWidth, e->sourceHeight));
        if (!r.isEmpty()) {
            const int left = r.left() & ~1, top = r.top() & ~1;
            const int right = std::min(r.right() + 1 + ((r.right() + 1) & 1), e->encodeWidth);
            const int bottom = std::min(r.bottom() + 1 + ((r.bottom() + 1) & 1), e->encodeHeight);
            const unsigned char* src = bgra + (static_cast<size_t>(top) * e->sourceWidth + left) * 4;
            libyuv::ARGBToI420(src, e->sourceWidth * 4,
                               in.img.plane[0] + static_cast<size_t>(top) * e->strides[0] + left, e->strides[0],
                               in.img.plane[1] + static_cast<size_t>(top / 2) * e->strides[1] + left / 2, e->strides[1],
                               in.img.plane[2] + static_cast<size_t>(top / 2) * e->strides[2] + left / 2, e->strides[2],
                               right - left, bottom - top);
        }
    } else {
        // BGRA in memory is libyuv's "ARGB" (a little-endian word); the
        // conversion is BT.601 limited range like swscale's, about ten times
        // faster than swscale's on one core.
        libyuv::ARGBToI420(bgra, e->sourceWidth * 4, in.img.plane[0], e->strides[0], in.img.plane[1], e->strides[1],
                           in.img.plane[2], e->strides[2], e->encodeWidth, e->encodeHeight);
        e->planesHoldLastFrame = true;
    }
    e->lastConvertUs = microsecondsSince(t0);
    *length = capacity;
    encodeVideoPlanes(e, in.img.plane, e->strides, out, length, captureUs);
}

// Frame intervals from the previous frame to one captured at t, at least
// one; the parts of an interval left over are carried to the next frame so
// that the count keeps pace with the clock.
static int frameSlots(VideoEncoder* e, int64_t t)
{
    const int cap = e->slotCap;
    e->slotCap = 0;
    if (e->lastCaptureUs < 0 || t < e->lastCaptureUs) {
        e->lastCaptureUs = t;
        e->slotCarry = 0;
        return 1;
    }
    const double exact = static_cast<double>(t - e->lastCaptureUs) * e->fps / 1e6 + e->slotCarry;
    e->lastCaptureUs = t;
    // A pause of more than a second is not saved up for one frame; nor is
    // more than the rate-control buffer holds.
    int most = e->fps;
    if (e->maxRateKbit > 0 && e->bufferKbit > 0)
        most = std::min<long long>(most, static_cast<long long>(e->bufferKbit) * e->fps / e->maxRateKbit);
    if (cap > 0)
        most = std::min(most, cap);
    most = std::max(most, 1);
    const long long intervals = std::llround(exact);
    if (intervals < 1) {
        // A frame sooner than an interval after the one before still takes
        // one; the frames after it pay that back.
        e->slotCarry = std::max(exact - 1.0, -1.0);
        return 1;
    }
    if (intervals > most) {
        e->slotCarry = 0;
        return most;
    }
    e->slotCarry = exact - static_cast<double>(intervals);
    return static_cast<int>(intervals);
}

// x264 without look-ahead takes every frame for one interval of the
// configured rate (its frame durations come from the frame after, which a
// zero-latency encoder never has), whatever the time stamps say. A frame
// that stands for several intervals, because the screen did not change in
// between, gets the average and the peak rate of all of them instead.
static void budgetFor(VideoEncoder* e, int intervals)
{
    if (intervals == e->rateSlots || e->bitRateKbit <= 0 || e->maxRateKbit <= 0 || e->bufferKbit <= 0)
        return;
    x264_param_t p;
    x264_encoder_parameters(e->x264, &p);
    p.rc.i_bitrate = e->bitRateKbit * intervals;
    p.rc.i_vbv_max_bitrate = e->maxRateKbit * intervals;
    p.rc.i_vbv_buffer_size = e->bufferKbit;
    if (x264_encoder_reconfig(e->x264, &p) == 0)
        e->rateSlots = intervals;
}

void encodeVideoPlanes(VideoEncoder* e, const unsigned char* const planes[3], const int strides[3], unsigned char* out,
                       int* length, int64_t captureUs)
{
    const int capacity = *length;
    *length = 0;
    if (!e)
        return;
    const auto t0 = std::chrono::steady_clock::now();
    x264_picture_t& in = e->input->in;
    unsigned char* own[3] = {in.img.plane[0], in.img.plane[1], in.img.plane[2]};
    for (int i = 0; i < 3; ++i) {
        in.img.plane[i] = const_cast<unsigned char*>(planes[i]);
        in.img.i_stride[i] = strides[i];
    }
    if (captureUs < 0)
        captureUs = std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count();
    const int intervals = frameSlots(e, captureUs);
    budgetFor(e, intervals);
    // Time stamps in frame intervals of the capture clock: the stream's time
    // base stays the configured rate.
    e->pts += intervals;
    in.i_pts = e->pts;
    in.i_type = e->forceKeyFrame ? X264_TYPE_KEYFRAME : X264_TYPE_AUTO;
    e->forceKeyFrame = false;
    x264_nal_t* nals = nullptr;
    int count = 0;
    const int bytes = x264_encoder_encode(e->x264, &nals, &count, &in, &e->input->out);
    for (int i = 0; i < 3; ++i) {
        in.img.plane[i] = own[i];
        in.img.i_stride[i] = e->strides[i];
    }
    e->lastEncodeUs = microsecondsSince(t0);
    if (bytes <= 0)
        return;
    // x264 hands the NAL units of a frame out one after another in memory.
    const int sei = e->seiSize;
    if (sei + bytes > capacity) {
        printf("Frame too large for buffer (size: %d needed: %d)\n", capacity, sei + bytes);
        fflush(stdout);
        // Later frames refer to the one dropped; start afresh from a key frame.
        e->forceKeyFrame = true;
        return;
    }
    if (sei) {
        memcpy(out, e->sei, sei);
        e->seiSize = 0;
    }
    memcpy(out + sei, nals[0].p_payload, bytes);
    *length = sei + bytes;
}

void capNextVideoFrameSlots(VideoEncoder* e, int intervals)
{
    if (e)
        e->slotCap = intervals;
}

void requestVideoKeyFrame(VideoEncoder* e)
{
    if (e)
        e->forceKeyFrame = true;
}

void closeVideoEncoder(VideoEncoder* e)
{
    if (!e)
        return;
    if (e->x264)
        x264_encoder_close(e->x264);
    sws_freeContext(e->scaler);
    free(e->input);
    free(e->planes);
    free(e->parameterSets);
    free(e->sei);
    free(e->outputBuffer);
    free(e);
}
