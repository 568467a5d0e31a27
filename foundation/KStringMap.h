// Dictionary from zero-terminated text keys (copied) to pointers, sorted lazily, searched by halving.
#pragma once

/// Pairs are kept in an array that is sorted by key on the first look-up after a change;
/// positions taken and returned by the look-ups are positions in that sorted order. Several
/// pairs may share a key; which one a look-up finds is then not defined. Keys compare ignoring
/// ASCII case unless the map is made case-sensitive. Values are never owned.
class KStringMap {
public:
    /// Empty map; the pair array grows by `blockSize` pairs (below 1 counts as 1).
    explicit KStringMap(int blockSize = 20, bool caseSensitive = false);
    /// Frees every key and the pair array (not the values).
    ~KStringMap();

    KStringMap(const KStringMap&) = delete;
    KStringMap& operator=(const KStringMap&) = delete;

    /// Frees every key and the pair array; count and block count become 0.
    void Clear();

    /// Appends a pair with a heap copy of `key` (no check for an existing key) and returns the
    /// new count. Returns -1 and changes nothing for a null key or when memory runs out.
    int Add(const char* key, void* value);

    /// The value of a pair with `key`, or null when there is none (or the key is null); `index`
    /// receives the pair's sorted position, or -1.
    void* Find(const char* key, int* index = nullptr);

    /// The value of the pair at sorted position `index`, its key through `key`; null (and a null
    /// key) outside 0 to count - 1.
    void* GetAt(int index, const char** key = nullptr);

    /// The value slot of the pair at sorted position `index`, through which the caller may
    /// replace the value. Outside 0 to count - 1 it is a spare slot of this map holding null,
    /// which no pair reads.
    void*& GetValueRef(int index);

    /// Frees the key of the pair at sorted position `index` and closes the gap; returns the new
    /// count. An index outside 0 to count - 1 changes nothing and returns the count.
    int RemoveAt(int index);

    /// Removes one pair with `key` whose value is not null; false when there is none.
    bool Remove(const char* key);

    /// Sorts the pairs by key when they changed since the last sort.
    void Sort();

    int GetCount() const { return m_count; }

    /// Case-sensitive maps compare keys as unsigned bytes; the others fold A to Z to a to z first.
    void SetCaseSensitive(bool caseSensitive);
    bool IsCaseSensitive() const { return m_caseSensitive; }

private:
    struct Pair {
        char* m_key;
        void* m_value;
    };

    Pair* m_items = nullptr;
    int m_count = 0;
    int m_blockCount = 0;
    int m_blockSize;
    bool m_dirty = false;
    bool m_caseSensitive;
    void* m_spareValue = nullptr;
};
