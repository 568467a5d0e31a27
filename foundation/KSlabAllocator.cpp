// Blocks of one size carved from larger chunks, for objects that a scene makes by the hundred.
#include "foundation/KSlabAllocator.h"

#include <cstdint>
#include <new>

// A chunk is one page and starts with this header; its blocks follow. Blocks never handed out
// yet begin `m_carve` bytes in; blocks given back are linked through their first word. A chunk
// is in its allocator's list while it has a free block. A free page of the pool keeps the same
// header, linked in the pool's list of its size, with its bytes in `m_pooled`.
struct KSlabAllocator::Chunk {
    Chunk* m_previous;
    Chunk* m_next;
    void* m_freeHead;
    uint16_t m_carve;
    uint16_t m_live;
    uint16_t m_uncarved;
    uint16_t m_pooled;  // 0 while a slab holds the page
    bool Full() const { return !m_freeHead && m_uncarved == 0; }
};

namespace {

using Lock = platform::KCriticalSection::Scope;
constexpr size_t kSmallestPage = 512;

template <typename Chunk>
void Push(Chunk*& head, Chunk* chunk) {
    chunk->m_previous = nullptr;
    chunk->m_next = head;
    if (head) {
        head->m_previous = chunk;
    }
    head = chunk;
}

template <typename Chunk>
void Unlink(Chunk*& head, Chunk* chunk) {
    (chunk->m_previous ? chunk->m_previous->m_next : head) = chunk->m_next;
    if (chunk->m_next) {
        chunk->m_next->m_previous = chunk->m_previous;
    }
}

}  // namespace

// The pages of every slab: a run is split in halves down to the size asked for, and a page given
// back joins its other half while that is free, up to the whole run, which then goes back. The
// other half's header tells: a page in use, or a smaller one, has another `m_pooled`.
struct KSlabAllocator::Pool {
    static constexpr size_t kSizes = 2;  // free pages of 512 and 1024 bytes
    static_assert(kSmallestPage << kSizes == kRunBytes, "halves of a run down to the smallest page");
    static inline platform::KCriticalSection s_lock;
    static inline Chunk* s_free[kSizes] = {};

    static size_t SizeIndex(size_t bytes) { return bytes / (2 * kSmallestPage); }  // 0, 1, 2 for 512 B to a run
    static void Keep(void* page, size_t k) {
        Push(s_free[k], new (page) Chunk{nullptr, nullptr, nullptr, 0, 0, 0, static_cast<uint16_t>(kSmallestPage << k)});
    }
    static void* Take(size_t bytes) noexcept {
        if (bytes > kRunBytes) {
            return ::operator new(bytes, std::align_val_t{bytes}, std::nothrow);
        }
        Lock lock(s_lock);
        const size_t k = SizeIndex(bytes);
        size_t from = k;
        while (from < kSizes && !s_free[from]) {
            ++from;
        }
        // The aligned nothrow form, so that a refusal is an answer here, never a throw.
        auto* page = static_cast<unsigned char*>(from < kSizes ? s_free[from] : ::operator new(kRunBytes, std::align_val_t{kRunBytes}, std::nothrow));
        if (from < kSizes) {
            Unlink(s_free[from], s_free[from]);
        }
        while (page && from > k) {
            --from;
            Keep(page + (kSmallestPage << from), from);  // the upper half stays free
        }
        return page;
    }
    static void Give(Chunk* page, size_t bytes) noexcept {
        if (bytes > kRunBytes) {
            ::operator delete(page, std::align_val_t{bytes});
            return;
        }
        Lock lock(s_lock);
        auto address = reinterpret_cast<uintptr_t>(page);
        size_t k = SizeIndex(bytes);
        for (; k < kSizes && reinterpret_cast<Chunk*>(address ^ (kSmallestPage << k))->m_pooled == kSmallestPage << k; ++k) {
            Unlink(s_free[k], reinterpret_cast<Chunk*>(address ^ (kSmallestPage << k)));
            address &= ~(kSmallestPage << k);
        }
        if (k == kSizes) {
            ::operator delete(reinterpret_cast<void*>(address), std::align_val_t{kRunBytes});
        } else {
            Keep(reinterpret_cast<void*>(address), k);
        }
    }
};

size_t KSlabAllocator::GetChunkCount() const {
    static_assert(sizeof(Chunk) <= kHeaderBytes && kLargestPage <= UINT16_MAX, "the chunk header fits its room");
    Lock lock(m_lock);
    return m_chunkCount;
}

void* KSlabAllocator::TakeSlot() noexcept {
    Lock lock(m_lock);
    Chunk* chunk = m_partial;
    if (!chunk) {
        void* page = Pool::Take(m_pageBytes);
        if (!page) {
            return nullptr;
        }
        m_partial = chunk = new (page) Chunk{nullptr, nullptr, nullptr, kHeaderBytes, 0, static_cast<uint16_t>(GetSlotsPerChunk()), 0};
        ++m_chunkCount;
    }
    void* block = chunk->m_freeHead;
    if (block) {
        chunk->m_freeHead = *static_cast<void**>(block);
    } else {
        block = reinterpret_cast<unsigned char*>(chunk) + chunk->m_carve;
        chunk->m_carve = static_cast<uint16_t>(chunk->m_carve + m_slotSize);
        --chunk->m_uncarved;
    }
    ++chunk->m_live;
    if (chunk->Full()) {
        Unlink(m_partial, chunk);  // out of the list until a block comes back
    }
    return block;
}

void* KSlabAllocator::AllocateNoThrow(size_t size) noexcept {
    return Serves(size) ? TakeSlot() : ::operator new(size, std::nothrow);
}

void* KSlabAllocator::Allocate(size_t size) {
    void* block = AllocateNoThrow(size);
    return block ? block : throw std::bad_alloc();
}

void KSlabAllocator::Free(void* block, size_t size) noexcept {
    if (!block || !Serves(size)) {
        ::operator delete(block);  // null does nothing
        return;
    }
    Lock lock(m_lock);
    auto* chunk = reinterpret_cast<Chunk*>(reinterpret_cast<uintptr_t>(block) & ~(m_pageBytes - 1));
    const bool listed = !chunk->Full();
    if (--chunk->m_live == 0) {
        // Nothing left in use: the page goes back now.
        if (listed) {
            Unlink(m_partial, chunk);
        }
        --m_chunkCount;
        Pool::Give(chunk, m_pageBytes);
        return;
    }
    *static_cast<void**>(block) = chunk->m_freeHead;
    chunk->m_freeHead = block;
    if (!listed) {
        Push(m_partial, chunk);
    }
}
