// Blocks of one size carved from larger chunks, for objects that a scene makes by the hundred.
#pragma once

#include <cstddef>
#include <new>

#include "platform/KCriticalSection.h"

/// Serves blocks of one size (its slot size) from chunks of one page, each aligned to its size
/// and starting with its header, so that a block finds its chunk from its address. A page is the
/// smallest of 512 B up (to kLargestPage) that holds eight blocks and leaves less than a twelfth of
/// itself unused after its last. Every slab takes its pages up to kRunBytes from one pool that
/// splits them out of runs of kRunBytes (an aligned allocation of the global operator new each),
/// so kinds of which an import makes a few objects share runs; a larger page, for blocks of a
/// kilobyte or more, is an aligned allocation of its own. A page that cannot be had shows as the
/// caller's own `new` failing. A freed block is reused by the next request; a page whose blocks are all free goes
/// back to the pool, and a run whose pages all are goes back too: nothing is held while no block
/// is in use. Requests of any other size (a derived class) go to the global operator new and delete.
///
/// Meant as the storage of a class's own operator new and delete, one allocator per class,
/// defined at namespace scope: it is constant-initialised and needs no destruction, so it
/// serves objects made or deleted by other static objects at any time. Like the other pools
/// it guards its lists with a critical section (the pool's own taken inside it), and nothing more.
class KSlabAllocator {
public:
    static constexpr size_t kRunBytes = 2048;
    static constexpr size_t kLargestPage = 32768;

    /// Blocks of `slotSize` bytes (rounded up to 16; sizes that leave no room for one block in
    /// a page send every request to the global operator new).
    constexpr explicit KSlabAllocator(size_t slotSize)
        : m_slotSize((slotSize + 15) / 16 * 16), m_pageBytes(PageBytesFor(m_slotSize)), m_partial(nullptr), m_chunkCount(0) {}

    KSlabAllocator(const KSlabAllocator&) = delete;
    KSlabAllocator& operator=(const KSlabAllocator&) = delete;

    /// A block of `size` bytes, aligned to 16; null when a chunk (or, for another size, the
    /// block) cannot be had.
    void* AllocateNoThrow(size_t size) noexcept;
    /// As AllocateNoThrow, throwing std::bad_alloc instead of answering null.
    void* Allocate(size_t size);
    /// Gives back a block that AllocateNoThrow or Allocate answered for the same `size`; null
    /// does nothing.
    void Free(void* block, size_t size) noexcept;

    /// Chunks held (each holds at least one block in use).
    size_t GetChunkCount() const;
    /// Blocks a chunk holds (0 when the slot size leaves no room for one).
    int GetSlotsPerChunk() const {
        return Serves(m_slotSize) ? static_cast<int>((m_pageBytes - kHeaderBytes) / m_slotSize) : 0;
    }

private:
    struct Chunk;
    struct Pool;
    // A chunk's header, at the start of its page.
    static constexpr size_t kHeaderBytes = 32;

    static constexpr size_t PageBytesFor(size_t slot) {
        size_t bytes = 512;
        while (bytes < kLargestPage && (slot * 8 + kHeaderBytes > bytes || (bytes - kHeaderBytes) % slot * 12 > bytes)) {
            bytes *= 2;
        }
        return bytes;
    }
    bool Serves(size_t size) const {
        return size != 0 && (size + 15) / 16 * 16 == m_slotSize && m_slotSize + kHeaderBytes <= m_pageBytes;
    }
    void* TakeSlot() noexcept;

    mutable platform::KCriticalSection m_lock;
    size_t m_slotSize;
    size_t m_pageBytes;
    Chunk* m_partial;  // chunks with a free block, the most recent first
    size_t m_chunkCount;
};

/// The operators new and delete of a class made by the thousand, from a slab of the class's
/// own size (`Class` derives from `KSlabAllocated<Class>`; a class derived from it, of another
/// size, goes to the global operators). The slab is constant-initialised, as above.
template <typename Class>
class KSlabAllocated {
public:
    static void* operator new(size_t size) { return s_slab.Allocate(size); }
    static void* operator new(size_t size, const std::nothrow_t&) noexcept { return s_slab.AllocateNoThrow(size); }
    static void operator delete(void* block, size_t size) noexcept { s_slab.Free(block, size); }
    // Only when a constructor throws out of a nothrow new: the object was the class's own.
    static void operator delete(void* block, const std::nothrow_t&) noexcept { s_slab.Free(block, sizeof(Class)); }

private:
    static inline KSlabAllocator s_slab{sizeof(Class)};
};
