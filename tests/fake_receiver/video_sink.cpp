/*
 * Bytes from the socket gather in one buffer, are cut into packets by the length in each header,
 * checked, recorded and, for frames, decoded. A broken rule is added to a list as text and reading
 * goes on; only an oversized length drops the connection. Parameter sets have to come before
 * frames, because they create the decoder. A new connection replaces the current one and resets
 * buffer, decoder and ordering state, while recorded packets, problems and the decoded count carry
 * on.
 */
#include "fake_receiver/video_sink.h"

#include "fake_receiver/listening.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

#include <QTcpServer>
#include <QTcpSocket>

#include <cmath>

// Far above any frame the sender can make (its output buffer is 1 MiB).
static constexpr uint32_t kMaxPayload = 16 * 1024 * 1024;

VideoSink::VideoSink(QObject* parent) : QObject(parent), server(new QTcpServer(this))
{
    av_log_set_level(AV_LOG_QUIET);
    packet = av_packet_alloc();
    picture = av_frame_alloc();
    lastPicture = av_frame_alloc();
    connect(server, &QTcpServer::newConnection, this, &VideoSink::onNewConnection);
}

VideoSink::~VideoSink()
{
    avcodec_free_context(&decoder);
    av_packet_free(&packet);
    av_frame_free(&picture);
    av_frame_free(&lastPicture);
}

bool VideoSink::listen(const QHostAddress& address, quint16 port)
{
    if (server->listen(address, port))
        return true;
    listenFailure = listenError(address, port, server->errorString());
    return false;
}

bool VideoSink::isConnected() const
{
    return socket && socket->state() == QAbstractSocket::ConnectedState;
}

void VideoSink::closeConnection()
{
    if (socket)
        socket->close();
}

int VideoSink::count(uint16_t type) const
{
    int n = 0;
    for (const Packet& p : received)
        n += p.type == type;
    return n;
}

void VideoSink::problem(const QString& text)
{
    // The number is the index the packet being handled will get in received, since it is appended
    // only after its checks: the first packet is 0.
    issues << QStringLiteral("packet %1: %2").arg(received.size()).arg(text);
}

void VideoSink::onNewConnection()
{
    while (QTcpSocket* s = server->nextPendingConnection()) {
        if (socket) {
            // Disconnected first, so that a late readyRead from the old socket cannot run
            // onReadyRead on the new connection's buffer.
            socket->disconnect(this);
            socket->deleteLater();
        }
        socket = s;
        ++connectionCount;
        buffer.clear();
        haveConfig = false;
        expectKeyFrame = false;
        lastTimestamp = 0;
        avcodec_free_context(&decoder);
        // Looked at only on accept, so setStalled affects later connections, not the current one.
        if (stalled) {
            // Little is taken off the connection, and nothing read from it.
            s->setReadBufferSize(1024);
            s->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
            continue;
        }
        connect(s, &QTcpSocket::readyRead, this, &VideoSink::onReadyRead);
    }
}

void VideoSink::onReadyRead()
{
    buffer += socket->readAll();
    // One read may bring several packets or part of one; an incomplete packet stays in the buffer
    // until more bytes arrive.
    while (buffer.size() >= kVideoPacketHeaderSize) {
        const VideoPacketHeader h = readVideoPacketHeader(reinterpret_cast<const unsigned char*>(buffer.constData()));
        // Checked before waiting for the payload, or a bad length would keep the loop waiting for
        // bytes that may never come. It also keeps the int conversion below in range.
        if (h.length > kMaxPayload) {
            problem(QStringLiteral("length %1 out of range").arg(h.length));
            socket->abort();
            buffer.clear();
            return;
        }
        if (buffer.size() < kVideoPacketHeaderSize + static_cast<int>(h.length))
            return;
        const QByteArray payload = buffer.mid(kVideoPacketHeaderSize, h.length);
        buffer.remove(0, kVideoPacketHeaderSize + h.length);
        handlePacket(h, payload);
    }
}

static QVector<int> nalTypes(const QByteArray& data)
{
    QVector<int> types;
    const auto* p = reinterpret_cast<const unsigned char*>(data.constData());
    // Matching three bytes finds both start code lengths. For 00 00 00 01 67, i = 0 fails, i = 1
    // matches and 0x67 & 0x1f gives 7, an SPS.
    for (int i = 0; i + 3 < data.size(); ++i)
        if (p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1) {
            types << (p[i + 3] & 0x1f);
            i += 2;
        }
    return types;
}

void VideoSink::handlePacket(const VideoPacketHeader& h, const QByteArray& payload)
{
    Packet rec{h.type, h.length, h.timestamp, false, QSize(), connectionCount};
    if (!h.reservedZero)
        problem(QStringLiteral("reserved header bytes not zero"));
    if (h.timestamp < lastTimestamp)
        problem(QStringLiteral("timestamp went back"));
    // Stored even after a step back, so one jump is reported once: 100, 50, 60 gives a problem for
    // 50 only.
    lastTimestamp = h.timestamp;
    const bool annexB = payload.startsWith(QByteArray("\0\0\0\1", 4));
    const QVector<int> nals = nalTypes(payload);

    if (h.type == VIDEO_PACKET_CONFIG) {
        if (!annexB || !nals.contains(7) || !nals.contains(8))
            problem(QStringLiteral("parameter sets without SPS and PPS"));
        haveConfig = true;
        expectKeyFrame = true;
        resetDecoder(payload);
    } else if (h.type == VIDEO_PACKET_FRAME) {
        rec.keyFrame = nals.contains(5);
        if (!haveConfig)
            problem(QStringLiteral("frame before parameter sets"));
        if (!annexB)
            problem(QStringLiteral("frame does not start with a start code"));
        if (expectKeyFrame && !rec.keyFrame)
            problem(QStringLiteral("frame after parameter sets is not a key frame"));
        expectKeyFrame = false;
        // Without accepted parameter sets there is no decoder; the frame is still recorded, with
        // an empty size.
        if (decoder) {
            rec.decodedSize = decode(payload);
            if (rec.decodedSize.isEmpty())
                problem(QStringLiteral("frame did not decode"));
        }
    } else {
        problem(QStringLiteral("unknown type 0x%1").arg(h.type, 0, 16));
    }
    received << rec;
    // Sent after the append, so a slot already finds the packet in packets().
    emit packetReceived(h.type);
}

// Parameter sets start a new stream: a fresh decoder, as a receiver would make.
void VideoSink::resetDecoder(const QByteArray& parameterSets)
{
    avcodec_free_context(&decoder);
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    decoder = avcodec_alloc_context3(codec);
    // One thread and low delay keep the decoder from holding pictures back, as decode() expects a
    // frame's picture right after sending it.
    decoder->thread_count = 1;
    decoder->flags |= AV_CODEC_FLAG_LOW_DELAY;
    // Makes damaged data fail with an error instead of being quietly concealed.
    decoder->err_recognition = AV_EF_EXPLODE | AV_EF_BITSTREAM | AV_EF_BUFFER;
    // libavcodec may read past the end, hence the zeroed padding. The context owns this memory and
    // frees it, so it has to come from av_malloc's family.
    decoder->extradata = static_cast<uint8_t*>(av_mallocz(parameterSets.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    memcpy(decoder->extradata, parameterSets.constData(), parameterSets.size());
    decoder->extradata_size = parameterSets.size();
    if (avcodec_open2(decoder, codec, nullptr) < 0) {
        problem(QStringLiteral("parameter sets rejected by the decoder"));
        avcodec_free_context(&decoder);
    }
}

QSize VideoSink::decode(const QByteArray& frame)
{
    if (av_new_packet(packet, frame.size()) < 0)
        return QSize();
    memcpy(packet->data, frame.constData(), frame.size());
    const int sent = avcodec_send_packet(decoder, packet);
    av_packet_unref(packet);
    if (sent < 0)
        return QSize();
    QSize size;
    while (avcodec_receive_frame(decoder, picture) == 0) {
        // A picture decoded with errors is dropped, leaving the size empty, which handlePacket
        // reports as a frame that did not decode.
        if (picture->decode_error_flags == 0) {
            size = QSize(picture->width, picture->height);
            // The move overwrites its target without releasing it, so the old picture has to be
            // let go first.
            av_frame_unref(lastPicture);
            av_frame_move_ref(lastPicture, picture);
            ++decoded;
        }
        av_frame_unref(picture);
    }
    return size;
}

QImage VideoSink::lastFrame() const
{
    if (!lastPicture->data[0])
        return QImage();
    const int w = lastPicture->width, h = lastPicture->height;
    QImage image(w, h, QImage::Format_RGB32);
    // BGRA byte order is how RGB32 pixels lie in memory on a little-endian machine.
    SwsContext* sws = sws_getContext(w, h, static_cast<AVPixelFormat>(lastPicture->format), w, h, AV_PIX_FMT_BGRA,
                                     SWS_BILINEAR, nullptr, nullptr, nullptr);
    uint8_t* dst[1] = {image.bits()};
    const int stride[1] = {static_cast<int>(image.bytesPerLine())};
    sws_scale(sws, lastPicture->data, lastPicture->linesize, 0, h, dst, stride);
    sws_freeContext(sws);
    return image;
}

double VideoSink::psnr(const QImage& actual, const QImage& expected, const QRect& area)
{
    // Pictures of different size or null ones score 0, so they fail any minimum a test sets.
    if (actual.size() != expected.size() || actual.isNull())
        return 0;
    const QImage a = actual.convertToFormat(QImage::Format_RGB32);
    const QImage e = expected.convertToFormat(QImage::Format_RGB32);
    const QRect r = (area.isEmpty() ? a.rect() : area).intersected(a.rect());
    double sum = 0;
    long long n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        const QRgb* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const QRgb* pe = reinterpret_cast<const QRgb*>(e.constScanLine(y));
        for (int x = r.left(); x <= r.right(); ++x) {
            const int dr = qRed(pa[x]) - qRed(pe[x]);
            const int dg = qGreen(pa[x]) - qGreen(pe[x]);
            const int db = qBlue(pa[x]) - qBlue(pe[x]);
            sum += dr * dr + dg * dg + db * db;
            n += 3;
        }
    }
    if (n == 0)
        return 0;
    const double mse = sum / n;
    // Identical pictures would divide by zero, hence the fixed 100. If every channel is off by 5,
    // mse is 25 and the result about 34.15 dB.
    return mse == 0 ? 100.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}
