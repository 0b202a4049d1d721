/*
 * Turns raw code addresses into crash log text and stores it. walkStack makes one record per
 * address, formatExceptionSummary prepares the header values, crashText joins the two and
 * appendCrashLog writes the result to disk. The functions pass everything by argument and return
 * value, so a step that finds no data leaves "N/A" in the text instead of stopping the report.
 */
#include "app/crashreport.h"

// Must come before the include, since backward.hpp selects its libdw resolver by this macro.
#define BACKWARD_HAS_DW 1
#include <backward.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t kFieldMax = 1023;
constexpr int kMaxFrameLines = 100;

std::string field(const std::string& s)
{
    if (s.empty())
        return "N/A";
    return s.size() > kFieldMax ? s.substr(0, kFieldMax) : s;
}

std::string hex(std::uint64_t v, int minDigits)
{
    // Sixteen digits are the most a 64-bit value needs, so the buffer always suffices. minDigits
    // only pads: 0xB with 8 gives "0000000B".
    char buf[32];
    std::snprintf(buf, sizeof buf, "%0*llX", minDigits, static_cast<unsigned long long>(v));
    return buf;
}

bool makePath(const std::string& path)
{
    std::string at;
    std::size_t pos = 0;
    while (pos != std::string::npos) {
        // Searching from pos + 1 steps over a leading slash: "/a/b" creates "/a", then "/a/b" when
        // no further slash is found.
        pos = path.find('/', pos + 1);
        at = path.substr(0, pos);
        if (at.empty())
            continue;
        if (::mkdir(at.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
    }
    // mkdir also reports EEXIST for a plain file, so only this check proves that the path is a
    // folder.
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

ExceptionSummary formatExceptionSummary(std::uint32_t code, std::uint64_t address, std::uint32_t flags)
{
    ExceptionSummary s;
    s.code = hex(code, 8);
    s.address = hex(address, 8);
    s.flags = hex(flags, 8);
    return s;
}

std::string functionNameOnly(const std::string& demangled)
{
    std::string s = demangled;
    const std::size_t clone = s.find(" [clone");
    if (clone != std::string::npos)
        s.erase(clone);
    // Qualifiers are stripped until a full pass finds none, because they can be stacked: "f()
    // const &" loses " &" in the first pass and " const" in the second.
    static const char* const qualifiers[] = {" const", " volatile", " &&", " &", " noexcept"};
    for (bool again = true; again;) {
        again = false;
        for (const char* q : qualifiers) {
            const std::size_t n = std::strlen(q);
            if (s.size() > n && s.compare(s.size() - n, n, q) == 0) {
                s.erase(s.size() - n);
                again = true;
            }
        }
    }
    if (s.empty() || s.back() != ')')
        return s;
    // Matching brackets from the end finds the start of the parameter list even when parameters
    // contain brackets: "f(void (*)(int))" gives "f", and "operator()()" gives "operator()".
    int depth = 0;
    for (std::size_t i = s.size(); i-- > 0;) {
        if (s[i] == ')')
            ++depth;
        else if (s[i] == '(' && --depth == 0)
            return i > 0 ? s.substr(0, i) : s;
    }
    return s;
}

std::vector<StackFrameRecord> walkStack(void* const* frames, int count)
{
    std::vector<StackFrameRecord> out;
    backward::TraceResolver resolver;
    for (int i = 0; i < count; ++i) {
        auto addr = reinterpret_cast<std::uintptr_t>(frames[i]);
        // A call can be the last instruction of its function, and its return address would then
        // name the function behind it. Zero is left alone, as it would wrap round to the highest
        // address.
        if (i > 0 && addr > 0)
            --addr;
        backward::ResolvedTrace trace(backward::Trace(reinterpret_cast<void*>(addr), std::size_t(i)));
        trace = resolver.resolve(trace);
        StackFrameRecord r;
        const std::string& object = trace.object_filename;
        if (!object.empty())
            r.module = field(object.substr(object.find_last_of('/') + 1));
        std::string fn = trace.object_function.empty() ? trace.source.function : trace.object_function;
        if (!fn.empty())
            r.function = field(functionNameOnly(fn));
        if (!trace.source.filename.empty())
            r.file = field(trace.source.filename);
        if (trace.source.line > 0)
            r.line = std::to_string(trace.source.line);
        out.push_back(r);
    }
    return out;
}

std::string crashText(const ExceptionSummary& summary, const std::vector<StackFrameRecord>& frames)
{
    std::string t;
    t += "ErrorCode:" + summary.code + "\r\n";
    t += "Address:" + summary.address + "\r\n";
    t += "Flags:" + summary.flags + "\r\n";
    t += "Version:v3.0.04\r\n";
    t += "CallStack:\r\n";
    int lines = 0;
    for (const StackFrameRecord& f : frames) {
        if (lines++ >= kMaxFrameLines)
            break;
        t += f.function + "():[" + f.module + "](File:" + f.file + "@Line" + f.line + ")\r\n";
    }
    return t;
}

std::string appendCrashLog(const std::string& folder, const std::string& stamp, const std::string& text)
{
    if (!makePath(folder))
        return std::string();
    const std::string path = folder + "/crash-" + stamp + ".log";
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return std::string();
    // write may take only part of the text, so the loop goes on from done and retries after an
    // interrupting signal. If it ends early, the bytes already written stay in the file, but the
    // empty result reports failure.
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += std::size_t(n);
    }
    ::close(fd);
    return done == text.size() ? path : std::string();
}
