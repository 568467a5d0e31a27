// Dictionary from unsigned 32-bit keys to pointers, sorted lazily, searched by halving.
#pragma once

#include <cstdint>

/// Pairs are kept in an array that is sorted by key (as unsigned numbers) on the first look-up
/// after a change; positions are positions in that sorted order. Several pairs may share a key;
/// which one a look-up finds is then not defined. Values are never owned.
class KIntMap {
public:
    /// Empty map; the pair array grows by `blockSize` pairs (below 1 counts as 1).
    explicit KIntMap(int blockSize = 20);
    /// Frees the pair array (not the values).
    ~KIntMap();

    KIntMap(const KIntMap&) = delete;
    KIntMap& operator=(const KIntMap&) = delete;

    /// Frees the pair array; count and block count become 0.
    void Clear();

    /// Appends a pair (no check for an existing key); returns 0, or -1 with nothing changed
    /// when memory runs out.
    int Add(uint32_t key, void* value);

    /// The value of a pair with `key`, or null; `index` receives its sorted position, or -1.
    void* Find(uint32_t key, int* index = nullptr);

    /// The value of the pair at sorted position `index`, its key through `key`; null (key
    /// untouched) outside 0 to count - 1.
    void* GetAt(int index, uint32_t* key = nullptr);

    /// Sorts the pairs by key when they changed since the last sort.
    void Sort();

    int GetCount() const { return m_count; }

private:
    struct Pair {
        uint32_t m_key;
        void* m_value;
    };

    Pair* m_items = nullptr;
    int m_count = 0;
    int m_blockCount = 0;
    int m_blockSize;
    bool m_dirty = false;
};
