#pragma once
// Pointer shapes as a desktop-duplication source describes them, drawn into
// a 32-bit frame, and the scaled copy of a frame that does not fit its
// destination. Pure functions: every read stays inside the shape's pitch
// and height, every write inside the frame.
#include <cstdint>
#include <vector>

struct PointerShape {
    enum Type { Monochrome = 1, Color = 2, MaskedColor = 4 };
    int type = 0;
    int width = 0;
    int height = 0;   // monochrome: both masks, so twice the pointer's height
    int pitch = 0;    // bytes per row
    std::vector<uint8_t> data;
};

// Largest pointer drawn; larger shapes are ignored.
constexpr int kMaxPointerSide = 128;

// Whether the shape can be drawn: a known type, at most 128 x 128, and rows
// of `pitch` bytes that hold `width` pixels and fit the data.
bool pointerShapeUsable(const PointerShape& shape);

// Draws the shape with its top-left corner at (x, y) of the frame
// (frameWidth x frameHeight pixels, 0xAARRGGBB words), clipped to it.
//  - monochrome: AND mask a, XOR mask x (1 bit per pixel, high bit first):
//    pixel = (a ? pixel : pixel & 0xFF000000) ^ (x ? 0x00FFFFFF : 0);
//  - masked colour: top byte 0 replaces the pixel, else (v ^ pixel) | 0xFF000000;
//  - colour: straight alpha blended.
void drawPointerShape(uint32_t* frame, int frameWidth, int frameHeight, const PointerShape& shape, int x, int y);

// Nearest-neighbour copy of src into dst that keeps the aspect ratio and
// fits both dimensions; the rest of dst is black.
void scaleNearestFit(const uint32_t* src, int srcWidth, int srcHeight, uint32_t* dst, int dstWidth, int dstHeight);
