#include "capture/videoencoder.h"
#include "platform/reserve_stack.h"

#include "app/QsLog.h"
#include "app/settings.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/cpu.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>
#include <cstdio>
#include <cstdlib>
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

static int microsecondsSince(std::chrono::steady_clock::time_point t)
{
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t).count());
}

// Colour conversion of a full HD frame takes about 10 ms on one core, as
// long as the encoding itself: at the source size it is split into bands
// of rows converted side by side, which takes most of it off the time
// from grab to send (the CPU time stays the same). A scaled source keeps
// the one scaler, whose filters reach across rows.
static constexpr int kConvertBands = 4;

struct ConvertBands {
    int count = 0;
    SwsContext* scaler[kConvertBands] = {};
    int firstRow[kConvertBands] = {};
    int rows[kConvertBands] = {};
    std::vector<std::thread> helpers;
    std::mutex mutex;
    std::condition_variable start;
    std::condition_variable finished;
    uint64_t generation = 0;
    int pending = 0;
    bool quit = false;
    const uint8_t* source = nullptr;
    int sourceStride = 0;
    AVFrame* target = nullptr;

    void convert(int band)
    {
        const int y = firstRow[band];
        const uint8_t* src[1] = {source + static_cast<size_t>(y) * sourceStride};
        const int stride[1] = {sourceStride};
        uint8_t* dst[3] = {target->data[0] + static_cast<size_t>(y) * target->linesize[0],
                           target->data[1] + static_cast<size_t>(y / 2) * target->linesize[1],
                           target->data[2] + static_cast<size_t>(y / 2) * target->linesize[2]};
        sws_scale(scaler[band], src, stride, 0, rows[band], dst, target->linesize);
    }

    void helper(int band)
    {
        platform::installThreadReserveStack();
        uint64_t seen = 0;
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(mutex);
                start.wait(lock, [&] { return quit || generation != seen; });
                if (quit)
                    return;
                seen = generation;
            }
            convert(band);
            std::lock_guard<std::mutex> lock(mutex);
            if (--pending == 0)
                finished.notify_one();
        }
    }

    void run(const uint8_t* bgra, int stride, AVFrame* frame)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            source = bgra;
            sourceStride = stride;
            target = frame;
            pending = count - 1;
            ++generation;
        }
        start.notify_all();
        convert(0);
        std::unique_lock<std::mutex> lock(mutex);
        finished.wait(lock, [&] { return pending == 0; });
    }

    ~ConvertBands()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            quit = true;
        }
        start.notify_all();
        for (std::thread& t : helpers)
            t.join();
        for (SwsContext* s : scaler)
            sws_freeContext(s);
    }
};

static ConvertBands* makeConvertBands(int width, int height)
{
    const int bandRows = (height / kConvertBands) & ~1;
    if (bandRows < 16)
        return nullptr;
    auto* b = new ConvertBands;
    b->count = kConvertBands;
    for (int i = 0; i < kConvertBands; ++i) {
        b->firstRow[i] = i * bandRows;
        b->rows[i] = i == kConvertBands - 1 ? height - i * bandRows : bandRows;
        b->scaler[i] = sws_getContext(width, b->rows[i], AV_PIX_FMT_BGRA, width, b->rows[i], AV_PIX_FMT_YUV420P,
                                      SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
        if (!b->scaler[i]) {
            delete b;
            return nullptr;
        }
    }
    for (int i = 1; i < kConvertBands; ++i)
        b->helpers.emplace_back(&ConvertBands::helper, b, i);
    return b;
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

    av_log_set_level(AV_LOG_QUIET);
    e->codec = avcodec_find_encoder_by_name("libx264");
    if (!e->codec) {
        QLOG_ERROR() << "openVideoEncoder: FFmpeg has no libx264 encoder";
        closeVideoEncoder(e);
        return nullptr;
    }
    debugTrace("codec %s, %d CPUs", e->codec->name, av_cpu_count());
    AVCodecContext* c = avcodec_alloc_context3(e->codec);
    e->context = c;
    c->bit_rate = p.bitRate;
    c->width = e->encodeWidth;
    c->height = e->encodeHeight;
    c->flags2 |= AV_CODEC_FLAG2_FAST;
    c->thread_count = encoderThreads.load();
    c->thread_type = FF_THREAD_SLICE;
    c->flags |= AV_CODEC_FLAG_LOW_DELAY | AV_CODEC_FLAG_GLOBAL_HEADER;
    c->time_base = AVRational{1, p.fps};
    c->gop_size = p.gopSize;
    c->keyint_min = p.fps;
    c->qblur = p.qblur;
    c->qcompress = p.qcompress;
    c->rc_max_rate = static_cast<int>(static_cast<float>(p.bitRate) * p.maxRateFactor);
    c->rc_buffer_size = static_cast<int>(static_cast<float>(p.bitRate) * p.bufferSizeFactor);
    c->max_b_frames = 0;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->refs = 1;

    AVDictionary* options = nullptr;
    av_dict_set(&options, "preset", "superfast", 0);
    av_dict_set(&options, "tune", "zerolatency", 0);
    const int rc = avcodec_open2(c, e->codec, &options);
    av_dict_free(&options);
    if (rc < 0) {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(rc, text, sizeof text);
        QLOG_ERROR() << "openVideoEncoder: libx264 refused" << e->encodeWidth << "x" << e->encodeHeight << text;
        closeVideoEncoder(e);
        return nullptr;
    }

    e->frame = av_frame_alloc();
    e->frame->format = AV_PIX_FMT_YUV420P;
    e->frame->width = e->encodeWidth;
    e->frame->height = e->encodeHeight;
    e->frame->pts = 0;
    // One reference-counted picture, made once: the encoder takes a reference
    // to it instead of copying a plain buffer for every frame. 32-byte aligned
    // planes keep swscale and x264 on their vector paths.
    if (av_frame_get_buffer(e->frame, 32) == 0)
        e->pictureBuffer = e->frame->data[0];

    e->scaler = sws_getContext(e->sourceWidth, e->sourceHeight, AV_PIX_FMT_BGRA, e->encodeWidth, e->encodeHeight,
                               AV_PIX_FMT_YUV420P, SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
    if (e->sourceWidth == e->encodeWidth && e->sourceHeight == e->encodeHeight)
        e->bands = makeConvertBands(e->encodeWidth, e->encodeHeight);
    e->packet = av_packet_alloc();
    e->outputBuffer = static_cast<unsigned char*>(malloc(kVideoOutputCapacity));
    if (!e->scaler || !e->packet || !e->outputBuffer || !e->pictureBuffer) {
        QLOG_ERROR() << "openVideoEncoder: out of memory or no scaler";
        closeVideoEncoder(e);
        return nullptr;
    }
    return e;
}

void encodeVideoFrame(VideoEncoder* e, const unsigned char* bgra, unsigned char* out, int* length)
{
    const int capacity = *length;
    *length = 0;
    if (!e || !bgra)
        return;
    // The encoder has let go of the picture by now; should it ever keep it,
    // this makes a fresh one instead of writing under it.
    if (av_frame_make_writable(e->frame) < 0)
        return;
    const uint8_t* src[1] = {bgra};
    const int stride[1] = {e->sourceWidth * 4};
    auto t0 = std::chrono::steady_clock::now();
    if (e->bands)
        e->bands->run(bgra, stride[0], e->frame);
    else
        sws_scale(e->scaler, src, stride, 0, e->sourceHeight, e->frame->data, e->frame->linesize);
    e->lastConvertUs = microsecondsSince(t0);
    t0 = std::chrono::steady_clock::now();

    e->frame->pts += 1;
    e->frame->pict_type = e->forceKeyFrame ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    e->forceKeyFrame = false;
    if (avcodec_send_frame(e->context, e->frame) < 0) {
        e->lastEncodeUs = microsecondsSince(t0);
        return;
    }
    int written = 0;
    bool dropped = false;
    while (avcodec_receive_packet(e->context, e->packet) == 0) {
        if (written + e->packet->size > capacity) {
            printf("Frame too large for buffer (size: %d needed: %d)\n", capacity, e->packet->size);
            fflush(stdout);
            dropped = true;
        } else {
            memcpy(out + written, e->packet->data, e->packet->size);
            written += e->packet->size;
        }
        av_packet_unref(e->packet);
    }
    e->lastEncodeUs = microsecondsSince(t0);
    if (dropped) {
        // Later frames refer to the one dropped; start afresh from a key frame.
        e->forceKeyFrame = true;
        return;
    }
    *length = written;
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
    delete e->bands;
    sws_freeContext(e->scaler);
    avcodec_free_context(&e->context);
    av_frame_free(&e->frame);
    av_packet_free(&e->packet);
    free(e->outputBuffer);
    free(e);
}
