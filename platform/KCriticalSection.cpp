// A lock for short critical sections (free lists, handle tables): one atomic flag.
#include "platform/KCriticalSection.h"

#include <thread>

namespace platform {

void KCriticalSection::WaitWhileHeld() const {
    // Read-only while waiting, so the waiters do not fight over the flag's cache line.
    while (m_held.load(std::memory_order_relaxed)) {
        std::this_thread::yield();
    }
}

}  // namespace platform
