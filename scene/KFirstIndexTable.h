// KFirstIndexTable: 64-bit keys to the first list index given for each, behind look-up indexes over lists.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace detail {

/// Open addressing, doubled when half full. Up to 64 keys fit the room kept in the object
/// itself, so the usual small table allocates nothing. Keys are mixed before use, so serial
/// numbers and hashes alike spread. Growth past the inline room throws std::bad_alloc when
/// memory runs out; the caller then drops the table (Reset before the next use).
class KFirstIndexTable {
public:
    KFirstIndexTable() = default;
    KFirstIndexTable(const KFirstIndexTable&) = delete;  // the table may point into the object
    KFirstIndexTable& operator=(const KFirstIndexTable&) = delete;

    /// Empties the table with room for `expected` keys.
    void Reset(size_t expected) {
        size_t size = kInline;
        while (size < expected * 2) {
            size *= 2;
        }
        Resize(size);
    }
    /// Records `index` for `key` unless the key has an index already (the first one stays).
    void Add(uint64_t key, int index) {
        if ((m_used + 1) * 2 > m_size) {
            const std::vector<Slot> old(m_table, m_table + m_size);
            Resize(m_size * 2);
            for (const Slot& slot : old) {
                if (slot.m_index >= 0) {
                    Add(slot.m_key, slot.m_index);
                }
            }
        }
        Slot& slot = m_table[SlotOf(key)];
        if (slot.m_index < 0) {
            slot = Slot{key, index};
            ++m_used;
        }
    }
    /// The first index recorded for `key`; -1 when none, and before the first Reset.
    int Find(uint64_t key) const { return m_size == 0 ? -1 : m_table[SlotOf(key)].m_index; }

private:
    struct Slot {
        uint64_t m_key;
        int m_index;  // -1: empty
    };
    static constexpr size_t kInline = 128;

    // Empties the table with `size` slots (a power of two, kInline at least).
    void Resize(size_t size) {
        if (size <= kInline) {
            m_heap.clear();
            m_table = m_inline;
            size = kInline;
        } else {
            m_heap.assign(size, Slot{0, -1});
            m_table = m_heap.data();
        }
        m_size = size;
        m_used = 0;
        std::fill(m_table, m_table + m_size, Slot{0, -1});
    }
    // The key's slot, or the empty slot where it would go.
    size_t SlotOf(uint64_t key) const {
        const size_t mask = m_size - 1;
        size_t at = static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & mask;
        while (m_table[at].m_index >= 0 && m_table[at].m_key != key) {
            at = (at + 1) & mask;
        }
        return at;
    }

    Slot m_inline[kInline];
    std::vector<Slot> m_heap;
    Slot* m_table = nullptr;
    size_t m_size = 0;
    size_t m_used = 0;
};

}  // namespace detail
