// A lock for short critical sections (free lists, handle tables): one atomic flag.
#pragma once

#include <atomic>
#if __has_include(<sys/single_threaded.h>)
#include <sys/single_threaded.h>
#define VELMORA_ONE_THREAD_KNOWN 1
#endif

namespace platform {

/// One thread at a time holds the section. Not re-entrant: a thread that already holds the
/// section must not enter it again. The section must be free when it is destroyed.
///
/// The sections it guards (a pool's free list, a handle table) are held for a few instructions
/// and, in this library, by one thread: entering is one atomic exchange on a flag of the
/// section's own, inline, instead of a system mutex's lock and unlock calls on every block a
/// pool hands out, and in a process of one thread a plain store. A thread that finds the section
/// held yields until it is free. Constant-initialised, so pools defined at namespace scope can use
/// it at any time.
class KCriticalSection {
public:
    constexpr KCriticalSection() noexcept = default;
    ~KCriticalSection() = default;

    KCriticalSection(const KCriticalSection&) = delete;
    KCriticalSection& operator=(const KCriticalSection&) = delete;

    /// Waits until no other thread holds the section, then holds it.
    void Enter() {
#ifdef VELMORA_ONE_THREAD_KNOWN
        // While the process has one thread there is no one to keep out, and the exchange's full
        // barrier costs more than the few instructions it guards. The C library clears the flag
        // for good before a second thread starts, which then finds the section as this one left it.
        if (__libc_single_threaded) {
            m_held.store(true, std::memory_order_relaxed);
            return;
        }
#endif
        while (m_held.exchange(true, std::memory_order_acquire)) {
            WaitWhileHeld();
        }
    }

    /// Holds the section and returns true when it is free; returns false, without waiting and
    /// without holding it, while another thread holds it.
    bool TryEnter() { return !m_held.exchange(true, std::memory_order_acquire); }

    /// Releases the section; only the thread that holds it calls this.
    void Leave() { m_held.store(false, std::memory_order_release); }

    /// Holds a section from construction to the end of the enclosing scope.
    class Scope {
    public:
        explicit Scope(KCriticalSection& section) : m_section(section) { m_section.Enter(); }
        ~Scope() { m_section.Leave(); }

        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        KCriticalSection& m_section;
    };

private:
    // Gives the processor away until the section looks free (out of line: the rare path).
    void WaitWhileHeld() const;

    std::atomic<bool> m_held{false};
};

}  // namespace platform
