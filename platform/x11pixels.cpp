/*
 * Finds out how the server lays out the pixels of a visual and rewrites such pixels as blue,
 * green, red, unused bytes. pixelFormatOf() fills a PixelFormat from the connection's setup data;
 * convertToBgrx() turns its masks into shifts and widths with channelOf() and brings each channel
 * to 8 bits with to8(). valid() has to be checked between the two, as the conversion loops rely on
 * non-empty masks and 2 or 4 bytes per pixel.
 */
#include "platform/x11pixels.h"

#include <xcb/xcb.h>

#include <cstring>

namespace platform {

PixelFormat pixelFormatOf(xcb_connection_t* conn, uint32_t visual, int depth)
{
    PixelFormat f;
    f.depth = depth;
    const xcb_setup_t* setup = xcb_get_setup(conn);
    f.lsbFirst = setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
    // The pixel size goes by depth, not by visual. A depth that is not listed leaves bitsPerPixel
    // at 0, which valid() rejects.
    for (xcb_format_iterator_t it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it))
        if (it.data->depth == depth) {
            f.bitsPerPixel = it.data->bits_per_pixel;
            f.scanlinePad = it.data->scanline_pad;
        }
    for (xcb_screen_iterator_t s = xcb_setup_roots_iterator(setup); s.rem; xcb_screen_next(&s)) {
        for (xcb_depth_iterator_t d = xcb_screen_allowed_depths_iterator(s.data); d.rem; xcb_depth_next(&d)) {
            for (xcb_visualtype_iterator_t v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
                if (v.data->visual_id != visual)
                    continue;
                // Other classes look colours up in a colormap; their masks stay 0, so the format
                // is invalid.
                if (v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR || v.data->_class == XCB_VISUAL_CLASS_DIRECT_COLOR) {
                    f.redMask = v.data->red_mask;
                    f.greenMask = v.data->green_mask;
                    f.blueMask = v.data->blue_mask;
                }
                return f;
            }
        }
    }
    return f;
}

namespace {

struct Channel {
    int shift = 0;
    int bits = 0;
};

// 0xf800 gives shift 11 and bits 5. An empty mask returns early because the first loop would never
// end on it.
Channel channelOf(uint32_t mask)
{
    Channel c;
    if (!mask)
        return c;
    while (!(mask & 1)) {
        mask >>= 1;
        ++c.shift;
    }
    while (mask & 1) {
        mask >>= 1;
        ++c.bits;
    }
    return c;
}

// Scales a channel of `bits` bits to 8 bits, replicating the high bits so
// that full scale stays full scale.
inline unsigned to8(uint32_t v, int bits)
{
    if (bits >= 8)
        return v >> (bits - 8);
    // Five bits, 22: shifted to 176, then 176 >> 5 adds 5, giving 181; 31 becomes 255. bits must
    // be above 0 or the loop does not end.
    unsigned out = v << (8 - bits);
    for (int filled = bits; filled < 8; filled += bits)
        out |= out >> bits;
    return out & 0xff;
}

} // namespace

void convertToBgrx(const unsigned char* src, int srcStride, const PixelFormat& f, unsigned char* dst, int w, int h)
{
    if (f.isBgrx()) {
        // Copied row by row since srcStride may be wider than the unpadded rows of dst.
        for (int y = 0; y < h; ++y)
            memcpy(dst + static_cast<size_t>(y) * w * 4, src + static_cast<size_t>(y) * srcStride,
                   static_cast<size_t>(w) * 4);
        return;
    }
    const Channel r = channelOf(f.redMask), g = channelOf(f.greenMask), b = channelOf(f.blueMask);
    const int bpp = f.bytesPerPixel();
    for (int y = 0; y < h; ++y) {
        const unsigned char* s = src + static_cast<size_t>(y) * srcStride;
        unsigned char* d = dst + static_cast<size_t>(y) * w * 4;
        for (int x = 0; x < w; ++x, s += bpp, d += 4) {
            uint32_t p;
            // Built from single bytes in the server's order, so the host's own byte order does not
            // matter.
            if (bpp == 2)
                p = f.lsbFirst ? uint32_t(s[0] | (s[1] << 8)) : uint32_t((s[0] << 8) | s[1]);
            else
                p = f.lsbFirst ? uint32_t(s[0] | (s[1] << 8) | (s[2] << 16) | (uint32_t(s[3]) << 24))
                               : uint32_t((uint32_t(s[0]) << 24) | (s[1] << 16) | (s[2] << 8) | s[3]);
            d[0] = static_cast<unsigned char>(to8((p & f.blueMask) >> b.shift, b.bits));
            d[1] = static_cast<unsigned char>(to8((p & f.greenMask) >> g.shift, g.bits));
            d[2] = static_cast<unsigned char>(to8((p & f.redMask) >> r.shift, r.bits));
            d[3] = 0xff;
        }
    }
}

} // namespace platform
