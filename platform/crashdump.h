#pragma once
// The crash dump file: our own format, written from inside a signal handler
// with nothing but open/write/read/close, so it must stay simple.
//
// Layout:
//   A text header of "Key: value" lines ended by "\n", the first line being
//   "LUMIVEX CRASH DUMP 1", the header ended by an empty line:
//     Signal        signal number (0: uncaught C++ exception)
//     SignalCode    si_code of the signal
//     ErrorCode     the crash code as eight or more upper-case hex digits
//     Address       instruction address (hex, 16 digits)
//     FaultAddress  address that faulted, for memory faults (hex, 16 digits)
//     Flags         00000000 for a fault, 00000001 when the program raised it
//     Pid, Tid      process and thread ids (decimal)
//     Time          seconds since 1970-01-01 UTC (decimal)
//     Frames        number of return addresses in the FRMS section
//     Arch          "x86_64"
//   Then binary sections, each a 4-byte tag, a 32-bit little-endian length
//   and that many bytes:
//     "REGS"  the general registers (gregset_t of ucontext, 23 x 64 bit)
//     "FRMS"  the call stack: 64-bit little-endian addresses, innermost first
//     "STAK"  a 64-bit little-endian start address, then up to 32 KiB of the
//             crashed thread's stack from its stack pointer upwards (from
//             the first readable page above it after a stack overflow)
//     "MAPS"  the text of /proc/self/maps
//     "END "  length 0
// The file is created with mode 0600: stack bytes may hold private data.
#include <QByteArray>
#include <QMap>
#include <QString>
#include <cstddef>
#include <cstdint>

namespace platform {

struct CrashDumpInfo {
    int signal = 0;
    int signalCode = 0;
    int pid = 0;
    int tid = 0;
    std::uint32_t errorCode = 0;
    std::uint32_t flags = 0;
    std::uint64_t address = 0;
    std::uint64_t faultAddress = 0;
    std::int64_t time = 0;
    void* const* frames = nullptr;
    int frameCount = 0;
    const void* context = nullptr;  // ucontext_t*, may be null
};

// Async-signal-safe. False when the file cannot be created.
bool writeCrashDump(const char* path, const CrashDumpInfo& info);

struct CrashDump {
    QMap<QString, QString> header;
    QString firstLine;
    QByteArray registers;
    QList<quint64> frames;
    quint64 stackStart = 0;
    QByteArray stack;
    QByteArray maps;
};
bool readCrashDump(const QString& path, CrashDump* out);

// Small async-signal-safe text helpers. Each writes into out (at most cap
// bytes, always zero-terminated) and returns the length written.
std::size_t appendText(char* out, std::size_t cap, const char* text);
std::size_t appendHex(char* out, std::size_t cap, std::uint64_t value, int minDigits);
std::size_t appendDecimal(char* out, std::size_t cap, std::int64_t value);
// "yyyy-MM-dd hh-mm-ss" of a local time given as seconds since 1970 plus
// the zone's offset in seconds.
std::size_t appendLocalTime(char* out, std::size_t cap, std::int64_t utcSeconds, long offsetSeconds);

}  // namespace platform
