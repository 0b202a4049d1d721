/*
 * Checks pointer shapes, paints them into a 32-bit frame and makes scaled copies of frames.
 * drawPointerShape calls pointerShapeUsable first, so its loops index the shape's bytes without
 * further checks, and an unusable shape leaves the frame untouched. No state is kept between
 * calls.
 */
#include "capture/pointershape.h"

#include <algorithm>
#include <cstring>

bool pointerShapeUsable(const PointerShape& s)
{
    if (s.width <= 0 || s.height <= 0 || s.pitch <= 0)
        return false;
    // Multiplied in 64 bits, so a huge pitch or height cannot wrap round and pass the size test.
    const long long need = static_cast<long long>(s.pitch) * s.height;
    if (need > static_cast<long long>(s.data.size()))
        return false;
    switch (s.type) {
    case PointerShape::Monochrome:
        return s.width <= kMaxPointerSide && s.height / 2 <= kMaxPointerSide && s.height >= 2
               && static_cast<long long>(s.pitch) * 8 >= s.width;
    case PointerShape::Color:
    case PointerShape::MaskedColor:
        return s.width <= kMaxPointerSide && s.height <= kMaxPointerSide
               && static_cast<long long>(s.pitch) >= static_cast<long long>(s.width) * 4;
    default:
        return false;
    }
}

void drawPointerShape(uint32_t* frame, int fw, int fh, const PointerShape& s, int x, int y)
{
    if (!frame || fw <= 0 || fh <= 0 || !pointerShapeUsable(s))
        return;
    const int rows = s.type == PointerShape::Monochrome ? s.height / 2 : s.height;
    // A pointer partly off the left or top edge starts inside the shape: x = -5 gives x0 = 0 and a
    // first sx of 5.
    const int x0 = std::max(0, x), y0 = std::max(0, y);
    const int x1 = std::min(fw, x + s.width), y1 = std::min(fh, y + rows);
    for (int fy = y0; fy < y1; ++fy) {
        const int sy = fy - y;
        uint32_t* row = frame + static_cast<size_t>(fy) * fw;
        for (int fx = x0; fx < x1; ++fx) {
            const int sx = fx - x;
            uint32_t& px = row[fx];
            if (s.type == PointerShape::Monochrome) {
                // For sx = 10 this is mask 0x20 in byte 1 of the row.
                const uint8_t bit = static_cast<uint8_t>(0x80 >> (sx % 8));
                const bool a = s.data[static_cast<size_t>(sy) * s.pitch + sx / 8] & bit;
                const bool xr = s.data[static_cast<size_t>(sy + rows) * s.pitch + sx / 8] & bit;
                px = (a ? px : (px & 0xFF000000u)) ^ (xr ? 0x00FFFFFFu : 0u);
                continue;
            }
            uint32_t v;
            // The pitch need not be a multiple of 4, so the word may be unaligned; memcpy reads it
            // anyway.
            memcpy(&v, s.data.data() + static_cast<size_t>(sy) * s.pitch + static_cast<size_t>(sx) * 4, 4);
            if (s.type == PointerShape::MaskedColor) {
                px = (v >> 24) == 0 ? v : ((v ^ px) | 0xFF000000u);
            } else {
                const uint32_t alpha = v >> 24;
                if (alpha == 0)
                    continue;
                uint32_t out = 0xFF000000u;
                for (int shift = 0; shift < 24; shift += 8) {
                    const uint32_t sc = (v >> shift) & 0xff, dc = (px >> shift) & 0xff;
                    // The 127 rounds to nearest: 255 at alpha 128 over 0 gives (32640 + 127) / 255
                    // = 128.
                    out |= ((sc * alpha + dc * (255 - alpha) + 127) / 255) << shift;
                }
                px = out;
            }
        }
    }
}

void scaleNearestFit(const uint32_t* src, int sw, int sh, uint32_t* dst, int dw, int dh)
{
    if (!dst || dw <= 0 || dh <= 0)
        return;
    std::fill(dst, dst + static_cast<size_t>(dw) * dh, 0xFF000000u);
    if (!src || sw <= 0 || sh <= 0)
        return;
    // The scale that fits both sides.
    int w = dw, h = static_cast<int>(static_cast<long long>(dw) * sh / sw);
    // Full width was tried first; when that is too tall, the height decides. 1080x1920 into
    // 1920x1080 gives h = 3413, so h becomes 1080 and w 607.
    if (h > dh) {
        h = dh;
        w = static_cast<int>(static_cast<long long>(dh) * sw / sh);
    }
    // A very thin source can round a side to 0, as 4000x1 into 100x100 does; keeping one pixel
    // still draws it.
    w = std::max(1, std::min(w, dw));
    h = std::max(1, std::min(h, dh));
    for (int y = 0; y < h; ++y) {
        const uint32_t* srow = src + static_cast<size_t>(static_cast<long long>(y) * sh / h) * sw;
        uint32_t* drow = dst + static_cast<size_t>(y) * dw;
        for (int x = 0; x < w; ++x)
            drow[x] = srow[static_cast<long long>(x) * sw / w];
    }
}
