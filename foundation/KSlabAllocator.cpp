// Blocks of one size carved from larger chunks, for objects that a scene makes by the hundred.
#include "foundation/KSlabAllocator.h"

#include <cstdint>
#include <new>

// A chunk starts with this header; its blocks follow. Blocks never handed out yet are counted
// by `m_carved`; blocks given back are linked through their first word.
struct KSlabAllocator::Chunk {
    Chunk* m_previous;
    Chunk* m_next;
    void* m_freeHead;
    int m_live;
    int m_carved;
    bool m_listed;  // in the allocator's list of chunks with a free block
};

namespace {

using Lock = platform::KCriticalSection::Scope;

constexpr size_t kHeaderBytes = 64;
static_assert(sizeof(void*) * 3 + sizeof(int) * 2 + 1 <= kHeaderBytes, "the chunk header fits its room");

constexpr std::align_val_t kChunkAlignment{KSlabAllocator::kChunkBytes};

void* NextOf(void* block) { return *static_cast<void**>(block); }

void SetNext(void* block, void* next) { *static_cast<void**>(block) = next; }

}  // namespace

int KSlabAllocator::GetSlotsPerChunk() const {
    return m_slotSize == 0 ? 0 : static_cast<int>((kChunkBytes - kHeaderBytes) / m_slotSize);
}

size_t KSlabAllocator::GetChunkCount() const {
    Lock lock(m_lock);
    return m_chunkCount;
}

void* KSlabAllocator::TakeSlot() noexcept {
    Lock lock(m_lock);
    Chunk* chunk = m_partial;
    if (!chunk) {
        // The aligned nothrow form, so that a refusal is an answer here, never a throw.
        chunk = static_cast<Chunk*>(::operator new(kChunkBytes, kChunkAlignment, std::nothrow));
        if (!chunk) {
            return nullptr;
        }
        *chunk = Chunk{nullptr, nullptr, nullptr, 0, 0, true};
        m_partial = chunk;
        ++m_chunkCount;
    }
    void* block = chunk->m_freeHead;
    if (block) {
        chunk->m_freeHead = NextOf(block);
    } else {
        block = reinterpret_cast<unsigned char*>(chunk) + kHeaderBytes +
                static_cast<size_t>(chunk->m_carved) * m_slotSize;
        ++chunk->m_carved;
    }
    ++chunk->m_live;
    if (!chunk->m_freeHead && chunk->m_carved == GetSlotsPerChunk()) {
        // Full: out of the list until a block comes back.
        m_partial = chunk->m_next;
        if (m_partial) {
            m_partial->m_previous = nullptr;
        }
        chunk->m_next = nullptr;
        chunk->m_listed = false;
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
    Chunk* chunk = reinterpret_cast<Chunk*>(reinterpret_cast<uintptr_t>(block) & ~(uintptr_t{kChunkBytes} - 1));
    if (--chunk->m_live == 0) {
        // Nothing left in use: the chunk goes back now.
        if (chunk->m_listed) {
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
        ::operator delete(chunk, kChunkAlignment);
        return;
    }
    SetNext(block, chunk->m_freeHead);
    chunk->m_freeHead = block;
    if (!chunk->m_listed) {
        chunk->m_previous = nullptr;
        chunk->m_next = m_partial;
        if (m_partial) {
            m_partial->m_previous = chunk;
        }
        m_partial = chunk;
        chunk->m_listed = true;
    }
}
