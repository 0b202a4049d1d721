#pragma once
// Screen copies that cost libxcb no reply, and so no heap block: CopyArea
// from the root into a pixmap over an MIT-SHM segment, then a marker pixel
// painted below it. The server handles requests in order, so once the
// marker shows in memory, so do the copies.
#include "platform/x11pixels.h"

#include <QRect>

#include <cstddef>
#include <cstdint>

struct xcb_connection_t;

namespace platform {

class SharedPixmapCopy {
public:
    SharedPixmapCopy() = default;
    ~SharedPixmapCopy();
    SharedPixmapCopy(const SharedPixmapCopy&) = delete;
    SharedPixmapCopy& operator=(const SharedPixmapCopy&) = delete;

    // False when the server offers no shared pixmaps (or ones we cannot
    // read the marker of); nothing is made then.
    bool init(xcb_connection_t* conn, uint32_t root, const PixelFormat& format);
    bool available() const { return conn != nullptr; }

    // The memory copies land in, rows of stride() bytes.
    unsigned char* data() const { return address; }
    int stride() const { return format.stride(width); }
    // A pixmap of exactly w x h, so that its memory can serve as a frame;
    // nullptr when it cannot be made.
    unsigned char* exactly(int w, int h);
    int pixmapWidth() const { return width; }
    int pixmapHeight() const { return height; }

    // Copies each area (root coordinates) to its place relative to
    // united's corner and waits until all are in memory (at most two
    // seconds). With several areas, the rest of united is black first.
    bool copy(const QRect* areas, int count, const QRect& united);

    // Frees pixmap and segment (before the connection goes); unavailable
    // from then on.
    void release();

private:
    bool ensure(int w, int h);
    void releasePixmap();

    xcb_connection_t* conn = nullptr;
    uint32_t root = 0;
    PixelFormat format;
    unsigned char* address = nullptr;
    size_t size = 0;
    uint32_t segment = 0;
    uint32_t pixmap = 0, gc = 0;
    int width = 0, height = 0; // the marker row lies below them
    uint32_t marker = 0;
};

} // namespace platform
