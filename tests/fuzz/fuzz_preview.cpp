// Datagrams from the receiver's preview port as the socket hands them over,
// into the loader's datagram handling, and the picture they make decoded
// within the preview's limits.
#include "fuzz_common.h"
#include "link/imageloader.h"

#include <QImage>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::ensureApplication();
    ImageLoader loader(QStringLiteral("198.18.0.1"));
    for (const QByteArray& datagram : fuzz::pieces(data, size)) {
        QByteArray image;
        if (loader.processDatagram(datagram, &image)) {
            QImage picture;
            (void)decodePreviewImage(image, &picture);
        }
    }
    // The decoder on its own, for pictures the fragments rarely make whole.
    if (size > 1 && (data[0] & 0x80)) {
        QImage picture;
        (void)decodePreviewImage(QByteArray(reinterpret_cast<const char*>(data + 1), int(size - 1)), &picture);
    }
    return 0;
}
