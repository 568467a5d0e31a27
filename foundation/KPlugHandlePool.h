// The process-wide pool of handle entries through which plugs are referred to weakly.
#pragma once

#include <climits>
#include <cstdint>

#include "foundation/KArray.h"
#include "foundation/KPlugHandle.h"
#include "platform/KCriticalSection.h"

/// Entries come from blocks of 1024, are recycled through a free list and carry the serial of
/// the plug that holds them. A plug takes its entry when its handle is first needed, and the
/// serial with it. Blocks stay allocated until the pool stops, and the pool runs while a start
/// is outstanding (the class-id registry holds one while the library runs) or a plug lives
/// that has taken an entry since the live plugs last numbered none.
///
/// The pool is for one thread, like the plugs that use it: nothing here may be called from
/// two threads at once. Its critical section guards the free list and the blocks while a plug
/// takes or returns its entry, and nothing more; the counts, the serial counter, the start and
/// stop, and Resolve run outside it.
class KPlugHandlePool {
public:
    static constexpr int kEntriesPerBlock = 1024;
    /// Reserved serial, never handed to a plug (nor is 0).
    static constexpr uint64_t kFreeEntrySerial = 0x5A5A5A5A;

    /// Counted start; the first one creates the pool with its lock. Returns true; false,
    /// nothing counted, when the pool cannot be created or the count is at its maximum.
    static bool Start();
    /// Counts one start off; the last one frees every block and the pool. A stop without a
    /// start outstanding is ignored.
    static void Stop();
    /// Whether the pool exists.
    static bool IsStarted();

    /// Called by a plug's construction: counts the plug, and nothing more.
    static void Join() { s_livePlugCount += s_livePlugCount < INT_MAX ? 1 : 0; }
    /// Called when a plug's handle is first needed: takes the next serial and an entry (the
    /// first of the live plugs to take one starts the pool for them). Returns the plug's
    /// handle; the empty handle when no entry can be had (null plug, out of memory).
    static KPlugHandle Acquire(KPlug* plug);
    /// Called by a plug's destruction: frees its entry when it still holds the plug, and
    /// counts the plug off (the last live plug stops the pool again unless a start is held).
    static void Leave(KPlug* plug, const KPlugHandle& handle) {
        // Inline for the plugs that are not the last: the entry goes back, the count down.
        if (s_livePlugCount > 1) {
            FreeEntry(plug, handle);
            --s_livePlugCount;
        } else {
            Release(plug, handle);
        }
    }
    /// The live plug of a handle, or null. Inline: property lists ask it of every slot they
    /// pass, and the call cost as much as the look-up.
    static KPlug* Resolve(const KPlugHandle& handle);

    /// Blocks of entries held (0 while stopped).
    static int GetBlockCount();
    /// Plugs constructed and not yet destroyed, with or without an entry.
    static int GetLivePlugCount();
    /// The serial the last plug received (0 before the first).
    static uint64_t GetLastSerial();
    /// Test hook: the next plug receives the first allowed serial after `serial`.
    static void SetLastSerial(uint64_t serial);

    KPlugHandlePool(const KPlugHandlePool&) = delete;
    KPlugHandlePool& operator=(const KPlugHandlePool&) = delete;

private:
    // An entry: the serial of the plug holding it (0: never used) and either that plug or,
    // for a free entry, the next free entry's index (bit 0 set marks this form).
    struct Entry {
        uint64_t serial;
        uint64_t word;

        KPlug* GetPlug() const {
            return (word & 1) != 0 ? nullptr : reinterpret_cast<KPlug*>(static_cast<uintptr_t>(word));
        }
        void SetPlug(KPlug* plug) { word = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(plug)); }
        uint32_t GetNext() const { return static_cast<uint32_t>(word >> 1); }
        void SetNext(uint32_t next) { word = (static_cast<uint64_t>(next) << 1) | 1u; }
    };

    static KPlugHandlePool* s_pool;  // null while stopped
    static int s_livePlugCount;
    static bool s_liveCountHoldsStart;  // whether the live plugs hold a start of the pool
    static uint64_t s_lastSerial;

    static void Release(KPlug* plug, const KPlugHandle& handle);
    // Puts the entry of `handle` back on the free list when it still holds `plug`.
    static void FreeEntry(KPlug* plug, const KPlugHandle& handle) {
        if (s_pool && handle.m_entry != KPlugHandle::kNoEntry) {
            platform::KCriticalSection::Scope lock(s_pool->m_lock);
            Entry* entry = s_pool->GetEntry(handle.m_entry);
            if (entry && entry->GetPlug() == plug && entry->serial == handle.GetSerial()) {
                entry->SetNext(s_pool->m_freeHead);
                s_pool->m_freeHead = handle.m_entry;
            }
        }
    }

    KPlugHandlePool();
    ~KPlugHandlePool();

    Entry* GetEntry(uint32_t index) const {
        const uint32_t block = index / kEntriesPerBlock;
        if (block >= static_cast<uint32_t>(m_blocks.GetCount())) {
            return nullptr;
        }
        return &m_blocks[static_cast<int>(block)][index % kEntriesPerBlock];
    }
    [[nodiscard]] bool Pop(uint64_t serial, KPlug* plug, uint32_t* index);
    [[nodiscard]] bool AddBlock();

    KArray<Entry*> m_blocks;  // each block holds kEntriesPerBlock entries
    uint32_t m_freeHead;    // KPlugHandle::kNoEntry when the free list is empty
    platform::KCriticalSection m_lock;
};

inline KPlug* KPlugHandlePool::Resolve(const KPlugHandle& handle) {
    // The empty handle needs no test of its own: its entry lies past every block (kMaxBlocks),
    // and an entry of serial 0 was never taken, so it holds no plug.
    const Entry* entry = s_pool ? s_pool->GetEntry(handle.m_entry) : nullptr;
    return entry && entry->serial == handle.GetSerial() ? entry->GetPlug() : nullptr;
}
