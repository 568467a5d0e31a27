// Process-wide block pools that keep freed small blocks on free lists per size class.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/KCriticalSection.h"

/// Where a pool obtains raw storage and gives it back. Blocks that a pool caches are given back
/// with the C heap's free when the pool is purged or destroyed, so an allocator used with a
/// pool must hand out C-heap storage.
class KMemoryAllocator {
public:
    virtual ~KMemoryAllocator() = default;
    /// A block of `size` bytes, or null when none can be had.
    virtual void* Malloc(size_t size) = 0;
    /// The block resized (possibly moved), or null with the old block kept.
    virtual void* Realloc(void* pointer, size_t size) = 0;
    /// Gives a block back; null does nothing.
    virtual void Free(void* pointer) = 0;
};

/// KMemoryAllocator over the C heap (malloc, realloc, free).
class KHeapAllocator : public KMemoryAllocator {
public:
    void* Malloc(size_t size) override;
    void* Realloc(void* pointer, size_t size) override;
    void Free(void* pointer) override;
};

/// A pool serves blocks from one free list per size class (multiples of 2^class shift bytes),
/// each block carrying an 8-byte header just before the user's data (its 32-bit block size and
/// its pad count). Blocks of the maximum block size or more bypass the lists. The pool never
/// keeps an allocator: every call names the one to use, and a block goes back through the
/// pool that gave it. One critical section per pool guards its lists and counters; the
/// registry of pools and the start and stop are for one thread only.
class KMemoryPool {
public:
    /// Default pool parameters: blocks below 128 KB are cached, in classes of 4 bytes.
    static constexpr uint32_t kDefaultMaxBlockSize = 0x20000;
    static constexpr int kDefaultClassShift = 2;
    /// Largest shifts the block header can describe; larger ones are refused or clamped.
    static constexpr int kMaxClassShift = 31;
    static constexpr int kMaxAlignmentShift = 8;

    /// Creates the registry and the default pool. Returns true, also when already started;
    /// false (nothing created) when memory runs out.
    static bool StartAll();
    /// Purges and destroys every registered pool, then the registry. Pools handed out are gone
    /// afterwards; blocks still in use stay valid heap blocks (see FreeDirect).
    static void StopAll();
    /// Purges every registered pool; nothing while stopped.
    static void PurgeAll();
    /// A new registered pool; null while stopped, for a class shift above kMaxClassShift or an
    /// alignment shift above kMaxAlignmentShift (or negative), or when memory runs out.
    static KMemoryPool* CreatePool(uint32_t maxBlockSize, int classShift, int alignmentShift,
                                   size_t retentionLimit);
    /// The default pool made by StartAll; null while stopped.
    static KMemoryPool* GetDefaultPool();
    /// Counts the starts that created a registry; a pool obtained before the count last changed
    /// may have been destroyed since.
    static unsigned GetGeneration();
    /// Gives a block straight back to the allocator, without any pool: for blocks that outlived
    /// their pool (StopAll). Null does nothing.
    static void FreeDirect(KMemoryAllocator& allocator, void* pointer);

    /// An unregistered pool with empty lists. Shifts out of range are clamped to 0 and the
    /// maxima; when the list heads cannot be allocated, every block goes to the allocator.
    KMemoryPool(uint32_t maxBlockSize, int classShift, int alignmentShift, size_t retentionLimit);
    /// Purges; blocks still in use are not the pool's to free.
    ~KMemoryPool();

    KMemoryPool(const KMemoryPool&) = delete;
    KMemoryPool& operator=(const KMemoryPool&) = delete;

    /// A user pointer to `size` bytes, aligned to 2^alignment shift (and at least as the
    /// allocator's blocks plus 8). Null, with nothing changed, when the allocator fails or
    /// when the size with header, padding and rounding does not fit the 32-bit header.
    void* Allocate(KMemoryAllocator& allocator, size_t size);

    /// Takes back a block that this pool gave out: cached when its class is below the maximum
    /// and the pool is within its retention limit, else given to the allocator. Null does
    /// nothing.
    void Free(KMemoryAllocator& allocator, void* pointer);

    /// A block of `size` bytes holding the old block's data (as much as fits); the old block is
    /// freed. Null with the old block kept when the new one cannot be had; a null old pointer
    /// is a plain Allocate.
    void* Reallocate(KMemoryAllocator& allocator, void* pointer, size_t size);

    /// Returns every cached block to the C heap and empties the lists; the counters drop by
    /// the blocks freed, so blocks in use stay counted. The pool stays usable.
    void Purge();

    /// Bytes of the blocks obtained from allocators and not given back, in use or cached.
    size_t GetBytesHeld() const;
    /// Number of those blocks.
    size_t GetBlocksHeld() const;

    uint32_t GetMaxBlockSize() const { return m_maxBlockSize; }
    uint32_t GetClassCount() const { return m_classCount; }
    int GetClassShift() const { return m_classShift; }
    int GetAlignmentShift() const { return m_alignmentShift; }
    size_t GetRetentionLimit() const { return m_retentionLimit; }

private:
    mutable platform::KCriticalSection m_lock;
    void** m_freeLists = nullptr;  // one head per class; a cached block's first pointer links the next
    uint32_t m_maxBlockSize;
    uint32_t m_classCount = 0;
    int m_classShift;
    uint32_t m_classMask = 0;
    int m_alignmentShift;
    size_t m_retentionLimit;
    size_t m_bytesHeld = 0;
    size_t m_blocksHeld = 0;
};
