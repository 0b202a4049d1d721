// H.264 encoder wrapper, packet framing and the video settings: no display.
#include "capture/desktop_namager.h"
#include "capture/videoencoder.h"
#include "capture/videopacket.h"
#include "capture/videosend.h"
#include "fake_receiver/video_sink.h"
#include "platform/x11grabber.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

#include <QFile>
#include <QPainter>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

namespace {

// A picture with edges, gradients and flat areas, as BGRA bytes.
QImage testPicture(int w, int h, int shift = 0)
{
    // Format_RGB32 takes four bytes a pixel, so rows are exactly w * 4 bytes with no padding. The
    // tests rely on this when they hand constBits() to the encoder or give sws_scale a stride of w
    // * 4.
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, w, h);
    g.setColorAt(0, QColor(20, 60, 200));
    g.setColorAt(1, QColor(240, 200, 40));
    p.fillRect(img.rect(), g);
    const QColor bars[] = {Qt::white, Qt::yellow, Qt::cyan, Qt::green, Qt::magenta, Qt::red, Qt::blue, Qt::black};
    // The shift moves only the bars; gradient and text stay put. With w = 640 and shift = 21, bar
    // 7 starts at 581 and the painter clips its end at the right edge. Calls with different shifts
    // therefore give frames that differ in the middle third alone.
    for (int i = 0; i < 8; ++i)
        p.fillRect(QRect(shift + i * w / 8, h / 3, w / 8, h / 3), bars[i]);
    p.setPen(Qt::black);
    p.setFont(QFont(QStringLiteral("DejaVu Sans"), h / 20));
    p.drawText(QRect(0, 0, w, h / 3), Qt::AlignCenter, QStringLiteral("Lumivex 0123456789"));
    return img;
}

// Lists the NAL unit types of an Annex-B stream in order. It looks for the three-byte start code,
// which also matches the tail of a four-byte one: in 00 00 00 01 67 the match is at i = 1 and the
// type is 0x67 & 0x1f = 7. Payload bytes cannot match by chance, since H.264 escapes such
// sequences.
QVector<int> nalTypes(const unsigned char* p, int n)
{
    QVector<int> t;
    // The bound keeps p[i + 3], the byte after the start code, inside the buffer. Input shorter
    // than four bytes gives an empty list.
    for (int i = 0; i + 3 < n; ++i)
        if (p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1) {
            t << (p[i + 3] & 0x1f);
            i += 2;
        }
    return t;
}

// Settings shared by the encoder tests. The list is positional, so it must follow the member order
// of VideoEncoderParams. The key frame interval is 20 * 43200 = 864000 frames, twelve hours at 20
// fps, so a key frame inside a test never comes from the interval running out.
VideoEncoderParams params(int w, int h)
{
    return VideoEncoderParams{w, h, w, h, 5767168, 20, 20 * 43200, 17, 0.5f, 0.5f, 1.0f, 2.0f};
}

// A receiver-side decoder set up from the encoder's parameter sets.
struct Decoder {
    AVCodecContext* ctx = nullptr;
    AVFrame* frame = av_frame_alloc();
    AVPacket* pkt = av_packet_alloc();

    // The parameter sets have to be in extradata before avcodec_open2, because the streams under
    // test do not repeat them in band. Without them no frame could be decoded.
    Decoder(const unsigned char* parameterSets, int size)
    {
        const AVCodec* c = avcodec_find_decoder(AV_CODEC_ID_H264);
        ctx = avcodec_alloc_context3(c);
        ctx->flags |= AV_CODEC_FLAG_LOW_DELAY;
        // One thread rules out frame threading, which would hold pictures back and make decode()
        // return null for the first packets.
        ctx->thread_count = 1;
        // Makes the decoder report damaged input as an error where it might otherwise conceal it,
        // so a bad stream shows up as a null picture.
        ctx->err_recognition = AV_EF_EXPLODE;
        // The buffer must come from FFmpeg's allocator, because the context owns it from here on
        // and avcodec_free_context releases it. The zeroed padding is required: the bit reader may
        // read past the end of the data.
        ctx->extradata = static_cast<uint8_t*>(av_mallocz(size + AV_INPUT_BUFFER_PADDING_SIZE));
        memcpy(ctx->extradata, parameterSets, size);
        ctx->extradata_size = size;
        avcodec_open2(ctx, c, nullptr);
    }
    ~Decoder()
    {
        avcodec_free_context(&ctx);
        av_frame_free(&frame);
        av_packet_free(&pkt);
    }
    // The decoded picture as RGB32, null when nothing came out.
    QImage decode(const unsigned char* data, int n)
    {
        // av_new_packet allocates the padding the decoder needs behind the data, which the
        // caller's buffer does not promise.
        av_new_packet(pkt, n);
        memcpy(pkt->data, data, n);
        const int sent = avcodec_send_packet(ctx, pkt);
        av_packet_unref(pkt);
        // One packet in, one picture out. A decoder that wants more input returns a negative code
        // here too, so a delayed picture counts as a failure just like a broken one.
        if (sent < 0 || avcodec_receive_frame(ctx, frame) < 0)
            return QImage();
        QImage img(frame->width, frame->height, QImage::Format_RGB32);
        // Source and target sizes are equal, so this only converts the pixel format. BGRA is the
        // byte order of Format_RGB32 in memory on a little-endian machine.
        SwsContext* s = sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
                                       frame->height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        uint8_t* dst[1] = {img.bits()};
        const int stride[1] = {int(img.bytesPerLine())};
        sws_scale(s, frame->data, frame->linesize, 0, frame->height, dst, stride);
        sws_freeContext(s);
        av_frame_unref(frame);
        return img;
    }
};

// Closes the encoder when the pointer goes out of scope, which matters because a failing QVERIFY
// or QCOMPARE returns from the test at once. unique_ptr does not call it for null, so a failed
// open needs no special care.
struct EncoderCloser {
    void operator()(VideoEncoder* e) const { closeVideoEncoder(e); }
};
using EncoderPtr = std::unique_ptr<VideoEncoder, EncoderCloser>;

} // namespace

// Qt Test finds the tests through the private slots. A slot ending in _data runs before its
// namesake and fills the table whose rows QFETCH reads. They are paired by name, so the order of
// declaration does not matter for that.
class TestVideoEncoder : public QObject {
    Q_OBJECT
private slots:
    void encodeSize_data();
    void encodeSize();
    void streamDecodesToTheSource_data();
    void streamDecodesToTheSource();
    void keyFramesOnlyWhenAsked();
    void frameTooLargeIsDroppedAndStreamRecovers();
    void sameBytesAsFfmpegsEncoder();
    void bitRateFollowsTheCaptureClock_data();
    void changedAreaAloneGivesTheSameStream_data();
    void changedAreaAloneGivesTheSameStream();
    void bitRateFollowsTheCaptureClock();
    void capHoldsForOneFrame_data();
    void capHoldsForOneFrame();
    void packetHeader_data();
    void packetHeader();
    void startCodeSearch_data();
    void startCodeSearch();
    void socketOptionsTakeHold();
    void sendKeepsTheQueueShort_data();
    void sendKeepsTheQueueShort();
    void bitrateRule_data();
    void bitrateRule();
    void settingsFile_data();
    void settingsFile();
    void cursorBlend();
};

void TestVideoEncoder::encodeSize_data()
{
    QTest::addColumn<QSize>("source");
    QTest::addColumn<QSize>("encoded");
    // The limit is 1920x1080, turned round for portrait, and the aspect ratio is kept. 2560x1080
    // is scaled by 1920 / 2560 = 0.75 to 1920x810; 1920x1200 is scaled by 1080 / 1200 = 0.9 to
    // 1728x1080. Odd sizes go up to the next even number, since 4:2:0 chroma has one sample for
    // two pixels each way.
    QTest::newRow("full HD kept") << QSize(1920, 1080) << QSize(1920, 1080);
    QTest::newRow("1440p scaled") << QSize(2560, 1440) << QSize(1920, 1080);
    QTest::newRow("4K scaled") << QSize(3840, 2160) << QSize(1920, 1080);
    QTest::newRow("portrait kept") << QSize(1080, 1920) << QSize(1080, 1920);
    QTest::newRow("ultrawide by width") << QSize(2560, 1080) << QSize(1920, 810);
    QTest::newRow("16:10 over the limit") << QSize(1920, 1200) << QSize(1728, 1080);
    QTest::newRow("under the limit") << QSize(1366, 768) << QSize(1366, 768);
    QTest::newRow("odd rounded up") << QSize(1365, 767) << QSize(1366, 768);
}

void TestVideoEncoder::encodeSize()
{
    QFETCH(QSize, source);
    QFETCH(QSize, encoded);
    QCOMPARE(videoEncodeSize(source.width(), source.height(), source.width(), source.height()), encoded);
}

void TestVideoEncoder::streamDecodesToTheSource_data()
{
    QTest::addColumn<QSize>("source");
    QTest::addColumn<QSize>("encoded");
    QTest::addColumn<double>("minDb"); // resampling lowers the bound where the size changes
    QTest::newRow("same size") << QSize(1280, 720) << QSize(1280, 720) << 35.0;
    QTest::newRow("odd size, stretched by one") << QSize(641, 361) << QSize(642, 362) << 24.0;
    QTest::newRow("scaled down") << QSize(2560, 1440) << QSize(1920, 1080) << 28.0;
}

// Parameter sets only in the global header, Annex-B; the first frame a key
// frame; what comes out decodes to the picture that went in.
void TestVideoEncoder::streamDecodesToTheSource()
{
    QFETCH(QSize, source);
    QFETCH(QSize, encoded);
    QFETCH(double, minDb);
    EncoderPtr enc(openVideoEncoder(params(source.width(), source.height())));
    QVERIFY(enc);
    QCOMPARE(QSize(enc->encodeWidth, enc->encodeHeight), encoded);

    const unsigned char* extra = enc->parameterSets;
    const int extraSize = enc->parameterSetsSize;
    QVERIFY(extraSize > 8);
    // findStartCode looks for the four-byte code, so 0 means the header begins with one and can be
    // passed on as Annex-B without change.
    QCOMPARE(findStartCode(extra, extraSize), 0);
    const QVector<int> headerNals = nalTypes(extra, extraSize);
    // Type 7 is the sequence parameter set and type 8 the picture parameter set. A decoder needs
    // both.
    QVERIFY(headerNals.contains(7));
    QVERIFY(headerNals.contains(8));

    Decoder dec(enc->parameterSets, enc->parameterSetsSize);
    const QImage picture = testPicture(source.width(), source.height());
    QImage decoded;
    for (int i = 0; i < 5; ++i) {
        // The length goes both ways: the room in the buffer on entry, the bytes written on return.
        // It has to be set again before each call, or the size of the last frame would become the
        // room for the next.
        int n = kVideoOutputCapacity;
        encodeVideoFrame(enc.get(), picture.constBits(), enc->outputBuffer, &n);
        QVERIFY2(n > 0, "every frame comes out at once (zero latency)");
        const QVector<int> nals = nalTypes(enc->outputBuffer, n);
        QVERIFY2(!nals.contains(7) && !nals.contains(8), "no parameter sets in band");
        // Type 5 is a slice of an IDR picture, the kind a decoder can start from. Only the first
        // frame may have one.
        QCOMPARE(nals.contains(5), i == 0);
        // Each frame goes through the decoder, not just the last, because the later ones are
        // predicted from those before.
        decoded = dec.decode(enc->outputBuffer, n);
        QVERIFY(!decoded.isNull());
    }
    QCOMPARE(decoded.size(), encoded);
    // The reference is scaled by Qt and the encoded picture by the encoder's own scaler. The two
    // filters differ, so the match is measured as a signal-to-noise ratio against a minimum and
    // not pixel by pixel.
    const QImage expected = picture.scaled(encoded, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const double db = VideoSink::psnr(decoded, expected);
    QVERIFY2(db > minDb, qPrintable(QString::number(db)));
}

// Encodes twelve moving pictures and asks for one key frame. The whole pattern is compared, so an
// extra key frame fails the test as much as a missing one.
void TestVideoEncoder::keyFramesOnlyWhenAsked()
{
    EncoderPtr enc(openVideoEncoder(params(320, 240)));
    QVERIFY(enc);
    QVector<bool> keys;
    for (int i = 0; i < 12; ++i) {
        // The request comes before the encode call and applies to the very next frame, so frame 7
        // itself becomes the key frame.
        if (i == 7)
            requestVideoKeyFrame(enc.get());
        const QImage picture = testPicture(320, 240, i * 3);
        int n = kVideoOutputCapacity;
        encodeVideoFrame(enc.get(), picture.constBits(), enc->outputBuffer, &n);
        QVERIFY(n > 0);
        keys << nalTypes(enc->outputBuffer, n).contains(5);
    }
    QVector<bool> expected(12, false);
    expected[0] = expected[7] = true;
    QCOMPARE(keys, expected);
}

void TestVideoEncoder::frameTooLargeIsDroppedAndStreamRecovers()
{
    EncoderPtr enc(openVideoEncoder(params(320, 240)));
    QVERIFY(enc);
    Decoder dec(enc->parameterSets, enc->parameterSetsSize);
    const QImage picture = testPicture(320, 240);
    int n = kVideoOutputCapacity;
    encodeVideoFrame(enc.get(), picture.constBits(), enc->outputBuffer, &n);
    // The decoder has to hold a good first picture, so that what follows tests recovery and not a
    // first start.
    QVERIFY(!dec.decode(enc->outputBuffer, n).isNull());

    n = 16; // far too small for any frame
    // The temporary picture lives until the end of the full expression, so the pointer from
    // constBits() stays valid for the call.
    encodeVideoFrame(enc.get(), testPicture(320, 240, 5).constBits(), enc->outputBuffer, &n);
    QCOMPARE(n, 0);

    // The receiver never saw that frame; the next one must not refer to it.
    n = kVideoOutputCapacity;
    encodeVideoFrame(enc.get(), testPicture(320, 240, 9).constBits(), enc->outputBuffer, &n);
    QVERIFY(n > 0);
    // Nobody asked for this key frame: the encoder has to produce it by itself after dropping a
    // frame. If it predicted from the dropped picture instead, the strict decoder would lack its
    // reference.
    QVERIFY(nalTypes(enc->outputBuffer, n).contains(5));
    QVERIFY(!dec.decode(enc->outputBuffer, n).isNull());
}

// The encoder drives libx264 itself; the stream must be the one FFmpeg's
// libx264 encoder makes from the same pictures with the settings the
// capture worker gave it before: the same configuration packet and the same
// bytes in every frame, a key frame asked for included.
void TestVideoEncoder::sameBytesAsFfmpegsEncoder()
{
    const int w = 640, h = 360;
    const VideoEncoderParams p = params(w, h);
    EncoderPtr enc(openVideoEncoder(p));
    QVERIFY(enc);

    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    QVERIFY(codec);
    AVCodecContext* c = avcodec_alloc_context3(codec);
    c->bit_rate = p.bitRate;
    c->width = w;
    c->height = h;
    // The settings from here to avcodec_open2 must agree with what the wrapper gives libx264. A
    // difference in any that affects coding changes the bytes and fails the comparison below.
    c->flags2 |= AV_CODEC_FLAG2_FAST;
    // With slice threads each frame is cut into slices according to the thread count, so this
    // number shapes the stream and not just the speed.
    c->thread_count = 4;
    c->thread_type = FF_THREAD_SLICE;
    // The global header flag moves the parameter sets out of the stream into extradata, where the
    // comparison below picks them up.
    c->flags |= AV_CODEC_FLAG_LOW_DELAY | AV_CODEC_FLAG_GLOBAL_HEADER;
    c->time_base = AVRational{1, p.fps};
    c->gop_size = p.gopSize;
    c->keyint_min = p.fps;
    c->qblur = p.qblur;
    c->qcompress = p.qcompress;
    // The product is taken in float and cut to int. For 5767168 * 1.0 and 5767168 * 2.0 = 11534336
    // this is exact, as both lie below 2^24.
    c->rc_max_rate = static_cast<int>(static_cast<float>(p.bitRate) * p.maxRateFactor);
    c->rc_buffer_size = static_cast<int>(static_cast<float>(p.bitRate) * p.bufferSizeFactor);
    c->max_b_frames = 0;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->refs = 1;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "preset", "superfast", 0);
    av_dict_set(&options, "tune", "zerolatency", 0);
    QCOMPARE(avcodec_open2(c, codec, &options), 0);
    av_dict_free(&options);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(enc->parameterSets), enc->parameterSetsSize),
             QByteArray(reinterpret_cast<const char*>(c->extradata), c->extradata_size));

    AVFrame* frame = av_frame_alloc();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = w;
    frame->height = h;
    QCOMPARE(av_frame_get_buffer(frame, 32), 0);
    AVPacket* packet = av_packet_alloc();
    // The conversion is done once and both encoders get the same planes, so a difference in the
    // output can only come from the encoding.
    SwsContext* sws = sws_getContext(w, h, AV_PIX_FMT_BGRA, w, h, AV_PIX_FMT_YUV420P, SWS_FAST_BILINEAR, nullptr,
                                     nullptr, nullptr);
    for (int i = 0; i < 12; ++i) {
        const QImage picture = testPicture(w, h, i * 7);
        // The encoder may still hold a reference to this buffer from the last round. The call
        // gives the frame a buffer of its own in that case, so the plane pointers have to be read
        // again afterwards.
        QCOMPARE(av_frame_make_writable(frame), 0);
        const uint8_t* src[1] = {picture.constBits()};
        const int stride[1] = {w * 4};
        sws_scale(sws, src, stride, 0, h, frame->data, frame->linesize);
        const bool key = i == 6;
        // Both sides must be told about the key frame: the wrapper by a request, FFmpeg by the
        // picture type of the frame.
        if (key)
            requestVideoKeyFrame(enc.get());
        frame->pts = i + 1;
        frame->pict_type = key ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
        QCOMPARE(avcodec_send_frame(c, frame), 0);
        QByteArray expected;
        // Reads until the encoder has nothing more, joining packets if there are several. An empty
        // result would show a delayed frame and fail the comparison.
        while (avcodec_receive_packet(c, packet) == 0) {
            expected.append(reinterpret_cast<const char*>(packet->data), packet->size);
            av_packet_unref(packet);
        }
        const unsigned char* planes[3] = {frame->data[0], frame->data[1], frame->data[2]};
        const int strides[3] = {frame->linesize[0], frame->linesize[1], frame->linesize[2]};
        int n = kVideoOutputCapacity;
        // Captured one frame interval apart, as FFmpeg's time stamps say.
        encodeVideoPlanes(enc.get(), planes, strides, enc->outputBuffer, &n, int64_t(i) * 1000000 / p.fps);
        QVERIFY(n > 0);
        QVERIFY2(QByteArray(reinterpret_cast<const char*>(enc->outputBuffer), n) == expected,
                 qPrintable(QStringLiteral("frame %1: %2 bytes, FFmpeg %3").arg(i).arg(n).arg(expected.size())));
    }
    sws_freeContext(sws);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&c);
}

void TestVideoEncoder::bitRateFollowsTheCaptureClock_data()
{
    QTest::addColumn<int>("fps");
    QTest::addColumn<QList<int>>("intervalsMs"); // between captures, repeated
    QTest::newRow("every frame, 20 fps") << 20 << QList<int>{50};
    // These six intervals add up to 1450 ms, about 242 ms a frame. That is nearly five frame
    // intervals at 20 fps and more than fourteen at 60 fps.
    QTest::newRow("every 150 to 350 ms, 20 fps") << 20 << QList<int>{150, 310, 200, 350, 180, 260};
    QTest::newRow("every 150 to 350 ms, 60 fps") << 60 << QList<int>{150, 310, 200, 350, 180, 260};
    QTest::newRow("bursts and pauses, 30 fps") << 30 << QList<int>{34, 33, 33, 400, 34, 600, 33};
    // A large change grabbed 10 ms after a small one, then a pause: the
    // early frame's interval is paid back.
    QTest::newRow("an early frame, then a pause, 20 fps") << 20 << QList<int>{50, 10, 140};
}

// Pictures busier than the bit rate can carry, captured at irregular times:
// the bits spent over the time covered stay near the configured rate, also
// when the frames come far less often than the frame rate.
void TestVideoEncoder::bitRateFollowsTheCaptureClock()
{
    QFETCH(int, fps);
    QFETCH(QList<int>, intervalsMs);
    const int w = 640, h = 360;
    VideoEncoderParams p = params(w, h);
    // Evenly timed at 20 fps this leaves 100000 bits, or 12500 bytes, for a frame of 640x360.
    // Noise needs far more, so rate control has to hold the size down.
    p.bitRate = 2000000;
    p.fps = fps;
    EncoderPtr enc(openVideoEncoder(p));
    QVERIFY(enc);
    QImage picture(w, h, QImage::Format_RGB32);
    // A fixed seed makes the noise the same in every run. The unsigned arithmetic wraps by
    // definition, and the shift keeps the upper bits, which are the more random ones in this kind
    // of generator.
    uint32_t seed = 7;
    const int64_t spanUs = 20000000;
    int64_t t = 1000000, bits = 0;
    for (int i = 0; t < spanUs + 1000000; ++i) {
        for (int y = 0; y < h; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(picture.scanLine(y));
            for (int x = 0; x < w; ++x) {
                seed = seed * 1664525u + 1013904223u;
                row[x] = seed >> 8;
            }
        }
        int n = kVideoOutputCapacity;
        encodeVideoFrame(enc.get(), picture.constBits(), enc->outputBuffer, &n, t);
        QVERIFY(n > 0);
        bits += int64_t(n) * 8;
        t += int64_t(intervalsMs[i % intervalsMs.size()]) * 1000;
    }
    // t has already moved past the interval after the last frame, so each frame's bits are set
    // against the time until the next one. The accepted band is 1.7 to 2.3 Mbit/s.
    const double rate = double(bits) / ((t - 1000000) / 1e6);
    QVERIFY2(rate > 0.85 * p.bitRate && rate < 1.15 * p.bitRate,
             qPrintable(QStringLiteral("%1 bit/s of %2").arg(rate, 0, 'f', 0).arg(p.bitRate)));
}

void TestVideoEncoder::capHoldsForOneFrame_data()
{
    QTest::addColumn<int>("cap");     // 0: none
    QTest::addColumn<int>("gapMs");   // since the frame before
    QTest::addColumn<int>("budgeted"); // intervals the frame is budgeted for
    // At 20 fps an interval is 50 ms, so a gap of 1000 ms is worth 20 intervals and one of 150 ms
    // is worth 3. The expected value is the smaller of gap and cap, with 0 as no cap: min(20, 2) =
    // 2, min(3, 5) = 3.
    QTest::newRow("no cap, a second") << 0 << 1000 << 20;
    QTest::newRow("capped at 2, a second") << 2 << 1000 << 2;
    QTest::newRow("capped at 2, 150 ms") << 2 << 150 << 2;
    QTest::newRow("cap above the gap, 150 ms") << 5 << 150 << 3;
}

// A cap limits what the next frame is budgeted for, and that frame only.
void TestVideoEncoder::capHoldsForOneFrame()
{
    QFETCH(int, cap);
    QFETCH(int, gapMs);
    QFETCH(int, budgeted);
    EncoderPtr enc(openVideoEncoder(params(320, 240)));
    QVERIFY(enc);
    const QImage picture = testPicture(320, 240);
    int64_t t = 1000000;
    auto encodeAt = [&](int64_t at) {
        int n = kVideoOutputCapacity;
        encodeVideoFrame(enc.get(), picture.constBits(), enc->outputBuffer, &n, at);
        return n;
    };
    // The first frame has no predecessor to measure a gap from. It is encoded before the cap is
    // set, so that it does not use the cap up.
    QVERIFY(encodeAt(t) > 0);
    capNextVideoFrameSlots(enc.get(), cap);
    t += int64_t(gapMs) * 1000;
    encodeAt(t);
    QCOMPARE(enc->rateSlots, budgeted);
    t += 1000000;
    encodeAt(t);
    // Another full second without a new cap gives 20 again, which shows that the cap went with the
    // frame before.
    QCOMPARE(enc->rateSlots, 20);
}

void TestVideoEncoder::changedAreaAloneGivesTheSameStream_data()
{
    QTest::addColumn<QRect>("area");
    // One chroma sample covers 2x2 pixels, so an area with odd edges touches samples that reach
    // outside it: the left edge at 33 shares its sample with column 32. The last row of the table
    // runs to 700x400 and has to be clipped to the frame.
    QTest::newRow("odd edges inside") << QRect(33, 17, 101, 51);
    QTest::newRow("top left corner") << QRect(0, 0, 48, 48);
    QTest::newRow("bottom right corner, one pixel") << QRect(639, 359, 1, 1);
    QTest::newRow("whole rows") << QRect(0, 101, 640, 3);
    QTest::newRow("reaching past the frame") << QRect(600, 300, 100, 100);
}

// Converting only what changed leaves the encoder the same picture as
// converting everything: the same bytes come out, frame after frame.
void TestVideoEncoder::changedAreaAloneGivesTheSameStream()
{
    QFETCH(QRect, area);
    const int w = 640, h = 360;
    EncoderPtr whole(openVideoEncoder(params(w, h)));
    EncoderPtr part(openVideoEncoder(params(w, h)));
    QVERIFY(whole && part);
    QImage picture = testPicture(w, h);
    // An empty rectangle and a null pointer mean different things: empty says nothing changed,
    // null has the whole picture converted.
    const QRect nothing;
    for (int i = 0; i < 8; ++i) {
        // The first frame passes null, because the second encoder has no earlier picture yet that
        // a partial conversion could build on.
        const QRect* changed = nullptr;
        if (i > 0) {
            // Paint the area anew; every third frame nothing changes.
            if (i % 3 != 0) {
                // The painter's scope ends before the picture is read. Both fill and line stay
                // within the area, since bottomRight() is the last pixel inside it; a pixel
                // painted outside would make the two streams differ rightly.
                QPainter p(&picture);
                p.fillRect(area, QColor::fromHsv(i * 40, 200, 200));
                p.setPen(Qt::black);
                p.drawLine(area.topLeft(), area.bottomRight());
            }
            changed = i % 3 != 0 ? &area : &nothing;
        }
        int a = kVideoOutputCapacity, b = kVideoOutputCapacity;
        // Both encoders get the same capture time, so their rate control takes the same decisions
        // and only the conversion can set them apart.
        encodeVideoFrame(whole.get(), picture.constBits(), whole->outputBuffer, &a, int64_t(i) * 50000 + 25000);
        encodeVideoFrame(part.get(), picture.constBits(), part->outputBuffer, &b, int64_t(i) * 50000 + 25000, changed);
        QVERIFY(a > 0);
        QVERIFY2(QByteArray(reinterpret_cast<const char*>(part->outputBuffer), b)
                     == QByteArray(reinterpret_cast<const char*>(whole->outputBuffer), a),
                 qPrintable(QStringLiteral("frame %1").arg(i)));
    }
}

void TestVideoEncoder::packetHeader_data()
{
    QTest::addColumn<quint32>("length");
    QTest::addColumn<int>("type");
    QTest::addColumn<quint32>("tick");
    QTest::addColumn<QByteArray>("first16");
    //                               length      type  rsv  fraction    seconds
    QTest::newRow("config at 0 ms") << 33u << 0x100 << 0u
                                    << QByteArray::fromHex("21000000" "0001" "0000" "00000000" "00000000");
    QTest::newRow("frame at 1.5 s") << 600u << 0x101 << 1500u
                                    << QByteArray::fromHex("58020000" "0101" "0000" "00000080" "01000000");
    // Fields are little-endian and the fraction counts in units of 2^-32 seconds. 4294967 seconds
    // is 0x00418937, stored as 37 89 41 00, and 0.295 * 2^32 cut to an integer is 0x4B851EB8,
    // stored as b8 1e 85 4b. Half a second in the row above gives 0x80000000.
    QTest::newRow("large at 49 days") << 0x12345u << 0x101 << 0xFFFFFFFFu // 4294967.295 s
                                      << QByteArray::fromHex("45230100" "0101" "0000" "b81e854b" "37894100");
}

void TestVideoEncoder::packetHeader()
{
    QFETCH(quint32, length);
    QFETCH(int, type);
    QFETCH(quint32, tick);
    QFETCH(QByteArray, first16);
    unsigned char h[kVideoPacketHeaderSize];
    // Filled with a non-zero pattern first, so that a byte the writer leaves out shows up in the
    // checks for zero below.
    memset(h, 0xAA, sizeof h);
    writeVideoPacketHeader(h, length, uint16_t(type), tick);
    QCOMPARE(QByteArray(reinterpret_cast<char*>(h), 16).toHex(), first16.toHex());
    QCOMPARE(QByteArray(reinterpret_cast<char*>(h) + 16, 112), QByteArray(112, '\0'));
    const VideoPacketHeader back = readVideoPacketHeader(h);
    QCOMPARE(back.length, length);
    QCOMPARE(int(back.type), type);
    QVERIFY(back.reservedZero);
    QCOMPARE(back.timestamp, tickTimestamp(tick));
}

void TestVideoEncoder::startCodeSearch_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("offset");
    // Only the four-byte code counts, and at least one byte must follow it. In the second row the
    // three-byte code at offset 0 is passed over for the one at 4; in the fourth the code at
    // offset 1 ends the data and is not reported.
    QTest::newRow("at start") << QByteArray::fromHex("0000000167") << 0;
    QTest::newRow("after SEI-less junk") << QByteArray::fromHex("0000010600000001650000") << 4;
    QTest::newRow("three-byte code only") << QByteArray::fromHex("00000165aabbcc") << -1;
    QTest::newRow("in the last four bytes") << QByteArray::fromHex("aa00000001") << -1;
    QTest::newRow("empty") << QByteArray() << -1;
}

// The options the kernel took are the ones meant (levels and numbers, one of
// them defined here for older C library headers).
void TestVideoEncoder::socketOptionsTakeHold()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    QVERIFY(configureVideoSocket(fd));
    // Reads a TCP option back from the kernel. -1 stands for a failed call and cannot be mistaken
    // for one of the expected values, which are not negative.
    auto option = [fd](int name) {
        int v = -1;
        socklen_t n = sizeof v;
        return getsockopt(fd, IPPROTO_TCP, name, &v, &n) == 0 ? v : -1;
    };
    QCOMPARE(option(TCP_NODELAY), 1);
    QCOMPARE(option(TCP_NOTSENT_LOWAT), kVideoUnsentLimit);
    QCOMPARE(option(TCP_THIN_LINEAR_TIMEOUTS), 1);
    const int rtoMin = option(45); // TCP_RTO_MIN_US, where the kernel has it
    ::close(fd);
    // The socket is already closed at this point, because QSKIP returns from the test.
    if (rtoMin < 0)
        QSKIP("this kernel sets no per-socket minimum retransmission time");
    QCOMPARE(rtoMin, kVideoRetransmitMinUs);
}

void TestVideoEncoder::sendKeepsTheQueueShort_data()
{
    QTest::addColumn<int>("pieceBytes");
    QTest::newRow("the worker's pieces") << videoSendPieceBytes();
    QTest::newRow("600-byte pieces") << 600;
    QTest::newRow("one byte at a time") << 1;
}

// A receiver slower than the sender: every byte arrives, in order, while
// no more than one piece and the unsent limit wait in the kernel.
void TestVideoEncoder::sendKeepsTheQueueShort()
{
    QFETCH(int, pieceBytes);
    // The small receive buffer is set on the listener before listen(), so that the accepted socket
    // inherits it. The receiver then fills up early and the data has to wait on the sending side.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    const int small = 8192;
    setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    // The port was left at zero, so the kernel picks a free one. getsockname below writes it into
    // the same address, which connect then uses.
    QCOMPARE(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    QCOMPARE(::listen(listener, 1), 0);
    socklen_t len = sizeof a;
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    QVERIFY(configureVideoSocket(fd));
    // The listen queue completes the connection, so connect can return before accept is called and
    // one thread can do both.
    QCOMPARE(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    const int peer = ::accept(listener, nullptr, nullptr);
    QVERIFY(peer >= 0);

    QByteArray payload(400 * 1024, Qt::Uninitialized);
    // i * 7 alone repeats every 256 bytes; adding i / 251 shifts the pattern as it goes on, so
    // blocks that are lost, doubled or swapped are likely to show.
    for (int i = 0; i < payload.size(); ++i)
        payload[i] = char(i * 7 + i / 251);
    unsigned char header[kVideoPacketHeaderSize];
    writeVideoPacketHeader(header, uint32_t(payload.size()), VIDEO_PACKET_FRAME, 0);
    QByteArray received;
    // Reading needs its own thread: the payload of 409600 bytes does not fit the small buffers,
    // and the sender would wait forever with nobody taking data out.
    std::thread reader([&] {
        char buf[4096];
        for (int rounds = 0; received.size() < kVideoPacketHeaderSize + payload.size() && rounds < 100000; ++rounds) {
            const ssize_t n = ::recv(peer, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            received.append(buf, int(n));
            // The pause after each read of up to 4096 bytes makes this side the slower one, which
            // keeps the sender's queue under pressure.
            usleep(200);
        }
    });
    std::atomic<int> stop{0};
    VideoSendStats stats;
    const VideoSendResult r = sendVideoPacketTo(fd, header, kVideoPacketHeaderSize, payload.constData(),
                                                payload.size(), pieceBytes, true, stop, &stats);
    // The thread writes to received and reads from peer, so it must have ended before either is
    // compared or closed.
    reader.join();
    ::close(fd);
    ::close(peer);
    ::close(listener);
    QCOMPARE(int(r), int(VideoSendResult::Sent));
    QCOMPARE(received.mid(kVideoPacketHeaderSize), payload);
    // The header is allowed for on top of the piece and the limit. A piece cannot be larger than
    // the payload, hence the minimum.
    QVERIFY2(stats.maxUnsent <= std::min(pieceBytes, payload.size()) + kVideoUnsentLimit + kVideoPacketHeaderSize,
             qPrintable(QString::number(stats.maxUnsent)));
}

void TestVideoEncoder::startCodeSearch()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, offset);
    QCOMPARE(findStartCode(reinterpret_cast<const unsigned char*>(bytes.constData()), bytes.size()), offset);
}

void TestVideoEncoder::bitrateRule_data()
{
    QTest::addColumn<int>("cx");
    QTest::addColumn<int>("cy");
    QTest::addColumn<float>("perPixel");
    QTest::addColumn<int>("bitrate");
    // A setting above zero is bits per pixel: 2 * 2073600 = 4147200. Zero or less takes the
    // default, which is six bits per pixel at 1440x900 (1296000 * 6 = 7776000) and at 720p, but a
    // fixed 5767168 at full HD.
    QTest::newRow("full HD default") << 1920 << 1080 << 0.f << 5767168;
    QTest::newRow("1440x900 at the limit") << 1440 << 900 << 0.f << 7776000;
    QTest::newRow("720p default") << 1280 << 720 << 0.f << 5529600;
    QTest::newRow("setting 2 on full HD") << 1920 << 1080 << 2.f << 4147200;
    QTest::newRow("negative setting") << 1280 << 720 << -3.f << 5529600;
}

void TestVideoEncoder::bitrateRule()
{
    QFETCH(int, cx);
    QFETCH(int, cy);
    QFETCH(float, perPixel);
    QFETCH(int, bitrate);
    QCOMPARE(int(videoBitrate(cx, cy, perPixel)), bitrate);
}

void TestVideoEncoder::settingsFile_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QList<double>>("expected"); // fps gop keyintMin qblur qcompress max buf bitrate
    // The default key frame interval follows the frame rate: 20 * 43200 = 864000. At 100000 fps
    // the product would be 4320000000, more than an int holds, so the last row expects the largest
    // int. Bit rates are for the 2073600 pixels of full HD and end up between 100000 and
    // 200000000.
    QTest::newRow("no file") << QByteArray()
                             << QList<double>{20, 864000, 17, 0.5, 0.5, 1.0, 2.0, 5767168};
    QTest::newRow("bitrate 2") << QByteArray("[Video]\nbitrate=2\n")
                               << QList<double>{20, 864000, 17, 0.5, 0.5, 1.0, 2.0, 4147200};
    QTest::newRow("all set") << QByteArray("[Video]\nfps=30\ngop_size=60\nkeyint_min=5\nqblur=0.25\nqcompress=0.75\n"
                                           "rc_max_rate=1.5\nrc_buffer_size=3\nbitrate=1\n")
                             << QList<double>{30, 60, 5, 0.25, 0.75, 1.5, 3.0, 2073600};
    QTest::newRow("non-positive take defaults")
        << QByteArray("[Video]\nfps=0\ngop_size=-1\nkeyint_min=0\nqblur=-1\nqcompress=0\nrc_max_rate=0\n"
                      "rc_buffer_size=-2\nbitrate=0\n")
        << QList<double>{20, 864000, 17, 0.5, 0.5, 1.0, 2.0, 5767168};
    // Out of the encoder's range: clamped (and logged), never overflowed.
    QTest::newRow("bitrate 1e9 per pixel") << QByteArray("[Video]\nbitrate=1e9\n")
                                           << QList<double>{20, 864000, 17, 0.5, 0.5, 1.0, 2.0, 200000000};
    QTest::newRow("tiny bitrate") << QByteArray("[Video]\nbitrate=0.00001\n")
                                  << QList<double>{20, 864000, 17, 0.5, 0.5, 1.0, 2.0, 100000};
    QTest::newRow("huge factors and blends")
        << QByteArray("[Video]\nrc_max_rate=1e30\nrc_buffer_size=inf\nqblur=1e9\nqcompress=7\n")
        << QList<double>{20, 864000, 17, 99, 1, 10, 10, 5767168};
    // NaN compares false with everything, so a plain test for zero or less would let it through.
    // It has to end as the default, while infinity in the row above is clamped like a large
    // number.
    QTest::newRow("not numbers") << QByteArray("[Video]\nbitrate=nan\nrc_max_rate=nan\nqcompress=nan\n")
                                 << QList<double>{20, 864000, 17, 0.5, 0.5, 1.0, 2.0, 5767168};
    QTest::newRow("fps 1000 keeps gop in range") << QByteArray("[Video]\nfps=100000\n")
                                                 << QList<double>{100000, 2147483647, 17, 0.5, 0.5, 1.0, 2.0, 5767168};
}

// "Trelvo.ini" is read from the working directory (the harness gives each
// test a fresh one).
void TestVideoEncoder::settingsFile()
{
    QFETCH(QByteArray, ini);
    QFETCH(QList<double>, expected);
    QFile::remove(QStringLiteral("Trelvo.ini"));
    // An empty text means no file at all, not an empty one. The inner scope closes the file and so
    // flushes it before the settings are read.
    if (!ini.isEmpty()) {
        QFile f(QStringLiteral("Trelvo.ini"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(ini);
    }
    const VideoSettings s = readVideoSettings(1920, 1080);
    // Removed before the comparison, because a failing QCOMPARE returns at once and would leave
    // the file for the next row.
    QFile::remove(QStringLiteral("Trelvo.ini"));
    // The order must match the column comment in settingsFile_data. The fractions used there, such
    // as 0.25 and 0.75, are exact in float, so widening them to double keeps them equal.
    const QList<double> got{double(s.fps),     double(s.gopSize),         double(s.keyintMin),
                            double(s.qblur),   double(s.qcompress),       double(s.rcMaxRateFactor),
                            double(s.rcBufferSizeFactor), double(int(s.bitrate))};
    QCOMPARE(got, expected);
}

// Premultiplied pointer pixels over the frame: opaque replaces, half
// transparent mixes, transparent leaves; clipped at every edge.
void TestVideoEncoder::cursorBlend()
{
    const int W = 4, H = 3;
    std::vector<unsigned char> frame(W * H * 4, 0);
    for (int i = 0; i < W * H; ++i) { // grey 200 everywhere
        frame[i * 4] = frame[i * 4 + 1] = frame[i * 4 + 2] = 200;
    }
    // 2x2 cursor: opaque red, half-transparent black, transparent, opaque white
    const uint32_t cursor[4] = {0xFFFF0000u, 0x80000000u, 0x00000000u, 0xFFFFFFFFu};
    // With its corner at (3, -1) the cursor's upper row lies above the frame and its right column
    // beyond x = 3. Only the lower left pixel, the transparent one, falls on the frame, at (3, 0).
    platform::blendPremultiplied(frame.data(), W, H, cursor, 2, 2, 3, -1); // mostly outside
    auto px = [&](int x, int y) { return QColor(frame[(y * W + x) * 4 + 2], frame[(y * W + x) * 4 + 1], frame[(y * W + x) * 4]); };
    QCOMPARE(px(3, 0), QColor(200, 200, 200)); // the transparent pixel landed here
    platform::blendPremultiplied(frame.data(), W, H, cursor, 2, 2, 0, 1);
    QCOMPARE(px(0, 1), QColor(255, 0, 0));
    // Alpha 0x80 is 128, so the black pixel leaves 200 * (255 - 128) / 255 = 99.6 of the grey,
    // rounded to 100.
    QCOMPARE(px(1, 1), QColor(100, 100, 100));
    QCOMPARE(px(0, 2), QColor(200, 200, 200));
    QCOMPARE(px(1, 2), QColor(255, 255, 255));
    // These two pixels lie just right of and just above the cursor, and show that nothing outside
    // its 2x2 area was written.
    QCOMPARE(px(2, 1), QColor(200, 200, 200));
    QCOMPARE(px(0, 0), QColor(200, 200, 200));
}

// The macro sets up the application object before the tests run, which drawing text into a QImage
// needs. The moc file has to be included here because the Q_OBJECT class is defined in a source
// file and not in a header.
QTEST_MAIN(TestVideoEncoder)
#include "tst_video_encoder.moc"
