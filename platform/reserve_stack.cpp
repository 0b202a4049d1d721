/*
 * Gives a thread a separate stack for signal handlers and holds one cleanup function for a crash.
 * Handlers installed with SA_ONSTACK can then run even when the normal stack is used up. The
 * cleanup is shared by all threads through an atomic pointer; null means none.
 */
#include "platform/reserve_stack.h"

#include <atomic>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <sys/mman.h>

namespace platform {
namespace {

class ThreadReserveStack {
public:
    ThreadReserveStack()
    {
        m_area = mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
        if (m_area == MAP_FAILED) {
            m_area = nullptr;
            return;
        }
        stack_t ss;
        std::memset(&ss, 0, sizeof ss);
        ss.ss_sp = m_area;
        ss.ss_size = kSize;
        sigaltstack(&ss, nullptr);
    }
    ~ThreadReserveStack()
    {
        if (!m_area)
            return;
        stack_t ss;
        std::memset(&ss, 0, sizeof ss);
        // Switched off before the memory is unmapped, so no signal lands on a vanished stack.
        ss.ss_flags = SS_DISABLE;
        sigaltstack(&ss, nullptr);
        munmap(m_area, kSize);
    }

private:
    static constexpr std::size_t kSize = 128 * 1024;
    void* m_area = nullptr;
};

}  // namespace

namespace {
std::atomic<void (*)()> g_cleanup{nullptr};
}

void setCrashCleanup(void (*cleanup)())
{
    g_cleanup.store(cleanup);
}

void runCrashCleanup()
{
    if (void (*cleanup)() = g_cleanup.load())
        cleanup();
}

void installThreadReserveStack()
{
    // Built on a thread's first call, released when that thread ends.
    static thread_local ThreadReserveStack reserve;
    (void)reserve;
}

}  // namespace platform
