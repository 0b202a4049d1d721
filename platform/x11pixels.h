#pragma once
// Pixel formats of X drawables and their conversion to the 32-bit blue,
// green, red, unused bytes every grabber hands on. A 24-bit true-colour
// screen with 32-bit pixels needs no conversion; 16-bit (565) and 30-bit
// (10-10-10) screens are converted row by row.
#include <cstdint>

struct xcb_connection_t;

namespace platform {

struct PixelFormat {
    int depth = 0;
    int bitsPerPixel = 0;
    uint32_t redMask = 0, greenMask = 0, blueMask = 0;
    bool lsbFirst = true;
    int scanlinePad = 32;

    bool valid() const { return (bitsPerPixel == 16 || bitsPerPixel == 32) && redMask && greenMask && blueMask; }
    // The bytes are already blue, green, red, unused.
    bool isBgrx() const
    {
        return bitsPerPixel == 32 && lsbFirst && redMask == 0xff0000 && greenMask == 0xff00 && blueMask == 0xff;
    }
    int bytesPerPixel() const { return bitsPerPixel / 8; }
    // Bytes per row of a ZPixmap image w pixels wide.
    int stride(int w) const
    {
        const int bits = w * bitsPerPixel;
        const int pad = scanlinePad > 0 ? scanlinePad : 32;
        return (bits + pad - 1) / pad * pad / 8;
    }
};

// The format of a visual of the given depth on the connection's screens.
// Invalid when the visual is not true or direct colour.
PixelFormat pixelFormatOf(xcb_connection_t* conn, uint32_t visual, int depth);

// Converts w x h pixels of src (srcStride bytes per row) into dst (w * 4
// bytes per row). Only valid() formats.
void convertToBgrx(const unsigned char* src, int srcStride, const PixelFormat& format, unsigned char* dst, int w,
                   int h);

} // namespace platform
