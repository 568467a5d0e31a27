// A lock for short critical sections (free lists, handle tables), over std::mutex.
#include "platform/KCriticalSection.h"

namespace platform {

void KCriticalSection::Enter() { m_mutex.lock(); }

bool KCriticalSection::TryEnter() { return m_mutex.try_lock(); }

void KCriticalSection::Leave() { m_mutex.unlock(); }

}  // namespace platform
