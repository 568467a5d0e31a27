// A lock for short critical sections (free lists, handle tables), over std::mutex.
#pragma once

#include <mutex>

namespace platform {

/// One thread at a time holds the section. Not re-entrant: a thread that already holds the
/// section must not enter it again. The section must be free when it is destroyed.
class KCriticalSection {
public:
    KCriticalSection() = default;
    ~KCriticalSection() = default;

    KCriticalSection(const KCriticalSection&) = delete;
    KCriticalSection& operator=(const KCriticalSection&) = delete;

    /// Waits until no other thread holds the section, then holds it.
    void Enter();

    /// Holds the section and returns true when it is free; returns false, without waiting and
    /// without holding it, while another thread holds it.
    bool TryEnter();

    /// Releases the section; only the thread that holds it calls this.
    void Leave();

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
    std::mutex m_mutex;
};

}  // namespace platform
