#pragma once
// Live picture of the receiver's screen: a worker asks for a capture about
// five times a second over UDP and puts the fragment datagrams of each answer
// back together. It never looks inside the picture; decodePreviewImage does
// that on the window's side.
#include "app/desktop_thread.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

// Puts fragments back together. One per loader run, so a new preview never
// finishes (or shows) what an earlier one left half-done.
//
// Fragment datagram: a 44-byte header of big-endian signed 32-bit fields,
// then the payload.
//    0 type           1 = image fragment, anything else is ignored
//    4, 8, 12         not read
//   16 totalSize      bytes of the whole image
//   20 index          number of this fragment
//   24 count          number of the last fragment (index == count ends it)
//   28, 32            not read
//   36 payloadLength  payload bytes after the header
//   40 tag            kept, never used
class PreviewReassembler {
public:
    static constexpr int kHeaderSize = 44;
    // The socket's receive buffer; no picture the receiver sends is larger.
    static constexpr int kMaxImageBytes = 307200;

    // Takes one datagram. True when it completes an image worth showing,
    // which is then in *image.
    bool take(const QByteArray& datagram, QByteArray* image);
    void reset();
    int bufferedBytes() const { return imageBuffer.size(); }

private:
    void append(const char* data, int size);

    QByteArray imageBuffer;
    int lastIndex = 0;     // index of the last fragment taken in order; 0 = none in progress
    bool intact = false;   // false until one image has ended: the first is never shown
    int lastTotal = 0;     // totalSize of the previous fragment
    int lastTag = 0;
};

class ImageLoader : public desktop_thread {
    Q_OBJECT
public:
    static constexpr int kRequestIntervalMs = 200;
    static constexpr quint16 kPortOld = 48689;  // receivers without a version code
    static constexpr quint16 kPortNew = 48695;

    explicit ImageLoader(const QString& ip);
    ~ImageLoader() override;

    void setServerVersionCode(int code) { serverVersionCode.store(code); }

    // The 50-byte request: command 26, text "getScreenCap".
    static QByteArray screenCapRequest();
    static quint16 portFor(int versionCode) { return versionCode > 0 ? kPortNew : kPortOld; }

    // Where the receiver's bytes enter: one datagram as the socket gave it.
    // True when it completes a picture, which is then in *image.
    bool processDatagram(const QByteArray& datagram, QByteArray* image);

signals:
    void imageLoadSuccess(QByteArray image);
    void imageLoadFailed();  // declared for the window; nothing raises it

protected:
    void run() override;

private:
    void requestScreenCap(class QUdpSocket* socket);

    QString ip;
    std::atomic<int> serverVersionCode{0};
    PreviewReassembler reassembler;
};

// Largest picture the preview decodes, per side and in pixels; the header is
// read first, so a picture that claims more is refused before any memory is
// set aside for it.
constexpr int kPreviewMaxSide = 4096;
constexpr qint64 kPreviewMaxPixels = qint64(4096) * 2304;

// Why a picture is not shown.
enum class PreviewRefusal {
    None,
    Empty,          // no bytes, or more than a receiver sends
    NotJpegOrPng,   // receivers send JPEG or PNG; nothing else is ever decoded
    TooLarge,       // the header claims more than the limits
    Unreadable,     // a JPEG or PNG that does not decode
};
const char* previewRefusalText(PreviewRefusal why);

// The format named by the picture's first bytes: "jpeg", "png", or empty.
QByteArray previewFormatOf(const QByteArray& bytes);

// Decodes a JPEG or PNG preview picture, the format chosen by its first bytes
// and given to the reader, which is not allowed to guess another (other
// formats can read files or take unbounded time). Within the limits above.
// False, with *out untouched and *why set, for anything else.
bool decodePreviewImage(const QByteArray& bytes, QImage* out, PreviewRefusal* why = nullptr);

// Decodes preview pictures on a thread of its own, so that no picture can
// hold up the window. Only the newest undecoded picture waits: one that
// arrives while another waits replaces it. A decoded picture is announced by
// pictureReady (never more than one announcement outstanding) and collected
// with takePicture, so no queue builds up on either side. A picture that
// cannot be shown is logged, once per kind, and changes nothing.
class PreviewDecoder : public QObject {
    Q_OBJECT
public:
    // A decode that takes longer than this is reported (once): the pictures
    // that arrive meanwhile are dropped but the newest.
    static constexpr int kDecodeBudgetMs = 200;

    explicit PreviewDecoder(QObject* parent = nullptr);
    ~PreviewDecoder() override;

    // From any thread. The tag comes back with the decoded picture.
    void submit(const QByteArray& bytes, quint64 tag = 0);
    // The newest decoded picture, if one is waiting.
    bool takePicture(QImage* image, quint64* tag = nullptr);
    // Forgets what waits, decoded or not, and the kinds already logged.
    void clear();

    int droppedCount() const;   // replaced before they were decoded
    int decodedCount() const;
    int refusedCount() const;
    // Makes every decode take this much longer (tests of a slow machine).
    void setExtraDecodeMs(int ms) { extraDecodeMs.store(ms); }

signals:
    void pictureReady();

private:
    void run();

    mutable std::mutex lock;
    std::condition_variable wake;
    bool stopping = false;
    struct Pending {
        QByteArray bytes;
        quint64 tag;
    };
    std::optional<Pending> pending;
    struct Ready {
        QImage image;
        quint64 tag;
    };
    std::optional<Ready> ready;
    bool announced = false;
    int dropped = 0;
    int decoded = 0;
    int refused = 0;
    unsigned loggedKinds = 0;  // bit per PreviewRefusal, and one for a slow decode
    std::atomic<int> extraDecodeMs{0};
    std::thread worker;
};
