// KFbxTextArena: room for the terminated texts that a block's records hand out, taken in chunks.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace detail {

/// Hands out room from a few large chunks instead of an allocation per text; everything it
/// handed out stays valid until the arena is deleted. A failed allocation throws
/// `std::bad_alloc` and leaves the arena as it was.
class KFbxTextArena {
public:
    KFbxTextArena() = default;
    KFbxTextArena(const KFbxTextArena&) = delete;
    KFbxTextArena& operator=(const KFbxTextArena&) = delete;

    /// `size` bytes of room (uninitialised).
    char* Take(size_t size) {
        if (size > m_left) {
            NewChunk(size);
        }
        char* room = m_next;
        m_next += size;
        m_left -= size;
        return room;
    }

private:
    void NewChunk(size_t size) {
        // Chunks grow with use: a block that hands out a few texts keeps little room.
        size_t chunk = m_chunkSize < kLargestChunk ? m_chunkSize * 2 : kLargestChunk;
        if (chunk < size) {
            chunk = size;
        }
        if (m_chunks.size() == m_chunks.capacity()) {
            m_chunks.reserve(m_chunks.size() * 2 + 4);
        }
        m_chunks.emplace_back(new char[chunk]);
        m_chunkSize = chunk;
        m_next = m_chunks.back().get();
        m_left = chunk;
    }

    static constexpr size_t kLargestChunk = 64 * 1024;
    std::vector<std::unique_ptr<char[]>> m_chunks;
    size_t m_chunkSize = 128;
    char* m_next = nullptr;
    size_t m_left = 0;
};

}  // namespace detail
