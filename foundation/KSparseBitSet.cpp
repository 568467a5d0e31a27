// Copy-on-write bit set kept as sorted chunks of 32-bit words from the bit set pool.
#include "foundation/KSparseBitSet.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

#include "foundation/KMemoryPool.h"

namespace detail {

// Chunk block: this header, then wordCount 32-bit words.
struct SparseChunk {
    // Counted in words from bit 0, so a chunk with firstWord 2 begins at bit 64.
    int32_t firstWord;
    // At least 1; MakeChunk refuses anything less.
    int32_t wordCount;
    // Above 1, the words must not be written in place: DetachChunk puts a private copy in the slot
    // first.
    int32_t refCount;  // directories that hold the chunk
};

// Directory block: this header, then slotCount chunk pointers at the next pointer boundary.
struct SparseDirectory {
    int32_t firstWord;  // always 0
    // Counts the empty (null) slots too. Used slots are packed at the front in order of firstWord,
    // and the empty ones follow.
    int32_t slotCount;
    int32_t refCount;  // sets that hold the directory
};

}  // namespace detail

namespace {

using Chunk = detail::SparseChunk;
using Directory = detail::SparseDirectory;

constexpr int kWordBits = 1 << KSparseBitSet::kWordShift;

// Fusing distance: chunks within this many words of a requested word are widened to it.
constexpr int64_t kMergeReach = 9;
// A lone word's window is at least this long (the requested word and its neighbours).
constexpr int64_t kMinWindow = 3;

// The bit set pool: 128 KB classes of 4 bytes, at most 2 MB kept cached.
constexpr uint32_t kPoolMaxBlockSize = 0x20000;
constexpr int kPoolClassShift = 2;
constexpr size_t kPoolRetentionLimit = 0x200000;

// Bits 0 to INT_MAX span this many words; no chunk needs more.
constexpr int kMaxWords = (INT_MAX >> KSparseBitSet::kWordShift) + 1;
// Far more slots than non-overlapping chunks of the bit range can need; keeps sizes small.
constexpr int kMaxSlots = 1 << 26;

// The header size rounded up to the alignment of a pointer: 12 bytes of header with 8-byte
// pointers give (12 + 7) / 8 * 8 = 16, with 4-byte pointers 12.
constexpr size_t kSlotsOffset =
    (sizeof(Directory) + alignof(Chunk*) - 1) / alignof(Chunk*) * alignof(Chunk*);

// The pool pointer outlives a stop of the library; the generation tells whether it still
// names a live pool.
KMemoryPool* s_pool = nullptr;
unsigned s_poolGeneration = 0;

// Forgets the cached pool when the default pool is gone or the generation has moved on, then makes
// a new one only if `create` is set and the library is started. Null therefore means "no pool to
// use", which Allocate reports as a failure and Free answers with a direct free.
KMemoryPool* CurrentPool(bool create) {
    const unsigned generation = KMemoryPool::GetGeneration();
    const bool started = KMemoryPool::GetDefaultPool() != nullptr;
    if (s_pool && (!started || s_poolGeneration != generation)) {
        s_pool = nullptr;
    }
    if (!s_pool && started && create) {
        s_pool =
            KMemoryPool::CreatePool(kPoolMaxBlockSize, kPoolClassShift, 0, kPoolRetentionLimit);
        s_poolGeneration = generation;
    }
    return s_pool;
}

uint32_t* Words(Chunk* chunk) {
    return reinterpret_cast<uint32_t*>(reinterpret_cast<unsigned char*>(chunk) + sizeof(Chunk));
}

const uint32_t* Words(const Chunk* chunk) {
    return reinterpret_cast<const uint32_t*>(reinterpret_cast<const unsigned char*>(chunk) +
                                             sizeof(Chunk));
}

Chunk** SlotsOf(Directory* directory) {
    return reinterpret_cast<Chunk**>(reinterpret_cast<unsigned char*>(directory) + kSlotsOffset);
}

Chunk* const* SlotsOf(const Directory* directory) {
    return reinterpret_cast<Chunk* const*>(reinterpret_cast<const unsigned char*>(directory) +
                                           kSlotsOffset);
}

size_t ChunkBytes(int wordCount) {
    return sizeof(Chunk) + sizeof(uint32_t) * static_cast<size_t>(wordCount);
}

size_t DirectoryBytes(int slotCount) {
    return kSlotsOffset + sizeof(Chunk*) * static_cast<size_t>(slotCount);
}

// Inclusive: firstWord 5 with wordCount 3 gives 7. Callers add 1 where they need the end.
int64_t LastWord(const Chunk* chunk) { return int64_t{chunk->firstWord} + chunk->wordCount - 1; }

bool Holds(const Chunk* chunk, int64_t first, int64_t last) {
    return chunk->firstWord <= first && LastWord(chunk) >= last;
}

// The first bit in [from, to) of a chunk whose value is the wanted one, or -1. `to` ends a
// word; `firstBit` is the chunk's first bit.
int64_t ScanChunk(const Chunk* chunk, int64_t firstBit, int64_t from, int64_t to, bool wantSet) {
    const uint32_t* words = Words(chunk);
    for (int64_t bit = from; bit < to;) {
        uint32_t word = words[(bit - firstBit) >> KSparseBitSet::kWordShift];
        if (!wantSet) {
            word = ~word;
        }
        // Hides the bits below the start. With 32-bit words and bit 37, the shift is 5 and bits 32
        // to 36 drop out; on later words the shift is 0 and nothing is hidden.
        word &= ~uint32_t{0} << (bit & (kWordBits - 1));
        // The test also guards __builtin_ctz, whose result is undefined for 0.
        if (word) {
            return (bit & ~int64_t{kWordBits - 1}) + __builtin_ctz(word);
        }
        // Steps to the first bit of the next word, from 37 as from 63 to 64.
        bit = (bit | (kWordBits - 1)) + 1;
    }
    return -1;
}

}  // namespace

KSparseBitSet::KSparseBitSet() : m_directory(nullptr), m_hint(0) {}

// Shares the directory by counting one more holder, so a copy costs no allocation; the methods
// that write detach first. The count is a plain integer, and nothing here locks it.
KSparseBitSet::KSparseBitSet(const KSparseBitSet& other)
    : m_directory(nullptr), m_hint(other.m_hint) {
    if (Directory* directory = other.m_directory) {
        if (directory->refCount < INT32_MAX) {
            ++directory->refCount;
            m_directory = directory;
        } else {
            // No more sharers can be counted: take a copy of our own (empty when memory runs out).
            m_directory = CloneDirectory(directory);
        }
    }
}

// Sets that already share a directory have only the hint to copy. Otherwise the new directory is
// taken into a temporary and swapped in, and the temporary's destructor releases the old one.
KSparseBitSet& KSparseBitSet::operator=(const KSparseBitSet& other) {
    if (this != &other && m_directory != other.m_directory) {
        KSparseBitSet copy(other);
        std::swap(m_directory, copy.m_directory);
    }
    m_hint = other.m_hint;
    return *this;
}

KSparseBitSet::~KSparseBitSet() { ReleaseDirectory(m_directory); }

KSparseBitSet::Chunk** KSparseBitSet::Slots() const {
    return m_directory ? SlotsOf(m_directory) : nullptr;
}

int KSparseBitSet::GetSlotCount() const { return m_directory ? m_directory->slotCount : 0; }

// False for a slot that is out of range or empty, with the outputs left untouched. Either output
// may be null.
bool KSparseBitSet::GetChunkRange(int slot, int* firstWord, int* wordCount) const {
    if (slot < 0 || slot >= GetSlotCount() || !Slots()[slot]) {
        return false;
    }
    const Chunk* chunk = Slots()[slot];
    if (firstWord) {
        *firstWord = chunk->firstWord;
    }
    if (wordCount) {
        *wordCount = chunk->wordCount;
    }
    return true;
}

// The result is reversed from what one may expect: false means a bit was found and stored, true
// means none was, with -1 stored. Clear bits are found in gaps before a chunk and inside chunks,
// but not behind the last chunk, so an empty set answers true for either value. A negative bound
// means no bound.
bool KSparseBitSet::FindFirst(int* bit, int start, int bound, int value) const {
    if (!bit) {
        return true;
    }
    *bit = -1;
    const bool hasBound = bound >= 0;
    if (start < 0 || (hasBound && start > bound)) {
        return true;
    }
    const bool wantSet = value != 0;
    // Bit numbers are worked in 64 bits: the bit just behind the last possible chunk is 2^31.
    int64_t from = start;
    // Rounds the bound up to the end of its word, since ScanChunk needs an end on a word boundary.
    // Bound 40 gives 64, so an answer inside a chunk can be as high as 63.
    const int64_t boundEnd = hasBound ? ((int64_t{bound} >> kWordShift) + 1) << kWordShift : 0;
    const int count = GetSlotCount();
    Chunk* const* slots = Slots();
    for (int i = 0; i < count; ++i) {
        const Chunk* chunk = slots[i];
        if (!chunk) {
            continue;
        }
        const int64_t firstBit = int64_t{chunk->firstWord} << kWordShift;
        const int64_t endBit = (LastWord(chunk) + 1) << kWordShift;
        // The chunk lies wholly before the start.
        if (endBit <= from) {
            continue;
        }
        // `from` is the start or the end of the last chunk passed, so nothing covers it here, and
        // a bit that no chunk covers counts as clear.
        if (!wantSet && from < firstBit) {
            *bit = static_cast<int>(from);  // a gap bit before this chunk: outside every chunk
            return false;
        }
        const int64_t scanEnd = hasBound ? std::min(endBit, boundEnd) : endBit;
        const int64_t found =
            ScanChunk(chunk, firstBit, std::max(from, firstBit), scanEnd, wantSet);
        if (found >= 0) {
            *bit = static_cast<int>(found);
            return false;
        }
        // The next chunk's gap test starts right behind this chunk.
        from = endBit;
        if (hasBound && from >= bound) {
            break;
        }
    }
    return true;
}

bool KSparseBitSet::FindLastSet(int slot, int* bit) const {
    if (!bit) {
        return false;
    }
    *bit = -1;
    if (slot < 0 || slot >= GetSlotCount() || !Slots()[slot]) {
        return false;
    }
    const Chunk* chunk = Slots()[slot];
    const uint32_t* words = Words(chunk);
    // Goes down from the top word. A chunk may hold nothing but zero words, because ClearBit
    // leaves emptied chunks in place; the answer is then false.
    for (int offset = chunk->wordCount - 1; offset >= 0; --offset) {
        if (words[offset]) {
            // The word is not 0 here, as __builtin_clz requires. For a word of 0x10 it counts 27
            // leading zeros, so high is 31 - 27 = 4; with firstWord 2 and offset 1 the bit is 3 *
            // 32 + 4 = 100.
            const int high = kWordBits - 1 - __builtin_clz(words[offset]);
            *bit = static_cast<int>(((int64_t{chunk->firstWord} + offset) << kWordShift) + high);
            return true;
        }
    }
    return false;
}

bool KSparseBitSet::FindLast(int* bit) const {
    // Slots are in ascending order, so the search starts at the last one and moves down past empty
    // slots and chunks without a set bit.
    for (int slot = GetSlotCount() - 1; slot >= 0; --slot) {
        if (FindLastSet(slot, bit)) {
            return true;
        }
    }
    // Needed for a set without slots, where FindLastSet never runs to store the -1.
    if (bit) {
        *bit = -1;
    }
    return false;
}

bool KSparseBitSet::IsBitSet(int bit) const {
    if (bit < 0) {
        return false;
    }
    const int word = bit >> kWordShift;
    for (int i = 0; i < GetSlotCount(); ++i) {
        const Chunk* chunk = Slots()[i];
        // The first chunk that covers the word decides; a word outside every chunk reads as clear.
        if (chunk && Holds(chunk, word, word)) {
            return (Words(chunk)[word - chunk->firstWord] >> (bit & (kWordBits - 1))) & 1u;
        }
    }
    return false;
}

// Finds or makes a chunk over the bit's word, then writes the word. Bit 70 is word 2, mask 1 << 6.
// False means a negative bit or no memory; a chunk added or widened before a failure holds only
// zeros in its new words.
bool KSparseBitSet::SetBit(int bit) {
    if (bit < 0) {
        return false;
    }
    const int word = bit >> kWordShift;
    const int slot = GetChunkFor(word, 1);
    if (slot < 0) {
        return false;
    }
    m_hint = -1;
    const Chunk* chunk = Slots()[slot];
    const int offset = word - chunk->firstWord;
    const uint32_t old = Words(chunk)[offset];
    const uint32_t mask = uint32_t{1} << (bit & (kWordBits - 1));
    // Returning before SetWord spares a shared chunk from being copied for a write that changes
    // nothing.
    if (old & mask) {
        return true;
    }
    return SetWord(slot, offset, old | mask) >= 0;
}

// Never adds a chunk: a bit that no chunk covers is clear already, which counts as success. False
// means a negative bit or a copy that could not be had.
bool KSparseBitSet::ClearBit(int bit) {
    if (bit < 0) {
        return false;
    }
    const int word = bit >> kWordShift;
    for (int slot = GetSlotCount() - 1; slot >= 0; --slot) {
        const Chunk* chunk = Slots()[slot];
        if (!chunk || !Holds(chunk, word, word)) {
            continue;
        }
        m_hint = -1;
        const int offset = word - chunk->firstWord;
        const uint32_t old = Words(chunk)[offset];
        const uint32_t mask = uint32_t{1} << (bit & (kWordBits - 1));
        if (!(old & mask)) {
            return true;
        }
        return SetWord(slot, offset, old & ~mask) >= 0;
    }
    return true;
}

// Answers the slot of a chunk covering the range, or -1 when memory runs out. Without a chunk that
// already covers it, the first chunk near the range is widened over it and becomes the
// accumulating one; later chunks near that one are folded into it. With none near, a zeroed chunk
// of just the range is inserted.
int KSparseBitSet::GetChunkFor(int firstWord, int wordCount) {
    const int64_t first = firstWord;
    const int64_t last = first + wordCount - 1;
    int accumulating = -1;
    bool haveWindow = false;
    int64_t windowFirst = 0;
    int64_t windowLast = 0;
    for (int i = 0; i < GetSlotCount();) {
        const Chunk* chunk = Slots()[i];
        if (!chunk) {
            ++i;
            continue;
        }
        if (Holds(chunk, first, last)) {
            return i;
        }
        if (!haveWindow) {
            // The window reaches 9 words to either side of the accumulating chunk, or of the
            // requested range while nothing accumulates yet.
            int64_t baseFirst = first;
            int64_t baseCount = wordCount;
            if (accumulating >= 0) {
                baseFirst = Slots()[accumulating]->firstWord;
                baseCount = Slots()[accumulating]->wordCount;
            }
            // Word 20 alone gives 11 to 29. Near bit 0 the window is shifted, not shortened: word
            // 3 alone gives 0 to 18.
            windowFirst = std::max<int64_t>(baseFirst - kMergeReach, 0);
            windowLast = windowFirst + std::max(baseCount + 2 * kMergeReach, kMinWindow) - 1;
            haveWindow = true;
        }
        // Two inclusive ranges overlap when each starts no later than the other ends.
        if (chunk->firstWord <= windowLast && LastWord(chunk) >= windowFirst) {
            const bool wasAccumulating = accumulating >= 0;
            if (!MergeChunk(firstWord, wordCount, i, &accumulating)) {
                return -1;
            }
            // The accumulating chunk may have grown, so its reach has to be worked out again. With
            // chunks at words 12 and 15 and word 20 requested, the first merge spans 12 to 20 and
            // its new window, 3 to 29, takes in word 15.
            haveWindow = false;
            if (wasAccumulating) {
                continue;  // the merged chunk's slot was removed; the next chunk moved into it
            }
        }
        ++i;
    }
    if (accumulating >= 0) {
        return accumulating;
    }
    return InsertChunk(firstWord, wordCount, 0);
}

// The first call, with *accumulating at -1, makes `slot` the target and widens it over the
// requested range. Later calls widen the target over the chunk in `slot`, OR that chunk's words
// into it and remove the slot.
bool KSparseBitSet::MergeChunk(int firstWord, int wordCount, int slot, int* accumulating) {
    const bool wasAccumulating = *accumulating >= 0;
    int64_t baseFirst = firstWord;
    int64_t baseLast = int64_t{firstWord} + wordCount - 1;
    if (wasAccumulating) {
        const Chunk* base = Slots()[*accumulating];
        baseFirst = base->firstWord;
        baseLast = LastWord(base);
    } else {
        *accumulating = slot;
    }
    const int target = *accumulating;
    const Chunk* merged = Slots()[slot];
    const int64_t unionFirst = std::min<int64_t>(baseFirst, merged->firstWord);
    const int64_t unionLast = std::max(baseLast, LastWord(merged));

    // The detach has to come before the reshape, which writes a slot of the directory. After a
    // reshape both the directory and the target belong to this set alone, so the detaches further
    // down have nothing left to allocate.
    const bool reshape = !Holds(Slots()[target], unionFirst, unionLast);
    if ((reshape || wasAccumulating) && !DetachDirectory()) {
        return false;
    }
    if (reshape && !ReshapeChunk(target, static_cast<int>(unionFirst),
                                 static_cast<int>(unionLast - unionFirst + 1), 0)) {
        return false;
    }
    if (slot != target && Slots()[slot] != Slots()[target]) {
        const Chunk* source = Slots()[slot];
        const uint32_t* from = Words(source);
        bool privateTarget = false;
        for (int k = 0; k < source->wordCount; ++k) {
            const int index = source->firstWord + k - Slots()[target]->firstWord;
            const uint32_t old = Words(Slots()[target])[index];
            // Every bit of the source word is in the target already.
            if ((old | from[k]) == old) {
                continue;
            }
            if (!privateTarget) {
                // Copy a shared target only when a word of it really changes.
                if (!DetachDirectory() || !DetachChunk(target)) {
                    return false;
                }
                // DetachDirectory may have replaced the slot array, so the source is looked up
                // again. Slot numbers stay valid, because a clone keeps every chunk at its
                // position.
                source = Slots()[slot];
                from = Words(source);
                privateTarget = true;
            }
            Words(Slots()[target])[index] = old | from[k];
        }
    }
    if (wasAccumulating) {
        return RemoveChunk(slot);
    }
    return true;
}

// The directory must be detached before the chunk. A chunk in a directory shared by two sets can
// have a refCount of 1; only cloning the directory raises it to 2, which makes DetachChunk copy
// it. In the other order the write would show in both sets.
int KSparseBitSet::SetWord(int slot, int offset, uint32_t word) {
    if (!DetachDirectory() || !DetachChunk(slot)) {
        return -1;
    }
    Words(Slots()[slot])[offset] = word;
    return slot;
}

// Puts a new chunk before the first one that starts at or after firstWord, which keeps the slots
// sorted. Answers its slot, or -1 when memory runs out.
int KSparseBitSet::InsertChunk(int firstWord, int wordCount, unsigned char fill) {
    if (!DetachDirectory()) {
        return -1;
    }
    int place = -1;
    int lastUsed = -1;
    for (int i = 0; i < GetSlotCount(); ++i) {
        if (const Chunk* chunk = Slots()[i]) {
            if (place < 0 && chunk->firstWord >= firstWord) {
                place = i;
            }
            lastUsed = i;
        }
    }
    // Made before any slot moves, so a failure leaves the order as it was.
    Chunk* fresh = MakeChunk(firstWord, wordCount, fill, nullptr);
    if (!fresh) {
        return -1;
    }
    if (place < 0) {
        // Behind every chunk: the first slot after the last one, growing only a full
        // directory (doubling at every append would grow it exponentially with the chunks).
        place = lastUsed + 1;
        if (place >= GetSlotCount() && !GrowDirectory()) {
            ReleaseChunk(fresh);
            return -1;
        }
    } else {
        // Make room at the place: the tail moves up by one slot, into the empty last slot or,
        // when the last slot is taken, into the first slot of a grown directory.
        const int count = GetSlotCount();
        // count is at least 1 here, since a place was found at a used slot.
        const bool full = Slots()[count - 1] != nullptr;
        if (full && !GrowDirectory()) {
            ReleaseChunk(fresh);
            return -1;
        }
        // With 4 slots, 3 of them used, and place 1, slots 1 and 2 move up (4 - 1 - 1 = 2). With
        // all 4 used, the directory has grown to 8 and slots 1 to 3 move (4 - 1 = 3).
        const int moved = full ? count - place : count - 1 - place;
        std::memmove(Slots() + place + 1, Slots() + place,
                     sizeof(Chunk*) * static_cast<size_t>(moved));
    }
    Slots()[place] = fresh;
    return place;
}

// Doubles the slots: 0, 1, 2, 4 and so on. The directory must not be shared, because reallocating
// can move the block and other holders would keep the old address; InsertChunk detaches first.
bool KSparseBitSet::GrowDirectory() {
    const int count = GetSlotCount();
    if (count >= kMaxSlots) {
        return false;
    }
    const int grown = count == 0 ? 1 : count * 2;
    const size_t bytes = DirectoryBytes(grown);
    Directory* directory =
        static_cast<Directory*>(m_directory ? Reallocate(m_directory, bytes) : Allocate(bytes));
    if (!directory) {
        return false;
    }
    // Only a first directory needs these set; a reallocated one is expected to bring its header
    // and slots along.
    if (!m_directory) {
        directory->firstWord = 0;
        directory->refCount = 1;
    }
    // Null marks an empty slot. Stray bytes here would be taken for chunks and released.
    std::memset(SlotsOf(directory) + count, 0, sizeof(Chunk*) * static_cast<size_t>(grown - count));
    directory->slotCount = grown;
    m_directory = directory;
    return true;
}

// Replaces the chunk by one of another range, keeping the words both have in common and filling
// the rest. The directory must already be this set's own.
bool KSparseBitSet::ReshapeChunk(int slot, int firstWord, int wordCount, unsigned char fill) {
    Chunk* old = Slots()[slot];
    Chunk* fresh = MakeChunk(firstWord, wordCount, fill, old);
    if (!fresh) {
        return false;
    }
    // Only now, since MakeChunk copies from the old chunk, and a failure has to leave it in its
    // slot.
    ReleaseChunk(old);
    Slots()[slot] = fresh;
    return true;
}

// Closes the gap by moving the later slots down by one, so a caller walking the slots must look at
// the same number again. An empty slot or one out of range counts as done.
bool KSparseBitSet::RemoveChunk(int slot) {
    const int count = GetSlotCount();
    if (slot < 0 || slot >= count || !Slots()[slot]) {
        return true;
    }
    if (!DetachDirectory()) {
        return false;
    }
    // Read after the detach, which may have replaced the array.
    Chunk** slots = Slots();
    ReleaseChunk(slots[slot]);
    std::memmove(slots + slot, slots + slot + 1,
                 sizeof(Chunk*) * static_cast<size_t>(count - slot - 1));
    // After the move the last pointer stands in two slots; left there, its chunk would be released
    // twice under one count.
    slots[count - 1] = nullptr;
    return true;
}

// Gives this set a directory of its own before a write. The chunks stay shared, each counting one
// holder more, until DetachChunk copies the one to be written.
bool KSparseBitSet::DetachDirectory() {
    if (!m_directory || m_directory->refCount <= 1) {
        return true;
    }
    Directory* copy = CloneDirectory(m_directory);
    if (!copy) {
        return false;
    }
    // Just drops one count, as another set still holds the old directory.
    ReleaseDirectory(m_directory);
    m_directory = copy;
    return true;
}

// Call it after DetachDirectory: it writes the slot, and the count tells of sharing only once the
// directory is private.
bool KSparseBitSet::DetachChunk(int slot) {
    Chunk* chunk = Slots()[slot];
    if (!chunk || chunk->refCount <= 1) {
        return true;
    }
    Chunk* copy = MakeChunk(chunk->firstWord, chunk->wordCount, 0, chunk);
    if (!copy) {
        return false;
    }
    ReleaseChunk(chunk);
    Slots()[slot] = copy;
    return true;
}

// `fill` is a byte repeated over all words; the words that `old` has in the new range are then
// laid over it. Null for an invalid range or when memory runs out. The new chunk counts one
// holder, the slot it is meant for.
KSparseBitSet::Chunk* KSparseBitSet::MakeChunk(int firstWord, int wordCount, unsigned char fill,
                                               const Chunk* old) {
    if (firstWord < 0 || wordCount < 1 || wordCount > kMaxWords) {
        return nullptr;
    }
    Chunk* chunk = static_cast<Chunk*>(Allocate(ChunkBytes(wordCount)));
    if (!chunk) {
        return nullptr;
    }
    chunk->firstWord = firstWord;
    chunk->wordCount = wordCount;
    chunk->refCount = 1;
    std::memset(Words(chunk), fill, sizeof(uint32_t) * static_cast<size_t>(wordCount));
    if (old) {
        const int64_t overlapFirst = std::max<int64_t>(firstWord, old->firstWord);
        const int64_t overlapLast = std::min(int64_t{firstWord} + wordCount - 1, LastWord(old));
        // For a new range of words 5 to 14 and an old one of 10 to 14, five words go from index 0
        // to index 5. Ranges that do not meet copy nothing.
        if (overlapFirst <= overlapLast) {
            std::memcpy(Words(chunk) + (overlapFirst - firstWord),
                        Words(old) + (overlapFirst - old->firstWord),
                        sizeof(uint32_t) * static_cast<size_t>(overlapLast - overlapFirst + 1));
        }
    }
    return chunk;
}

// Copies the slots but shares the chunks, counting each once more. Only a chunk whose count is at
// its limit gets a copy.
KSparseBitSet::Directory* KSparseBitSet::CloneDirectory(const Directory* directory) {
    const int count = directory->slotCount;
    Directory* copy = static_cast<Directory*>(Allocate(DirectoryBytes(count)));
    if (!copy) {
        return nullptr;
    }
    copy->firstWord = 0;
    copy->slotCount = count;
    copy->refCount = 1;
    Chunk** to = SlotsOf(copy);
    // ReleaseDirectory walks all slots if the loop fails half-way, so those not reached yet must
    // be null.
    std::memset(to, 0, sizeof(Chunk*) * static_cast<size_t>(count));
    Chunk* const* from = SlotsOf(directory);
    for (int i = 0; i < count; ++i) {
        Chunk* chunk = from[i];
        if (!chunk) {
            continue;
        }
        if (chunk->refCount < INT32_MAX) {
            ++chunk->refCount;
            to[i] = chunk;
        } else if (!(to[i] = MakeChunk(chunk->firstWord, chunk->wordCount, 0, chunk))) {
            // Also gives back the counts taken on the chunks so far.
            ReleaseDirectory(copy);
            return nullptr;
        }
    }
    return copy;
}

// Drops one holder; the last one releases each chunk and frees the block. Null is accepted, for an
// empty set.
void KSparseBitSet::ReleaseDirectory(Directory* directory) {
    if (!directory || --directory->refCount > 0) {
        return;
    }
    Chunk** slots = SlotsOf(directory);
    for (int i = 0; i < directory->slotCount; ++i) {
        ReleaseChunk(slots[i]);
    }
    Free(directory);
}

void KSparseBitSet::ReleaseChunk(Chunk* chunk) {
    // Empty slots arrive here as null.
    if (chunk && --chunk->refCount <= 0) {
        Free(chunk);
    }
}

// Null also when the library is not started, so writes that need memory fail then instead of
// crashing.
void* KSparseBitSet::Allocate(size_t size) {
    KMemoryPool* pool = CurrentPool(true);
    KHeapAllocator heap;
    return pool ? pool->Allocate(heap, size) : nullptr;
}

void* KSparseBitSet::Reallocate(void* pointer, size_t size) {
    KMemoryPool* pool = CurrentPool(true);
    KHeapAllocator heap;
    return pool ? pool->Reallocate(heap, pointer, size) : nullptr;
}

void KSparseBitSet::Free(void* pointer) {
    KHeapAllocator heap;
    // Never creates a pool just to free a block: a set destroyed after the library has stopped
    // goes through FreeDirect.
    if (KMemoryPool* pool = CurrentPool(false)) {
        pool->Free(heap, pointer);
    } else {
        KMemoryPool::FreeDirect(heap, pointer);
    }
}
