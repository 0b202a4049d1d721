/*
 * Builds the EDID identity blocks of three fixed monitors and hands the chosen one to the virtual
 * display driver. edidBlock() packs timings, range limits and texts into 18-byte descriptors, and
 * build() places them and closes the block with a checksum. Plugging in sends the block, waits a
 * second and then has the driver extend the desktop; plugging out removes the monitor and then has
 * the stored settings applied. Two separate process-wide flags hold the log line and the user's
 * notice to one appearance each.
 */
#include "capture/virtualmonitor.h"

#include "app/QsLog.h"
#include "platform/virtualdisplay.h"

#include <QThread>
#include <array>
#include <atomic>

namespace {

struct DetailedTiming {
    int clock10kHz;
    int hActive, hBlank, hSyncOffset, hSyncWidth;
    int vActive, vBlank, vSyncOffset, vSyncWidth;
    int widthMm, heightMm;
    quint8 flags;
};

struct RangeLimits {
    int vMin, vMax, hMinKHz, hMaxKHz, maxClockMHz;
};

using Descriptor = std::array<quint8, 18>;

// Low bytes go first, and the upper bits of two values share a byte. Active and blank sizes must
// fit 12 bits and the clock, in units of 10 kHz, 16 bits; larger values lose bits or spill into a
// neighbour. With k1080, 1920 is 0x780 and 280 is 0x118, so d[2] = 0x80, d[3] = 0x18 and d[4] =
// 0x71.
Descriptor timingDescriptor(const DetailedTiming& t)
{
    Descriptor d{};
    d[0] = quint8(t.clock10kHz & 0xFF);
    d[1] = quint8(t.clock10kHz >> 8);
    d[2] = quint8(t.hActive & 0xFF);
    d[3] = quint8(t.hBlank & 0xFF);
    d[4] = quint8(((t.hActive >> 8) << 4) | (t.hBlank >> 8));
    d[5] = quint8(t.vActive & 0xFF);
    d[6] = quint8(t.vBlank & 0xFF);
    d[7] = quint8(((t.vActive >> 8) << 4) | (t.vBlank >> 8));
    d[8] = quint8(t.hSyncOffset & 0xFF);
    d[9] = quint8(t.hSyncWidth & 0xFF);
    d[10] = quint8(((t.vSyncOffset & 0x0F) << 4) | (t.vSyncWidth & 0x0F));
    // The top two bits of all four sync values meet here. k2160 has a vertical sync offset and
    // width of 16 each: their low nibbles leave d[10] at 0, and d[11] becomes 4 | 1 = 5.
    d[11] = quint8(((t.hSyncOffset >> 8) << 6) | ((t.hSyncWidth >> 8) << 4) |
                   ((t.vSyncOffset >> 4) << 2) | (t.vSyncWidth >> 4));
    d[12] = quint8(t.widthMm & 0xFF);
    d[13] = quint8(t.heightMm & 0xFF);
    d[14] = quint8(((t.widthMm >> 8) << 4) | (t.heightMm >> 8));
    d[17] = t.flags;
    return d;
}

Descriptor rangeDescriptor(const RangeLimits& r)
{
    // Bytes 0 to 2 stay zero: a zero where a timing has its pixel clock marks a descriptor of
    // another kind, named by the tag in byte 3.
    Descriptor d{};
    d[3] = 0xFD;
    d[5] = quint8(r.vMin);
    d[6] = quint8(r.vMax);
    d[7] = quint8(r.hMinKHz);
    d[8] = quint8(r.hMaxKHz);
    // Held in steps of 10 MHz, remainder dropped, so that it fits a byte: 1600 becomes 160.
    d[9] = quint8(r.maxClockMHz / 10);
    d[10] = 0x00;  // default timing formula
    d[11] = 0x0A;
    for (int i = 12; i < 18; ++i)
        d[i] = 0x20;
    return d;
}

// Monitor name (0xFC) or serial text (0xFF): up to 13 characters, a line
// feed after shorter ones, blanks after that.
Descriptor textDescriptor(quint8 tag, const char* text)
{
    Descriptor d{};
    d[3] = tag;
    int i = 5;
    for (const char* p = text; *p && i < 18; ++p)
        d[i++] = quint8(*p);
    // "IPS234" ends at byte 10, so the line feed lands at 11 and blanks fill 12 to 17.
    // "TrelvoMonitor" has exactly 13 characters and gets neither.
    if (i < 18)
        d[i++] = 0x0A;
    while (i < 18)
        d[i++] = 0x20;
    return d;
}

struct EdidFields {
    const char* manufacturer;
    quint16 product;
    quint32 serial;
    int week, year;
    quint8 videoInput;
    int widthCm, heightCm;
    quint8 feature;
    std::array<quint8, 10> chroma;
    std::array<quint8, 3> established;
    std::array<quint8, 16> standard;
    std::array<Descriptor, 4> descriptors;
    quint8 extensions;
};

QByteArray build(const EdidFields& f)
{
    QByteArray b(256, '\0');
    auto* p = reinterpret_cast<quint8*>(b.data());
    const quint8 header[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    std::copy(header, header + 8, p);
    // Three capital letters, five bits each with A as 1, stored high byte first, unlike the
    // product and serial numbers. "GSM" gives 7, 19 and 13, hence 0x1E6D. A lower-case letter
    // would overflow its five bits into the next field.
    const quint16 id = quint16(((f.manufacturer[0] - 'A' + 1) << 10) |
                               ((f.manufacturer[1] - 'A' + 1) << 5) | (f.manufacturer[2] - 'A' + 1));
    p[8] = quint8(id >> 8);
    p[9] = quint8(id & 0xFF);
    p[10] = quint8(f.product & 0xFF);
    p[11] = quint8(f.product >> 8);
    for (int i = 0; i < 4; ++i)
        p[12 + i] = quint8(f.serial >> (8 * i));
    p[16] = quint8(f.week);
    // One byte counted from 1990: 2013 is stored as 23.
    p[17] = quint8(f.year - 1990);
    p[18] = 1;
    p[19] = 3;
    p[20] = f.videoInput;
    p[21] = quint8(f.widthCm);
    p[22] = quint8(f.heightCm);
    p[23] = 120;  // gamma 2.2
    p[24] = f.feature;
    std::copy(f.chroma.begin(), f.chroma.end(), p + 25);
    std::copy(f.established.begin(), f.established.end(), p + 35);
    std::copy(f.standard.begin(), f.standard.end(), p + 38);
    for (int i = 0; i < 4; ++i)
        std::copy(f.descriptors[size_t(i)].begin(), f.descriptors[size_t(i)].end(), p + 54 + 18 * i);
    p[126] = f.extensions;
    // Makes the 128 bytes add up to a multiple of 256, so it must come after every other field is
    // written. The outer modulo covers a sum that is already a multiple, where 256 has to become
    // 0.
    int sum = 0;
    for (int i = 0; i < 127; ++i)
        sum += p[i];
    p[127] = quint8((256 - sum % 256) % 256);
    return b;
}

const DetailedTiming k1080{14850, 1920, 280, 88, 44, 1080, 45, 4, 5, 510, 290, 0x1E};
const DetailedTiming k1080Wide{14850, 1920, 280, 88, 44, 1080, 45, 4, 5, 798, 334, 0x1E};
const DetailedTiming k2160{54516, 3840, 240, 60, 60, 2160, 67, 16, 16, 510, 287, 0x1A};
const DetailedTiming k810{18558, 1920, 224, 64, 64, 810, 31, 3, 10, 798, 334, 0x18};

}  // namespace

QByteArray edidBlock(int index)
{
    switch (index) {
    case 0:
        return build({"GSM", 0x58D8, 599783, 10, 2013, 0xA0, 51, 29, 0xEA,
                      {0xC6, 0x65, 0xA0, 0x59, 0x58, 0x9D, 0x27, 0x0E, 0x50, 0x54},
                      {0xA7, 0x6B, 0x80},
                      {0xB3, 0x00, 0x81, 0x80, 0x81, 0x40, 0x71, 0x4F, 1, 1, 1, 1, 1, 1, 1, 1},
                      {timingDescriptor(k1080), rangeDescriptor({56, 75, 30, 83, 150}),
                       textDescriptor(0xFC, "IPS234"), textDescriptor(0xFF, "310NDRB4P893")},
                      0});
    case 1:
        return build({"ZQN", 0x2016, 1297691187u, 1, 2010, 0x80, 51, 29, 0x2A,
                      {0xEE, 0x91, 0xA3, 0x54, 0x4C, 0x99, 0x26, 0x0F, 0x50, 0x54},
                      {0x21, 0x08, 0x00},
                      {0x81, 0x40, 0x81, 0x80, 0x90, 0x40, 0x95, 0x00, 0xA9, 0xC0, 0xB3, 0x00, 0xD1,
                       0xC0, 0xD1, 0x00},
                      {timingDescriptor(k2160), rangeDescriptor({56, 60, 30, 81, 1600}),
                       textDescriptor(0xFC, "RAZUDUV"), textDescriptor(0xFF, "ZQN2019")},
                      1});
    case 2:
        // The first descriptor is the preferred timing, here 1920 x 810. The second timing takes
        // one of the four places, which leaves none for a serial text.
        return build({"TRV", 0x2109, 148120, 7, 2017, 0x80, 80, 34, 0xEA,
                      {0xCA, 0x95, 0xA6, 0x55, 0x4E, 0xA1, 0x26, 0x0F, 0x50, 0x54},
                      {0xA5, 0x4B, 0x80},
                      {0x71, 0x4F, 0x81, 0x80, 0x81, 0xC0, 0xA9, 0xC0, 0xB3, 0x00, 1, 1, 1, 1, 1, 1},
                      {timingDescriptor(k810), timingDescriptor(k1080Wide),
                       textDescriptor(0xFC, "TrelvoMonitor"), rangeDescriptor({56, 75, 30, 90, 240})},
                      1});
    default:
        return QByteArray();
    }
}

int sendPlugInIoctl(int edidIndex)
{
    platform::VirtualDisplayDriver& driver = platform::virtualDisplayDriver();
    if (!driver.open())
        return 0;
    // An index outside 0 to 2 keeps this 1 and sends nothing, yet the driver must still open for
    // the call to succeed.
    int ok = 1;
    if (edidIndex >= 0 && edidIndex <= 2)
        ok = driver.plugIn(edidBlock(edidIndex)) ? 1 : 0;
    driver.close();
    return ok;
}

int sendPlugOutIoctl()
{
    platform::VirtualDisplayDriver& driver = platform::virtualDisplayDriver();
    if (!driver.open())
        return 0;
    const int ok = driver.plugOut() ? 1 : 0;
    driver.close();
    return ok;
}

// Blocks the calling thread for at least a second once the plug-in went through. The result speaks
// for the plug-in alone: a failed configuration query skips the extending and still yields 1.
int virtualMonitorPlugIn(int edidIndex, int width, int height)
{
    if (!sendPlugInIoctl(edidIndex)) {
        QLOG_DEBUG() << "virtual monitor: plug-in failed";
        return 0;
    }
    QThread::msleep(1000);  // let the new monitor appear before configuring it
    platform::VirtualDisplayDriver& driver = platform::virtualDisplayDriver();
    if (driver.queryDisplayConfig())
        driver.extendTo(width, height);
    static std::atomic<bool> logged{false};
    // logicalOnly() is tested first, so a monitor that input can reach does not use up the single
    // log line.
    if (driver.logicalOnly() && !logged.exchange(true))
        QLOG_INFO() << kOutOfReachLogLine;
    return 1;
}

// A const at namespace scope is local to its source file by default; the extern declaration in the
// header is what makes this one visible elsewhere.
const char* const kOutOfReachLogLine =
    "virtual monitor: input from the receiver and the mouse cannot reach the extended screen on this display";

bool virtualMonitorOutOfReach()
{
    return platform::virtualDisplayDriver().logicalOnly();
}

// Asking is what spends the notice: the first call that finds the monitor out of reach gets true,
// later ones false. Calls made while it is reachable leave the flag alone.
bool takeOutOfReachNotice()
{
    static std::atomic<bool> taken{false};
    return virtualMonitorOutOfReach() && !taken.exchange(true);
}

int virtualMonitorPlugOut()
{
    if (!sendPlugOutIoctl()) {
        QLOG_DEBUG() << "virtual monitor: plug-out failed";
        return 0;
    }
    // Reached only after a successful removal; a failed one leaves the display settings as they
    // are.
    platform::virtualDisplayDriver().applyStoredSettings();
    return 1;
}
