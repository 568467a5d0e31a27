// KFirstIndexTable: 64-bit keys to the first list index given for each, behind look-up indexes over lists.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace detail {

/// Open addressing, doubled when half full. A table takes room with its first key: a scene
/// holds five, most of them never used. Keys are mixed before use, so serial numbers and hashes
/// alike spread. Growth throws std::bad_alloc when memory runs out; the caller then drops the
/// table (Reset before the next use).
class KFirstIndexTable {
public:
    /// Empties the table with room for `expected` keys (none: room is taken by the first Add).
    void Reset(size_t expected) {
        size_t size = expected == 0 ? 0 : kLeast;
        while (size < expected * 2) {
            size *= 2;
        }
        m_table.assign(size, Slot{0, -1});
        m_used = 0;
    }
    /// Records `index` for `key` unless the key has an index already (the first one stays).
    void Add(uint64_t key, int index) {
        if ((m_used + 1) * 2 > m_table.size()) {
            const std::vector<Slot> old = std::move(m_table);
            Reset(std::max(kLeast, old.size()));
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
    int Find(uint64_t key) const { return m_table.empty() ? -1 : m_table[SlotOf(key)].m_index; }

private:
    struct Slot {
        uint64_t m_key;
        int m_index;  // -1: empty
    };
    static constexpr size_t kLeast = 8;

    // The key's slot, or the empty slot where it would go.
    size_t SlotOf(uint64_t key) const {
        const size_t mask = m_table.size() - 1;
        size_t at = static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & mask;
        while (m_table[at].m_index >= 0 && m_table[at].m_key != key) {
            at = (at + 1) & mask;
        }
        return at;
    }

    std::vector<Slot> m_table;  // a power of two of slots, or none
    size_t m_used = 0;
};

}  // namespace detail
