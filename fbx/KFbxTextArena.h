// KFbxTextArena: room for the terminated texts that a block's records hand out, taken in chunks.
#pragma once

#include <cstddef>
#include <new>

namespace detail {

/// Hands out room from a few large chunks instead of an allocation per text; everything it
/// handed out stays valid until the arena is reset or deleted. A failed allocation throws
/// `std::bad_alloc` and leaves the arena as it was. The first chunk is room of the arena's
/// own: most blocks hand out a few short texts, which then cost no allocation.
class KFbxTextArena {
public:
    KFbxTextArena() = default;
    ~KFbxTextArena() { FreeFrom(m_first); }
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

    /// Takes back everything handed out; the arena's own room and the first chunks (up to
    /// `keptBytes`, a few KB unless told) are kept and handed out again, larger room is given
    /// back.
    void Reset(size_t keptBytes = kKeptBytes) {
        size_t bytes = 0;
        Chunk* last = nullptr;
        for (Chunk* chunk = m_first; chunk != nullptr && bytes + chunk->m_size <= keptBytes; chunk = chunk->m_next) {
            bytes += chunk->m_size;
            last = chunk;
        }
        FreeFrom(last != nullptr ? last->m_next : m_first);
        if (last != nullptr) {
            last->m_next = nullptr;
        } else {
            m_first = nullptr;
        }
        m_chunkSize = last != nullptr ? last->m_size : kOwnRoom;
        m_current = nullptr;
        m_next = m_room;
        m_left = kOwnRoom;
    }

private:
    // A chunk's bytes follow its header in one allocation; the chunks are listed in the order
    // they were made.
    struct Chunk {
        Chunk* m_next;
        size_t m_size;
        char* Bytes() { return reinterpret_cast<char*>(this + 1); }
    };

    static void FreeFrom(Chunk* chunk) {
        while (chunk != nullptr) {
            Chunk* next = chunk->m_next;
            ::operator delete(chunk);
            chunk = next;
        }
    }

    void NextChunk(size_t size) {
        // A kept chunk is used again when the text fits; a smaller one is passed over.
        Chunk* kept = m_current != nullptr ? m_current->m_next : m_first;
        for (; kept != nullptr; kept = kept->m_next) {
            m_current = kept;
            if (kept->m_size >= size) {
                m_next = kept->Bytes();
                m_left = kept->m_size;
                return;
            }
        }
        // Chunks grow with use: a block that hands out a few texts keeps little room.
        size_t bytes = m_chunkSize < kLargestChunk ? m_chunkSize * 2 : kLargestChunk;
        if (bytes < size) {
            bytes = size;
        }
        if (bytes > static_cast<size_t>(-1) - sizeof(Chunk)) {
            throw std::bad_alloc();
        }
        Chunk* chunk = new (::operator new(sizeof(Chunk) + bytes)) Chunk{nullptr, bytes};
        (m_current != nullptr ? m_current->m_next : m_first) = chunk;
        m_current = chunk;
        m_chunkSize = bytes;
        m_next = chunk->Bytes();
        m_left = bytes;
    }

    // Small: every block holds one arena, and a block held while the scene is made hands out a
    // text or two at a time, its records reusing their room.
    static constexpr size_t kOwnRoom = 64;
    static constexpr size_t kLargestChunk = 64 * 1024;
    static constexpr size_t kKeptBytes = 8 * 1024;
    Chunk* m_first = nullptr;
    // The chunk in use; null while the arena's own room is.
    Chunk* m_current = nullptr;
    size_t m_chunkSize = kOwnRoom;
    char* m_next = m_room;
    size_t m_left = kOwnRoom;
    char m_room[kOwnRoom];
};

}  // namespace detail
