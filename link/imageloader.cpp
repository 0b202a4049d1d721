/*
 * Fetches preview pictures over UDP and decodes them, in two halves that share no state.
 * ImageLoader::run() sends a request at a fixed interval, drains the socket into the reassembler
 * and emits each finished picture as undecoded bytes. PreviewDecoder takes such bytes through
 * submit(), decodes them on its own thread and holds the result until takePicture() collects it.
 * Both its input and its output are single slots guarded by one mutex, so a slow decoder or a slow
 * collector loses older pictures instead of building a queue.
 */
#include "link/imageloader.h"

#include "app/QsLog.h"
#include "link/desktop_device.h"
#include "platform/clock.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QThread>
#include <QHostAddress>
#include <QImage>
#include <QImageReader>
#include <QUdpSocket>
#include <QtEndian>
#include <memory>

namespace {
// Longest single wait for data, so that a stop request is seen soon.
constexpr int kWaitSliceMs = 50;
// Datagrams read per pass before the request clock is looked at again.
constexpr int kDrainBatch = 256;

// Reads four bytes without checking the size, so the caller must already know that the datagram
// holds a full header.
qint32 field(const QByteArray& d, int offset)
{
    return qFromBigEndian<qint32>(reinterpret_cast<const uchar*>(d.constData()) + offset);
}
}  // namespace

// With intact false, the next image to end is used only to find a clean starting point and is not
// handed out.
void PreviewReassembler::reset()
{
    imageBuffer = QByteArray();
    lastIndex = 0;
    intact = false;
    lastTotal = 0;
    lastTag = 0;
}

// A buffer that would outgrow the largest picture is dropped, and the image
// it belonged to with it.
void PreviewReassembler::append(const char* data, int size)
{
    // The sum is taken in 64 bits so that it cannot overflow before it is compared.
    if (qint64(imageBuffer.size()) + size > kMaxImageBytes) {
        imageBuffer = QByteArray();
        intact = false;
        return;
    }
    imageBuffer.append(data, size);
}

// Driven by the fragment's index against lastIndex. With count 3, fragments 0, 1 and 2 move
// lastIndex through 0, 1 and 2, and fragment 3 ends the image. Datagrams turned down by the first
// checks change no state, so they do not disturb an image in progress.
bool PreviewReassembler::take(const QByteArray& d, QByteArray* image)
{
    if (d.size() < kHeaderSize)
        return false;
    // A negative length would read before the payload; a long one past it.
    const qint32 payloadLength = field(d, 36);
    if (payloadLength < 0 || payloadLength > d.size() - kHeaderSize)
        return false;
    if (field(d, 0) != 1)
        return false;

    const qint32 totalSize = field(d, 16);
    // Held in 64 bits so that L + 1 below cannot overflow, whatever index the datagram carries.
    const qint64 I = field(d, 20);
    const qint64 C = field(d, 24);
    const qint64 L = lastIndex;
    const char* payload = d.constData() + kHeaderSize;
    bool ready = false;

    if (L > 0 && L < C && I == C) {
        // The last fragment of an image taken in order so far.
        lastIndex = 0;
        append(payload, payloadLength);
        // The size test also catches gaps just before the end: with count 3, fragment 3 may
        // directly follow fragment 1, but the buffer is then short of totalSize. The append comes
        // first so that an overflow in this last fragment clears intact in time.
        if (intact && totalSize == imageBuffer.size() && !imageBuffer.isEmpty()) {
            *image = imageBuffer;
            ready = true;
        }
        // Whatever became of this image, the next one starts with a clean record.
        intact = true;
        imageBuffer = QByteArray();
    } else if (I == 0) {
        if (L == 0) {
            // lastIndex stays 0 here, so a repeated fragment 0 is appended again; the size test at
            // the end then rejects the image.
            append(payload, payloadLength);
        } else if (L > 0) {
            // A new image starts while one was in progress.
            lastIndex = 0;
            if (intact && qint64(imageBuffer.size()) - lastTotal > 2500) {
                *image = imageBuffer;
                ready = true;
                QLOG_DEBUG() << "Play imgage...";
            }
            intact = true;
            imageBuffer = QByteArray();
            append(payload, payloadLength);
        } else {
            // lastIndex is negative only after a fragment with a negative index. This fragment 0
            // is not kept, and the image stays unfit to show.
            lastIndex = 0;
            intact = false;
        }
    } else if (I > 0 && I == L + 1) {
        lastIndex = int(I);
        append(payload, payloadLength);
    } else {
        // Out of order: the image in progress is spoilt.
        lastIndex = int(I);
        // The position still follows the stream, so that the end of this image is recognised. If
        // fragment 3 follows 1, fragments 4 and up are appended, but nothing is shown until the
        // last one has set intact again.
        intact = false;
    }
    lastTotal = totalSize;
    lastTag = field(d, 40);
    return ready;
}

ImageLoader::ImageLoader(const QString& ip) : ip(ip) {}

ImageLoader::~ImageLoader() = default;

QByteArray ImageLoader::screenCapRequest()
{
    return DiscoveryProbe::build(26, QByteArrayLiteral("getScreenCap"));
}

// One datagram per call, with no check of the outcome: a lost request is made up for by the next
// one.
void ImageLoader::requestScreenCap(QUdpSocket* socket)
{
    static const QByteArray request = screenCapRequest();
    socket->write(request);
    socket->flush();
}

bool ImageLoader::processDatagram(const QByteArray& datagram, QByteArray* image)
{
    return reassembler.take(datagram, image);
}

void ImageLoader::run()
{
    // Every run starts clean: nothing of an earlier preview is finished or
    // shown by this one.
    reassembler.reset();
    // Read once per run, so a version code set later takes effect with the next run. Code 0 gives
    // port 48689, code 1 gives 48695.
    const quint16 port = portFor(serverVersionCode.load());
    const QHostAddress address(ip);
    // Only a literal address passes; QHostAddress does not look up host names. The run ends with a
    // log line and no signal.
    if (address.protocol() != QAbstractSocket::IPv4Protocol) {
        QLOG_DEBUG() << "ImageLoader: not an IPv4 address:" << ip;
        return;
    }

    // Created and destroyed inside run(), because a Qt socket has to be used on the thread that
    // made it.
    std::unique_ptr<QUdpSocket> socket;
    auto open = [&]() {
        socket.reset(new QUdpSocket);
        socket->connectToHost(address, port, QIODevice::ReadWrite);
        socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
        // Sized so that the fragments of a whole picture can queue up while this thread is busy.
        socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, PreviewReassembler::kMaxImageBytes);
        return socket->state() == QAbstractSocket::ConnectedState;
    };
    open();

    QByteArray datagram;
    quint32 lastRequest = 0;
    bool requested = false;
    bool woken = false;  // the last wait reported data
    while (isWorking()) {
        // A socket that an error took down is made again.
        if (socket->state() != QAbstractSocket::ConnectedState && !open()) {
            // Keeps a socket that cannot be opened from being retried in a tight loop.
            QThread::msleep(kRequestIntervalMs);
            continue;
        }

        int taken = 0;
        // The batch limit lets the stop flag and the request clock be looked at even when data
        // arrives without a pause.
        while (taken < kDrainBatch && socket->hasPendingDatagrams()) {
            const qint64 size = socket->pendingDatagramSize();
            if (size < 0)
                break;
            datagram.resize(int(size));
            const qint64 n = socket->readDatagram(datagram.data(), datagram.size());
            if (n < 0)
                break;
            datagram.resize(int(n));
            QByteArray image;
            // Asked again because a stop may have come during this batch; a picture finished after
            // it is dropped.
            if (processDatagram(datagram, &image) && isWorking())
                emit imageLoadSuccess(image);
            ++taken;
        }

        const quint32 now = platform::tickCount();
        // The flag is needed because lastRequest starts at 0, which is no real time. The unsigned
        // difference survives the counter's wrap: from 4294967290 to 194 is 200.
        if (!requested || quint32(now - lastRequest) >= quint32(kRequestIntervalMs)) {
            requestScreenCap(socket.get());
            lastRequest = now;
            requested = true;
        }
        // A full batch suggests that more is waiting, so the wait is skipped.
        if (taken == kDrainBatch)
            continue;

        // Wait for data, never longer than until the next request is due.
        const quint32 since = quint32(platform::tickCount() - lastRequest);
        // At 170 ms since the last request the wait is 30 ms; at 20 ms it would be 180 and is cut
        // to 50.
        int wait = since >= quint32(kRequestIntervalMs) ? 0 : int(kRequestIntervalMs - since);
        wait = qMin(wait, kWaitSliceMs);
        if (wait <= 0)
            continue;
        if (woken && taken == 0) {
            // Woken without a datagram (a socket error was pending): do not
            // let a repeating error turn the wait into a spin.
            QThread::msleep(5);
        }
        QElapsedTimer clock;
        clock.start();
        woken = socket->waitForReadyRead(wait);
        if (!woken && clock.elapsed() < wait)
            QThread::msleep(quint32(wait - clock.elapsed()));
    }
    socket.reset();
}

const char* previewRefusalText(PreviewRefusal why)
{
    switch (why) {
    case PreviewRefusal::None: return "none";
    case PreviewRefusal::Empty: return "empty or oversized";
    case PreviewRefusal::NotJpegOrPng: return "neither JPEG nor PNG";
    case PreviewRefusal::TooLarge: return "larger than the preview's limits";
    case PreviewRefusal::Unreadable: return "unreadable";
    }
    // Reached only by a value outside the enumeration.
    return "?";
}

// Compares leading bytes only, so a match says nothing about whether the rest decodes. Input
// shorter than a signature does not match it.
QByteArray previewFormatOf(const QByteArray& bytes)
{
    if (bytes.startsWith(QByteArrayLiteral("\xFF\xD8\xFF")))
        return QByteArrayLiteral("jpeg");
    if (bytes.startsWith(QByteArrayLiteral("\x89PNG\r\n\x1A\n")))
        return QByteArrayLiteral("png");
    return QByteArray();
}

// The checks run from cheap to costly, and *out is written only after the last has passed. The out
// pointer must not be null; why may be.
bool decodePreviewImage(const QByteArray& bytes, QImage* out, PreviewRefusal* why)
{
    PreviewRefusal dummy;
    PreviewRefusal& reason = why ? *why : dummy;
    reason = PreviewRefusal::None;
    if (bytes.isEmpty() || bytes.size() > PreviewReassembler::kMaxImageBytes) {
        reason = PreviewRefusal::Empty;
        return false;
    }
    const QByteArray format = previewFormatOf(bytes);
    if (format.isEmpty()) {
        reason = PreviewRefusal::NotJpegOrPng;
        return false;
    }
    QBuffer buffer;
    // The data must be set before open(), as QBuffer does not accept new data while it is open.
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly)) {
        reason = PreviewRefusal::Unreadable;
        return false;
    }
    QImageReader reader(&buffer, format);
    reader.setAutoDetectImageFormat(false);
    reader.setDecideFormatFromContent(false);
    if (!reader.canRead()) {
        reason = PreviewRefusal::Unreadable;
        return false;
    }
    // The header's size decides before any pixel memory is taken.
    const QSize size = reader.size();
    // Both limits are needed: 4096 by 4096 passes the side test but has 16777216 pixels, more than
    // the 9437184 allowed.
    if (!size.isValid() || size.width() > kPreviewMaxSide || size.height() > kPreviewMaxSide ||
        qint64(size.width()) * size.height() > kPreviewMaxPixels) {
        reason = size.isValid() ? PreviewRefusal::TooLarge : PreviewRefusal::Unreadable;
        return false;
    }
    QImage image;
    // The decoded size must match the header's, or the limits checked above would not hold for the
    // image handed out.
    if (!reader.read(&image) || image.isNull() || image.size() != size) {
        reason = PreviewRefusal::Unreadable;
        return false;
    }
    *out = image;
    return true;
}

// ---------------------------------------------------------------------------
// PreviewDecoder

PreviewDecoder::PreviewDecoder(QObject* parent) : QObject(parent)
{
    // Started in the constructor body, when the mutex, the condition and the flags that run() uses
    // already exist.
    worker = std::thread([this] { run(); });
}

PreviewDecoder::~PreviewDecoder()
{
    {
        std::lock_guard<std::mutex> l(lock);
        // Set under the lock so that the worker cannot miss it between testing its condition and
        // going to sleep.
        stopping = true;
    }
    wake.notify_all();
    // Waits for a decode in progress, since the worker still uses this object's members.
    worker.join();
}

void PreviewDecoder::submit(const QByteArray& bytes, quint64 tag)
{
    {
        std::lock_guard<std::mutex> l(lock);
        // Counts the picture about to be overwritten. One already being decoded has left this slot
        // and is not counted.
        if (pending)
            ++dropped;
        pending = Pending{bytes, tag};
    }
    wake.notify_one();
}

bool PreviewDecoder::takePicture(QImage* image, quint64* tag)
{
    std::lock_guard<std::mutex> l(lock);
    // Cleared even when no picture is there, for instance after clear(); otherwise the worker
    // would hold back its next announcement.
    announced = false;
    if (!ready)
        return false;
    *image = std::move(ready->image);
    if (tag)
        *tag = ready->tag;
    ready.reset();
    return true;
}

// A decode already under way is not stopped, and its picture still arrives afterwards; the tag
// lets the collector recognise it as old. The counters are kept.
void PreviewDecoder::clear()
{
    std::lock_guard<std::mutex> l(lock);
    pending.reset();
    ready.reset();
    loggedKinds = 0;
}

int PreviewDecoder::droppedCount() const
{
    std::lock_guard<std::mutex> l(lock);
    return dropped;
}

int PreviewDecoder::decodedCount() const
{
    std::lock_guard<std::mutex> l(lock);
    return decoded;
}

int PreviewDecoder::refusedCount() const
{
    std::lock_guard<std::mutex> l(lock);
    return refused;
}

// Holds the lock except while decoding and while emitting, so submit() and takePicture() are not
// held up by a long decode.
void PreviewDecoder::run()
{
    // The top bit lies clear of the refusal bits, which start from the bottom.
    constexpr unsigned kSlowBit = 1u << 31;
    std::unique_lock<std::mutex> l(lock);
    for (;;) {
        // The condition is tested before sleeping, so a picture submitted before the thread got
        // here is not missed.
        wake.wait(l, [this] { return stopping || pending.has_value(); });
        // Stopping comes first: a picture still waiting is given up.
        if (stopping)
            return;
        const QByteArray bytes = std::move(pending->bytes);
        const quint64 tag = pending->tag;
        // Emptied before the lock is released, so a picture submitted during the decode finds a
        // free slot.
        pending.reset();
        l.unlock();

        QElapsedTimer clock;
        clock.start();
        if (const int extra = extraDecodeMs.load())
            QThread::msleep(quint32(extra));
        QImage image;
        PreviewRefusal why = PreviewRefusal::None;
        const bool ok = decodePreviewImage(bytes, &image, &why);
        const qint64 took = clock.elapsed();

        l.lock();
        if (took > kDecodeBudgetMs && !(loggedKinds & kSlowBit)) {
            loggedKinds |= kSlowBit;
            QLOG_WARN() << "preview: a picture took" << took << "ms to decode; older pictures are dropped meanwhile";
        }
        if (!ok) {
            ++refused;
            // One bit per reason: TooLarge has the value 3 and uses bit 8.
            const unsigned bit = 1u << unsigned(why);
            if (!(loggedKinds & bit)) {
                loggedKinds |= bit;
                QLOG_WARN() << "preview: a picture was not shown:" << previewRefusalText(why) << "(" << bytes.size()
                            << "bytes); further ones of this kind are not logged";
            }
            continue;
        }
        ++decoded;
        // A stale tag is the window's to judge; only the newest is kept.
        ready = Ready{image, tag};
        // While an earlier announcement has not been answered by takePicture(), the new picture
        // just replaces the old one and is found by that call.
        if (!announced) {
            announced = true;
            // Emitted without the lock, because a directly connected slot that calls takePicture()
            // would otherwise block on a mutex its own thread holds.
            l.unlock();
            emit pictureReady();
            l.lock();
        }
    }
}
