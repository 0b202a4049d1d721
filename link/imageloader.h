#pragma once
// Live picture of the receiver's screen: a worker asks for a capture about
// five times a second over UDP and puts the fragment datagrams of each answer
// back together. It never looks inside the picture; decodePreviewImage does
// that on the window's side.
#include "app/desktop_thread.h"

#include <QByteArray>
#include <QString>
#include <atomic>

class QImage;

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

signals:
    void imageLoadSuccess(QByteArray image);
    void imageLoadFailed();  // declared for the window; nothing raises it

protected:
    void run() override;

private:
    void requestScreenCap(class QUdpSocket* socket);
    void processDatagram(const QByteArray& datagram);

    QString ip;
    std::atomic<int> serverVersionCode{0};
    PreviewReassembler reassembler;
};

// Largest picture the preview decodes, per side and in pixels; the header is
// read first, so a picture that claims more is refused before any memory is
// set aside for it.
constexpr int kPreviewMaxSide = 4096;
constexpr qint64 kPreviewMaxPixels = qint64(4096) * 2304;

// Decodes a preview picture (format found from its content) within those
// limits. False, with *out untouched, for anything else.
bool decodePreviewImage(const QByteArray& bytes, QImage* out);
