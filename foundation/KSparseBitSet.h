// Copy-on-write bit set kept as sorted chunks of 32-bit words from the bit set pool.
#pragma once

#include <cstddef>
#include <cstdint>

namespace detail {
struct SparseChunk;
struct SparseDirectory;
}  // namespace detail

/// Bit b lives in word b / 32 at the bit of value 2^(b mod 32). A directory of pointer-sized
/// slots holds the chunks (runs of words) sorted by their first word; bits outside every chunk
/// are 0. Chunks that come within 9 words of each other are fused, so a densely used range
/// stays one chunk. Copies share the directory and chunks until one of them writes.
///
/// Storage comes from one process-wide pool made on first use, so writes need the library to
/// be started (KFbxStartLibrary). Bit numbers are 0 to INT_MAX; negative ones are refused.
/// Not thread-safe: one thread at a time uses a set and its copies.
class KSparseBitSet {
public:
    /// Passed as the bound of FindFirst: search to the end.
    static constexpr int kNoBound = -1;
    /// Bits per word = 2^kWordShift.
    static constexpr int kWordShift = 5;

    /// An empty set; it holds no storage until its first SetBit.
    KSparseBitSet();
    /// Shares the other set's storage; the first write to either one copies what it changes.
    KSparseBitSet(const KSparseBitSet& other);
    KSparseBitSet& operator=(const KSparseBitSet& other);
    /// Releases this set's share of the storage.
    ~KSparseBitSet();

    /// Looks for the first bit at or after `start` whose value is `value` (0, or 1 for any
    /// other number). With a bound (0 or more), chunks are searched up to the end of the word
    /// that holds the bound. Returns false when it found one, its number in `*bit`; returns
    /// true when it found none (-1 in `*bit`), also for a negative start, a start past the
    /// bound, or a null `bit`. A search for 0 finds clear bits inside chunks and the first bit
    /// of a gap before or between chunks, never one behind the last chunk.
    bool FindFirst(int* bit, int start = 0, int bound = kNoBound, int value = 1) const;

    /// True, with the number of the chunk's highest set bit in `*bit`, when the chunk in
    /// directory slot `slot` holds a set bit; false (`*bit` = -1) when it holds none, when the
    /// slot is empty or out of range, or for a null `bit`.
    bool FindLastSet(int slot, int* bit) const;

    /// True with the highest set bit of the whole set in `*bit`; false (-1) when none is set.
    bool FindLast(int* bit) const;

    /// Sets a bit. Returns false, with the set unchanged, for a negative bit, while the library
    /// is stopped, or when memory runs out.
    bool SetBit(int bit);

    /// Clears a bit; chunks are never shrunk or removed. Returns true when the bit is clear
    /// afterwards; false for a negative bit or when a shared chunk cannot be copied.
    bool ClearBit(int bit);

    /// Whether a bit is set; false for a negative bit.
    bool IsBitSet(int bit) const;

    /// Number of directory slots (empty ones included).
    int GetSlotCount() const;

    /// True with the word range of the chunk in slot `slot`; false for an empty or
    /// out-of-range slot.
    bool GetChunkRange(int slot, int* firstWord, int* wordCount) const;

private:
    using Chunk = detail::SparseChunk;
    using Directory = detail::SparseDirectory;

    Chunk** Slots() const;
    int GetChunkFor(int firstWord, int wordCount);
    int SetWord(int slot, int offset, uint32_t word);
    int InsertChunk(int firstWord, int wordCount, unsigned char fill);
    [[nodiscard]] bool MergeChunk(int firstWord, int wordCount, int slot, int* accumulating);
    [[nodiscard]] bool ReshapeChunk(int slot, int firstWord, int wordCount, unsigned char fill);
    [[nodiscard]] bool RemoveChunk(int slot);
    [[nodiscard]] bool DetachDirectory();
    [[nodiscard]] bool DetachChunk(int slot);
    [[nodiscard]] bool GrowDirectory();

    static Chunk* MakeChunk(int firstWord, int wordCount, unsigned char fill, const Chunk* old);
    static Directory* CloneDirectory(const Directory* directory);
    static void ReleaseDirectory(Directory* directory);
    static void ReleaseChunk(Chunk* chunk);
    static void* Allocate(size_t size);
    static void* Reallocate(void* pointer, size_t size);
    static void Free(void* pointer);

    Directory* m_directory;  // null until the first chunk
    int m_hint;              // -1 after every change of a bit
};
