// KFbxTextArena: room for the terminated texts that a block's records hand out, taken in chunks.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace detail {

/// Hands out room from a few large chunks instead of an allocation per text; everything it
/// handed out stays valid until the arena is reset or deleted. A failed allocation throws
/// `std::bad_alloc` and leaves the arena as it was.
class KFbxTextArena {
public:
    KFbxTextArena() = default;
    KFbxTextArena(const KFbxTextArena&) = delete;
    KFbxTextArena& operator=(const KFbxTextArena&) = delete;

    /// `size` bytes of room (uninitialised).
    char* Take(size_t size) {
        if (size > m_left) {
            NextChunk(size);
        }
        return TryTake(size);  // the chunk in use has the room now
    }

    /// `size` bytes of room when the chunk in use has them, else null (nothing allocated).
    char* TryTake(size_t size) {
        if (size > m_left) {
            return nullptr;
        }
        char* room = m_next;
        m_next += size;
        m_left -= size;
        return room;
    }

    /// Takes back everything handed out; the first chunks (up to `keptBytes`, a few KB unless
    /// told) are kept and handed out again, larger room is given back.
    void Reset(size_t keptBytes = kKeptBytes) {
        size_t kept = 0;
        size_t bytes = 0;
        while (kept < m_chunks.size() && bytes + m_chunks[kept].m_size <= keptBytes) {
            bytes += m_chunks[kept++].m_size;
        }
        m_chunks.erase(m_chunks.begin() + static_cast<std::ptrdiff_t>(kept), m_chunks.end());
        m_chunkSize = kept > 0 ? m_chunks.back().m_size : kFirstChunk;
        m_used = 0;
        m_next = nullptr;
        m_left = 0;
    }

private:
    struct Chunk {
        std::unique_ptr<char[]> m_bytes;
        size_t m_size;
    };

    void NextChunk(size_t size) {
        // A kept chunk is used again when the text fits; a smaller one is passed over.
        while (m_used < m_chunks.size()) {
            Chunk& kept = m_chunks[m_used++];
            if (kept.m_size >= size) {
                m_next = kept.m_bytes.get();
                m_left = kept.m_size;
                return;
            }
        }
        // Chunks grow with use: a block that hands out a few texts keeps little room.
        size_t chunk = m_chunkSize < kLargestChunk ? m_chunkSize * 2 : kLargestChunk;
        if (chunk < size) {
            chunk = size;
        }
        if (m_chunks.size() == m_chunks.capacity()) {
            m_chunks.reserve(m_chunks.size() * 2 + 4);
        }
        m_chunks.push_back(Chunk{std::unique_ptr<char[]>(new char[chunk]), chunk});
        m_used = m_chunks.size();
        m_chunkSize = chunk;
        m_next = m_chunks.back().m_bytes.get();
        m_left = chunk;
    }

    static constexpr size_t kFirstChunk = 128;
    static constexpr size_t kLargestChunk = 64 * 1024;
    static constexpr size_t kKeptBytes = 8 * 1024;
    std::vector<Chunk> m_chunks;
    // Chunks handed out since the last reset (the last of them is the one in use).
    size_t m_used = 0;
    size_t m_chunkSize = kFirstChunk;
    char* m_next = nullptr;
    size_t m_left = 0;
};

}  // namespace detail
