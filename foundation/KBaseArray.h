// Growable array of fixed-size items whose storage grows by whole blocks of items.
#pragma once

/// Items are plain bytes: the array copies them with a byte copy and never constructs or
/// destroys them. Storage grows by one block at a time and only `Clear` gives it back.
/// Size arithmetic that would overflow and failed allocations leave the array as it was.
class KBaseArray {
public:
    /// Empty array without storage; a block size below 1 counts as 1.
    KBaseArray(int blockSize, int itemSize);
    /// Frees the storage (never the things that pointer items point to).
    ~KBaseArray();

    // Copying would share the storage; the owners copy items explicitly.
    KBaseArray(const KBaseArray&) = delete;
    KBaseArray& operator=(const KBaseArray&) = delete;

    /// Copies one item from `item` in at `index` (an index beyond the count appends; the items
    /// behind move up) and returns the index used. Returns -1 and changes nothing for a negative
    /// index, a null item, or when the storage cannot grow.
    int InsertAt(int index, const void* item);

    /// Removes item `index`; the items behind it move down. Returns the new count; an index
    /// outside 0 to count - 1 changes nothing and returns the count.
    int RemoveAt(int index);

    /// Frees the storage; count and block count become 0.
    void Clear();

    /// Appends `n` zero-filled items and returns n (0 for n = 0, nothing changed). Returns -1 and
    /// changes nothing for a negative n, an overflowing size, or when the storage cannot grow.
    int Grow(int n);

    /// Appends `n` items whose bytes are left as the storage holds them, for a caller that writes
    /// every one of them at once (no zero fill to be written over). Returns the first new item;
    /// null, nothing changed, for n below 1, an overflowing size, or when the storage cannot grow.
    void* GrowUnfilled(int n);

    /// A larger count grows by the difference (new items are zero); a smaller one only lowers
    /// the count and keeps the storage. Returns false and changes nothing for a negative count
    /// or when growing fails.
    bool SetCount(int count);

    /// Storage for `items` items in all, in whole blocks taken in one step; false, nothing changed, when it cannot be had.
    bool ReserveRoom(int items) { return items <= GetCapacity() || Reserve((items + static_cast<long long>(m_blockSize) - 1) / m_blockSize); }

    /// Lends an array that holds no storage yet room for `items` items in its holder's memory,
    /// which must outlive it: the items live there until they outgrow it (then they move to
    /// storage of the array's own, in blocks), and neither growth nor `Clear` gives it back.
    void UseRoom(void* room, int items);

    /// Empties the array and sets it up for 32-bit integer items with the given block size
    /// (below 1 counts as 1).
    void InitIntArray(int blockSize);

    int GetCount() const { return m_count; }
    /// Number of blocks of storage held.
    int GetBlockCount() const { return m_blockCount < 0 ? 0 : m_blockCount; }
    /// Items per block (at least 1).
    int GetBlockSize() const { return m_blockSize; }
    int GetItemSize() const { return m_itemSize; }
    /// Items the storage holds: block count times block size.
    int GetCapacity() const { return m_blockCount < 0 ? -m_blockCount : m_blockCount * m_blockSize; }
    /// The place of one more item at the end, the count raised, when the storage has room for
    /// it; null, nothing changed, when it has none.
    void* AppendInRoom() {
        return m_count < GetCapacity() ? static_cast<char*>(m_data) + static_cast<long long>(m_count++) * m_itemSize
                                       : nullptr;
    }

    /// The storage: item i starts at byte i * item size. Null when nothing is held; any
    /// insertion or growth may move it.
    void* GetArray() { return m_data; }
    const void* GetArray() const { return m_data; }

private:
    // Re-allocates the storage for `blockCount` blocks; false (nothing changed) when the size
    // overflows or the heap refuses.
    [[nodiscard]] bool Reserve(long long blockCount);
    // Makes room for `n` (1 or more) items after the count; the byte offset of the first, or -1
    // (nothing changed) when the size overflows or the storage cannot grow. `itemsUsed`
    // receives the items that the blocks up to the new count hold (lent room: at most its own).
    long long RoomFor(int n, long long* itemsUsed);

    int m_count = 0;
    int m_blockCount = 0;  // minus the items of lent storage (UseRoom)
    int m_blockSize;
    int m_itemSize;
    void* m_data = nullptr;
};
