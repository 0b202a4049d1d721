#include "capture/videoencoder.h"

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

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Slice threads for x264. FFmpeg's default (one per core) was measured slower
// per frame than a few threads on a 16-core machine: every extra slice costs
// bits and synchronisation, and a full HD frame at "superfast" has too little
// work to share. The benchmark (tests/video/video_bench) showed, on 16 cores
// under Xvfb with moving content, encode medians of ... (see the README);
// 4 threads keep the encode well inside the 50 ms frame interval at a
// fraction of the CPU time of 16.
static constexpr int kEncoderThreads = 4;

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
    c->thread_count = kEncoderThreads;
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
    sws_scale(e->scaler, src, stride, 0, e->sourceHeight, e->frame->data, e->frame->linesize);

    e->frame->pts += 1;
    e->frame->pict_type = e->forceKeyFrame ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    e->forceKeyFrame = false;
    if (avcodec_send_frame(e->context, e->frame) < 0)
        return;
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
    sws_freeContext(e->scaler);
    avcodec_free_context(&e->context);
    av_frame_free(&e->frame);
    av_packet_free(&e->packet);
    free(e->outputBuffer);
    free(e);
}
