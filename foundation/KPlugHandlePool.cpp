// The process-wide pool of handle entries through which plugs are referred to weakly.
#include "foundation/KPlugHandlePool.h"

#include <climits>
#include <cstdint>
#include <new>

#include "foundation/KPlug.h"

// A live entry holds its plug and the plug's serial. A free entry holds no plug and keeps the
// last serial it carried, so that a reuse can tell whether the serial counter has come round.
// The plug and the free-list link share one word (16 bytes an entry, four to a cache line, for
// entries are mostly reached by cache misses): a live entry's word is the plug's address,
// which is never odd; a free entry's is the next free entry's index shifted up, with bit 0 set.
static_assert(alignof(KPlug) >= 2, "a plug's address leaves bit 0 for the free mark");

KPlugHandlePool* KPlugHandlePool::s_pool = nullptr;
int KPlugHandlePool::s_livePlugCount = 0;
bool KPlugHandlePool::s_liveCountHoldsStart = false;
uint64_t KPlugHandlePool::s_lastSerial = 0;

namespace {

int s_startCount = 0;

using PoolLock = platform::KCriticalSection::Scope;

constexpr uint32_t kMaxBlocks = 0xFFFFFFFFu / KPlugHandlePool::kEntriesPerBlock;

}  // namespace

KPlugHandlePool::KPlugHandlePool()
    : m_blocks(16), m_freeHead(KPlugHandle::kNoEntry) {}

KPlugHandlePool::~KPlugHandlePool() {
    PoolLock lock(m_lock);
    for (int i = 0; i < m_blocks.GetCount(); ++i) {
        delete[] m_blocks[i];
    }
}

bool KPlugHandlePool::Start() {
    if (s_startCount == INT_MAX) {
        return false;
    }
    if (s_startCount == 0) {
        s_pool = new (std::nothrow) KPlugHandlePool;
        if (!s_pool) {
            return false;
        }
    }
    ++s_startCount;
    return true;
}

void KPlugHandlePool::Stop() {
    if (s_startCount == 0) {
        return;
    }
    if (--s_startCount == 0) {
        delete s_pool;
        s_pool = nullptr;
    }
}

bool KPlugHandlePool::IsStarted() { return s_pool != nullptr; }

bool KPlugHandlePool::AddBlock() {
    if (static_cast<uint32_t>(m_blocks.GetCount()) >= kMaxBlocks) {
        return false;
    }
    Entry* block = new (std::nothrow) Entry[kEntriesPerBlock];
    if (!block) {
        return false;
    }
    const uint32_t first = static_cast<uint32_t>(m_blocks.GetCount()) * kEntriesPerBlock;
    if (m_blocks.Add(block) < 0) {
        delete[] block;
        return false;
    }
    // Chained in block order, so entries are handed out from the block's start.
    for (uint32_t i = 0; i < kEntriesPerBlock; ++i) {
        block[i].serial = 0;
        block[i].SetNext(i + 1 < kEntriesPerBlock ? first + i + 1 : m_freeHead);
    }
    m_freeHead = first;
    return true;
}

bool KPlugHandlePool::Pop(uint64_t serial, KPlug* plug, uint32_t* index) {
    for (;;) {
        if (m_freeHead == KPlugHandle::kNoEntry && !AddBlock()) {
            return false;
        }
        const uint32_t head = m_freeHead;
        Entry* entry = GetEntry(head);
        m_freeHead = entry->GetNext();
        // An entry only ever takes serials above its last one, so no handle of an earlier
        // plug can match it again; an entry that would go back (the counter came round) is
        // retired for good instead.
        if (entry->serial != 0 && serial <= entry->serial) {
            continue;
        }
        entry->serial = serial;
        entry->SetPlug(plug);
        *index = head;
        return true;
    }
}

KPlugHandle KPlugHandlePool::Acquire(KPlug* plug) {
    if (!plug || (!s_liveCountHoldsStart && !(s_liveCountHoldsStart = Start()))) {
        return KPlugHandle();
    }
    // The next serial, skipping 0 (the empty handle's) and the reserved free-entry serial.
    do {
        ++s_lastSerial;
    } while (s_lastSerial == 0 || s_lastSerial == kFreeEntrySerial);
    const uint64_t serial = s_lastSerial;
    PoolLock lock(s_pool->m_lock);
    uint32_t index = KPlugHandle::kNoEntry;
    if (!s_pool->Pop(serial, plug, &index)) {
        return KPlugHandle();
    }
    return KPlugHandle(serial, index);
}

void KPlugHandlePool::Release(KPlug* plug, const KPlugHandle& handle) {
    FreeEntry(plug, handle);
    if (s_livePlugCount > 0 && --s_livePlugCount == 0 && s_liveCountHoldsStart) {
        s_liveCountHoldsStart = false;
        Stop();
    }
}

int KPlugHandlePool::GetBlockCount() { return s_pool ? s_pool->m_blocks.GetCount() : 0; }

int KPlugHandlePool::GetLivePlugCount() { return s_livePlugCount; }

uint64_t KPlugHandlePool::GetLastSerial() { return s_lastSerial; }

void KPlugHandlePool::SetLastSerial(uint64_t serial) { s_lastSerial = serial; }
