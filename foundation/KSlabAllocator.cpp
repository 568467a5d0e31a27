// Blocks of one size carved from larger chunks, for objects that a scene makes by the hundred.
#include "foundation/KSlabAllocator.h"

#include <algorithm>
#include <cstdint>
#include <new>

// A chunk starts with this header; its blocks follow, none crossing the end of a page or its
// owner word. Blocks never handed out yet begin `m_carve` bytes in; blocks given back are linked
// through their first word. A chunk is in the allocator's list while it has a free block.
struct KSlabAllocator::Chunk {
    Chunk* m_previous;
    Chunk* m_next;
    void* m_freeHead;
    uint16_t m_carve;
    uint16_t m_live;
    uint16_t m_uncarved;
    bool Full() const { return !m_freeHead && m_uncarved == 0; }
};

namespace {

using Lock = platform::KCriticalSection::Scope;

void* NextOf(void* block) { return *static_cast<void**>(block); }

void SetNext(void* block, void* next) { *static_cast<void**>(block) = next; }

// A kind's first two chunks are a page each, its third two pages, the others kChunkBytes.
size_t ChunkPages(size_t held, size_t pageBytes) {
    return std::min(held < 3 ? held / 2 + 1 : SIZE_MAX, KSlabAllocator::kChunkBytes / pageBytes);
}

}  // namespace

int KSlabAllocator::GetSlotsPerChunk(size_t chunksHeld) const {
    static_assert(sizeof(Chunk) <= kHeaderBytes && kChunkBytes / 16 <= UINT16_MAX, "the chunk header fits its room");
    if (m_slotSize == 0 || m_slotSize + kHeaderBytes + kOwnerBytes > m_pageBytes) {
        return 0;
    }
    const size_t pages = ChunkPages(chunksHeld, m_pageBytes);
    return static_cast<int>((m_pageBytes - kHeaderBytes - kOwnerBytes) / m_slotSize +
                            (pages - 1) * ((m_pageBytes - kOwnerBytes) / m_slotSize));
}

size_t KSlabAllocator::GetChunkCount() const {
    Lock lock(m_lock);
    return m_chunkCount;
}

void* KSlabAllocator::TakeSlot() noexcept {
    Lock lock(m_lock);
    Chunk* chunk = m_partial;
    if (!chunk) {
        const size_t bytes = ChunkPages(m_chunkCount, m_pageBytes) * m_pageBytes;
        // The aligned nothrow form, so that a refusal is an answer here, never a throw.
        auto* start = static_cast<unsigned char*>(::operator new(bytes, std::align_val_t{m_pageBytes}, std::nothrow));
        if (!start) {
            return nullptr;
        }
        chunk = new (start) Chunk{nullptr, nullptr, nullptr, kHeaderBytes, 0, static_cast<uint16_t>(GetSlotsPerChunk(m_chunkCount))};
        for (size_t end = m_pageBytes; end <= bytes; end += m_pageBytes) {
            *reinterpret_cast<Chunk**>(start + end - kOwnerBytes) = chunk;
        }
        m_partial = chunk;
        ++m_chunkCount;
    }
    void* block = chunk->m_freeHead;
    if (block) {
        chunk->m_freeHead = NextOf(block);
    } else {
        block = reinterpret_cast<unsigned char*>(chunk) + chunk->m_carve;
        --chunk->m_uncarved;
        size_t next = chunk->m_carve + m_slotSize;
        if ((next & (m_pageBytes - 1)) + m_slotSize + kOwnerBytes > m_pageBytes) {
            next = (next | (m_pageBytes - 1)) + 1;  // on to the next page
        }
        chunk->m_carve = static_cast<uint16_t>(next);
    }
    ++chunk->m_live;
    if (chunk->Full()) {
        // Full: out of the list until a block comes back.
        m_partial = chunk->m_next;
        if (m_partial) {
            m_partial->m_previous = nullptr;
        }
        chunk->m_next = nullptr;
    }
    return block;
}

void* KSlabAllocator::AllocateNoThrow(size_t size) noexcept {
    if (!Serves(size)) {
        return ::operator new(size, std::nothrow);
    }
    return TakeSlot();
}

void* KSlabAllocator::Allocate(size_t size) {
    if (!Serves(size)) {
        return ::operator new(size);
    }
    void* block = TakeSlot();
    if (!block) {
        throw std::bad_alloc();
    }
    return block;
}

void KSlabAllocator::Free(void* block, size_t size) noexcept {
    if (!block) {
        return;
    }
    if (!Serves(size)) {
        ::operator delete(block);
        return;
    }
    Lock lock(m_lock);
    Chunk* chunk = *reinterpret_cast<Chunk**>((reinterpret_cast<uintptr_t>(block) | (m_pageBytes - 1)) + 1 - kOwnerBytes);
    const bool listed = !chunk->Full();
    if (--chunk->m_live == 0) {
        // Nothing left in use: the chunk goes back now.
        if (listed) {
            if (chunk->m_previous) {
                chunk->m_previous->m_next = chunk->m_next;
            } else {
                m_partial = chunk->m_next;
            }
            if (chunk->m_next) {
                chunk->m_next->m_previous = chunk->m_previous;
            }
        }
        --m_chunkCount;
        ::operator delete(chunk, std::align_val_t{m_pageBytes});
        return;
    }
    SetNext(block, chunk->m_freeHead);
    chunk->m_freeHead = block;
    if (!listed) {
        chunk->m_previous = nullptr;
        chunk->m_next = m_partial;
        if (m_partial) {
            m_partial->m_previous = chunk;
        }
        m_partial = chunk;
    }
}
