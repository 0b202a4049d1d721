/*
 * Writes a crash dump with plain system calls and static or stack buffers, and reads one back with
 * Qt. writeCrashDump builds the text header with the append helpers, then emits the sections in a
 * fixed order: registers, frames, stack, maps and the end mark. The stack pointer taken from the
 * registers decides where the stack copy starts. readCrashDump walks the same tag and length
 * layout and succeeds only on reaching the end mark. The static buffers are shared, so two dumps
 * must not be written at once.
 */
#include "platform/crashdump.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <ucontext.h>
#include <unistd.h>

namespace platform {

namespace {

std::size_t length(const char* s)
{
    std::size_t n = 0;
    while (s[n])
        ++n;
    return n;
}

// Loops because write may take only part of the data. An interrupted call is repeated; a result of
// 0 counts as failure, so the loop cannot spin without progress.
bool writeAll(int fd, const void* data, std::size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= std::size_t(n);
    }
    return true;
}

// Shifting fixes the byte order whatever the host's: 0x12345678 becomes 78 56 34 12.
void putLe32(unsigned char* out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<unsigned char>(v >> (8 * i));
}

void putLe64(unsigned char* out, std::uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        out[i] = static_cast<unsigned char>(v >> (8 * i));
}

// The tag must have at least four characters. With size 0, data is not touched and may be null.
bool section(int fd, const char* tag, const void* data, std::uint32_t size)
{
    unsigned char head[8];
    for (int i = 0; i < 4; ++i)
        head[i] = static_cast<unsigned char>(tag[i]);
    putLe32(head + 4, size);
    return writeAll(fd, head, sizeof head) && (size == 0 || writeAll(fd, data, size));
}

void headerLine(char* buf, std::size_t cap, const char* key, const char* value)
{
    appendText(buf, cap, key);
    appendText(buf, cap, ": ");
    appendText(buf, cap, value);
    appendText(buf, cap, "\n");
}

// Static so that the handler needs no stack room for it.
char g_stackCopy[32 * 1024];
// Room for 256 addresses of 8 bytes; writeCrashDump caps its frame loop to match.
unsigned char g_frameBytes[256 * 8];

}  // namespace

// Appends at the existing terminator, so out must hold a terminated string before the first call.
// Text that does not fit is cut, keeping one byte for the terminator.
std::size_t appendText(char* out, std::size_t cap, const char* text)
{
    std::size_t n = length(out);
    while (*text && n + 1 < cap)
        out[n++] = *text++;
    out[n] = '\0';
    return n;
}

// Collects digits from the lowest up, pads with zeros and then reverses them: 0x1F with minDigits
// 8 gives "0000001F". The do loop runs once even for 0, which gives "0".
std::size_t appendHex(char* out, std::size_t cap, std::uint64_t value, int minDigits)
{
    char digits[17];
    int n = 0;
    do {
        digits[n++] = "0123456789ABCDEF"[value & 0xf];
        value >>= 4;
    } while (value && n < 16);
    while (n < minDigits && n < 16)
        digits[n++] = '0';
    char text[17];
    for (int i = 0; i < n; ++i)
        text[i] = digits[n - 1 - i];
    text[n] = '\0';
    return appendText(out, cap, text);
}

std::size_t appendDecimal(char* out, std::size_t cap, std::int64_t value)
{
    char digits[24];
    int n = 0;
    const bool negative = value < 0;
    // Negating as unsigned also works for the smallest int64, whose positive value does not fit in
    // int64.
    std::uint64_t v = negative ? std::uint64_t(0) - std::uint64_t(value) : std::uint64_t(value);
    do {
        digits[n++] = char('0' + v % 10);
        v /= 10;
    } while (v);
    char text[24];
    int k = 0;
    if (negative)
        text[k++] = '-';
    while (n)
        text[k++] = digits[--n];
    text[k] = '\0';
    return appendText(out, cap, text);
}

std::size_t appendLocalTime(char* out, std::size_t cap, std::int64_t utcSeconds, long offsetSeconds)
{
    const std::int64_t t = utcSeconds + offsetSeconds;
    std::int64_t days = t / 86400;
    std::int64_t rem = t % 86400;
    // Division rounds towards zero, so times before 1970 need a step back: t = -1 gives day 0 and
    // rem -1, corrected to day -1 and 86399, that is 23-59-59.
    if (rem < 0) {
        rem += 86400;
        --days;
    }
    // Civil date from days since 1970-01-01 (proleptic Gregorian).
    const std::int64_t z = days + 719468;
    // Years here start on 1 March, which puts the leap day last, and an era is 400 years of 146097
    // days in all. Day 0 gives z = 719468, era 4, doe 135080, yoe 369, doy 306 and mp 10. That
    // yields d = 1 and m = 1, and as January belongs to the next calendar year, y = 369 + 1600 + 1
    // = 1970.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    const std::int64_t parts[6] = {y, m, d, rem / 3600, (rem / 60) % 60, rem % 60};
    const char* seps[6] = {"", "-", "-", " ", "-", "-"};
    for (int i = 0; i < 6; ++i) {
        appendText(out, cap, seps[i]);
        if (i > 0 && parts[i] < 10)
            appendText(out, cap, "0");
        appendDecimal(out, cap, parts[i]);
    }
    return length(out);
}

bool writeCrashDump(const char* path, const CrashDumpInfo& info)
{
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;

    char header[1024] = {};
    char v[64];
    appendText(header, sizeof header, "LUMIVEX CRASH DUMP 1\n");
    auto num = [&](const char* key, std::int64_t n) {
        // The helpers append, so v is emptied before each number.
        v[0] = '\0';
        appendDecimal(v, sizeof v, n);
        headerLine(header, sizeof header, key, v);
    };
    auto hex = [&](const char* key, std::uint64_t n, int digits) {
        v[0] = '\0';
        appendHex(v, sizeof v, n, digits);
        headerLine(header, sizeof header, key, v);
    };
    num("Signal", info.signal);
    num("SignalCode", info.signalCode);
    hex("ErrorCode", info.errorCode, 8);
    hex("Address", info.address, 16);
    hex("FaultAddress", info.faultAddress, 16);
    hex("Flags", info.flags, 8);
    num("Pid", info.pid);
    num("Tid", info.tid);
    num("Time", info.time);
    num("Frames", info.frameCount);
    headerLine(header, sizeof header, "Arch", "x86_64");
    appendText(header, sizeof header, "\n");
    // Once ok is false, the later section calls are skipped, but control still runs on to close
    // the file.
    bool ok = writeAll(fd, header, length(header));

    std::uint64_t sp = 0;
    if (info.context) {
        const auto* uc = static_cast<const ucontext_t*>(info.context);
        ok = ok && section(fd, "REGS", uc->uc_mcontext.gregs, sizeof uc->uc_mcontext.gregs);
        sp = std::uint64_t(uc->uc_mcontext.gregs[REG_RSP]);
    } else {
        ok = ok && section(fd, "REGS", nullptr, 0);
    }

    const int frames = info.frameCount < 256 ? info.frameCount : 256;
    for (int i = 0; i < frames; ++i)
        putLe64(g_frameBytes + 8 * i, std::uint64_t(reinterpret_cast<std::uintptr_t>(info.frames[i])));
    ok = ok && section(fd, "FRMS", g_frameBytes, std::uint32_t(frames * 8));

    // Copy the stack page by page; the copy stops at the first unreadable
    // page. After a stack overflow the stack pointer itself lies in the
    // guard area: start at the first readable page above it.
    std::size_t copied = 0;
    std::uint64_t start = sp;
    // The first try starts at sp itself, later ones at page starts above it: sp 0x1234 is followed
    // by 0x2000, 0x3000 and so on, up to 15 pages up. Without a context sp is 0 and nothing is
    // copied.
    for (int attempt = 0; sp && attempt < 16 && copied == 0; ++attempt) {
        start = attempt == 0 ? sp : ((sp & ~std::uint64_t(4095)) + 4096 * std::uint64_t(attempt));
        struct iovec local[9];
        struct iovec remote[9];
        int count = 0;
        std::uint64_t at = start;
        std::size_t room = sizeof g_stackCopy;
        // Each entry stays within one page, because a partial transfer ends between entries. An
        // unaligned start needs nine: with 16 bytes left in the first page, 32 KiB takes those 16,
        // seven full pages and 4080 bytes.
        while (room > 0 && count < 9) {
            const std::size_t toPage = std::size_t(4096 - (at & 4095));
            const std::size_t n = toPage < room ? toPage : room;
            local[count].iov_base = g_stackCopy + (sizeof g_stackCopy - room);
            local[count].iov_len = n;
            remote[count].iov_base = reinterpret_cast<void*>(at);
            remote[count].iov_len = n;
            ++count;
            at += n;
            room -= n;
        }
        // Reading through the kernel makes an unreadable page end the copy with a short count or
        // an error, where a direct read would fault again inside the handler.
        const ssize_t n = ::process_vm_readv(::getpid(), local, count, remote, count, 0);
        copied = n > 0 ? std::size_t(n) : 0;
    }
    {
        unsigned char head[8 + 8];
        head[0] = 'S', head[1] = 'T', head[2] = 'A', head[3] = 'K';
        putLe32(head + 4, std::uint32_t(8 + copied));
        // If no page could be read, the section still carries sp, so its length is 8 and never
        // less.
        putLe64(head + 8, copied ? start : sp);
        ok = ok && writeAll(fd, head, sizeof head) && (copied == 0 || writeAll(fd, g_stackCopy, copied));
    }

    // The maps text has no known size up front: write the length afterwards.
    const off_t mapsAt = ::lseek(fd, 0, SEEK_CUR);
    // Length 0 is a placeholder; mapsAt remembers where this section's tag begins.
    ok = ok && section(fd, "MAPS", nullptr, 0);
    std::uint32_t mapsSize = 0;
    const int maps = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (maps >= 0) {
        char buf[4096];
        for (;;) {
            const ssize_t n = ::read(maps, buf, sizeof buf);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0 || !writeAll(fd, buf, std::size_t(n)))
                break;
            mapsSize += std::uint32_t(n);
        }
        ::close(maps);
    }
    unsigned char len[4];
    putLe32(len, mapsSize);
    // The length follows the 4-byte tag. pwrite leaves the file offset alone, so the end mark
    // still lands after the maps text.
    if (mapsAt >= 0)
        ok = ok && ::pwrite(fd, len, 4, mapsAt + 4) == 4;
    ok = ok && section(fd, "END ", nullptr, 0);
    ::close(fd);
    return ok;
}

// Adds to out without clearing it, so pass a fresh CrashDump. On false, out may already hold the
// parts read before the failure.
bool readCrashDump(const QString& path, CrashDump* out)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray all = f.readAll();
    const int end = all.indexOf("\n\n");
    if (end < 0)
        return false;
    const QList<QByteArray> lines = all.left(end).split('\n');
    out->firstLine = QString::fromLatin1(lines.value(0));
    for (int i = 1; i < lines.size(); ++i) {
        const int colon = lines[i].indexOf(": ");
        if (colon > 0)
            out->header.insert(QString::fromLatin1(lines[i].left(colon)), QString::fromLatin1(lines[i].mid(colon + 2)));
    }
    // Takes the highest byte first: 08 01 00 00 gives 0x108, or 264.
    auto le = [&](int at, int bytes) {
        quint64 v = 0;
        for (int i = bytes - 1; i >= 0; --i)
            v = (v << 8) | quint8(all[at + i]);
        return v;
    };
    int at = end + 2;
    while (at + 8 <= all.size()) {
        const QByteArray tag = all.mid(at, 4);
        const int size = int(le(at + 4, 4));
        if (size < 0 || at + 8 + size > all.size())
            return false;
        const QByteArray data = all.mid(at + 8, size);
        if (tag == "REGS") {
            out->registers = data;
        } else if (tag == "FRMS") {
            for (int i = 0; i + 8 <= size; i += 8)
                out->frames.append(le(at + 8 + i, 8));
        } else if (tag == "STAK" && size >= 8) {
            out->stackStart = le(at + 8, 8);
            out->stack = data.mid(8);
        } else if (tag == "MAPS") {
            out->maps = data;
        } else if (tag == "END ") {
            return true;
        }
        // Sections with an unknown tag are stepped over by their length.
        at += 8 + size;
    }
    return false;
}

}  // namespace platform
