#pragma once
// Framing of the video connection to the receiver (TCP port 51030).
//
// Every packet is a 128-byte header followed by the payload:
//
//   0      4      6      8           12          16                 128
//   +------+------+------+-----------+-----------+------ ... ------+
//   |length| type | 0  0 | fraction  |  seconds  |    all zero     |
//   +------+------+------+-----------+-----------+------ ... ------+
//   length:  payload bytes, u32 little-endian
//   type:    0x100 parameter sets / 0x101 one access unit, u16 LE
//   8..15:   u64 LE 32.32 fixed-point seconds of the 32-bit tick clock
//
// The payload of either type is an Annex-B byte stream.
#include <cstdint>
#include <cstring>

constexpr uint16_t PORT_VIDEO = 51030;
constexpr int kVideoPacketHeaderSize = 128;

enum VideoPacketType : uint16_t {
    VIDEO_PACKET_CONFIG = 0x100,
    VIDEO_PACKET_FRAME = 0x101,
};

// Milliseconds of the tick clock as 32.32 fixed-point seconds.
inline uint64_t tickTimestamp(uint32_t tickMs)
{
    const uint32_t seconds = tickMs / 1000;
    const uint32_t fraction = static_cast<uint32_t>((tickMs % 1000) * 1000 * 4294967296.0 * 0.000001);
    return (static_cast<uint64_t>(seconds) << 32) | fraction;
}

inline void putLe32(unsigned char* p, uint32_t v)
{
    p[0] = v & 0xff;
    p[1] = (v >> 8) & 0xff;
    p[2] = (v >> 16) & 0xff;
    p[3] = (v >> 24) & 0xff;
}

inline uint32_t getLe32(const unsigned char* p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

inline void writeVideoPacketHeader(unsigned char* header, uint32_t length, uint16_t type, uint32_t tickMs)
{
    memset(header, 0, kVideoPacketHeaderSize);
    putLe32(header, length);
    header[4] = type & 0xff;
    header[5] = type >> 8;
    const uint64_t ts = tickTimestamp(tickMs);
    putLe32(header + 8, static_cast<uint32_t>(ts));
    putLe32(header + 12, static_cast<uint32_t>(ts >> 32));
}

struct VideoPacketHeader {
    uint32_t length;
    uint16_t type;
    uint64_t timestamp;      // 32.32 seconds
    bool reservedZero;       // bytes 6-7 and 16-127 all zero
};

inline VideoPacketHeader readVideoPacketHeader(const unsigned char* header)
{
    VideoPacketHeader h;
    h.length = getLe32(header);
    h.type = static_cast<uint16_t>(header[4] | (header[5] << 8));
    h.timestamp = (static_cast<uint64_t>(getLe32(header + 12)) << 32) | getLe32(header + 8);
    h.reservedZero = header[6] == 0 && header[7] == 0;
    for (int i = 16; i < kVideoPacketHeaderSize; ++i)
        h.reservedZero = h.reservedZero && header[i] == 0;
    return h;
}

// Offset of the first 00 00 00 01 in data, searched at offsets 0 to
// length - 5; -1 when there is none.
inline int findStartCode(const unsigned char* data, int length)
{
    for (int i = 0; i + 4 < length; ++i)
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 0 && data[i + 3] == 1)
            return i;
    return -1;
}
