#pragma once
// The crash text: the summary lines and the call stack, resolved with
// backward-cpp over libdw. This runs in the crash reporter's copy of the
// crashed process (see crashhandler.cpp), never in the signal handler.
#include <cstdint>
#include <string>
#include <vector>

// One walked frame; a field the debugging information does not supply
// reads "N/A". Fields are cut to 1023 characters.
struct StackFrameRecord {
    std::string module = "N/A";
    std::string function = "N/A";
    std::string file = "N/A";
    std::string line = "N/A";
};

struct ExceptionSummary {
    std::string code = "N/A";
    std::string address = "N/A";
    std::string flags = "N/A";
};

// Upper-case hex, at least eight digits (addresses of a 64-bit process
// keep all their digits).
ExceptionSummary formatExceptionSummary(std::uint32_t code, std::uint64_t address, std::uint32_t flags);

// Innermost first. The first address is the exact instruction, the others
// are return addresses (looked up one byte back, inside the call).
std::vector<StackFrameRecord> walkStack(void* const* frames, int count);

// "ErrorCode:..", "Address:..", "Flags:..", "Version:v3.0.04", "CallStack:"
// and at most 100 frame lines, each ended by CR LF.
std::string crashText(const ExceptionSummary& summary, const std::vector<StackFrameRecord>& frames);

// A demangled name without its parameter list: "ns::f(int) const" -> "ns::f".
std::string functionNameOnly(const std::string& demangled);

// Appends text to <folder>/crash-<stamp>.log, creating missing folders.
// Returns the file path, or an empty string when nothing could be written.
std::string appendCrashLog(const std::string& folder, const std::string& stamp, const std::string& text);
