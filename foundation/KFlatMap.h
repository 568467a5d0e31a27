// KFlatMap: a hash map of small keys (integers, pointers) to small values, in one array.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <vector>

/// Keys and values live in one array of slots (open addressing, linear probing), so an entry
/// costs no allocation of its own: the array grows by doubling, at most half full. A key is an
/// integer or a pointer; a value is copied. Erasing moves later entries of the same run back, so
/// no marker of a removed entry is left. Nothing is kept in any order: only look-ups are offered.
/// Growth that finds no memory throws std::bad_alloc, as the standard containers do.
template <typename Key, typename Value>
class KFlatMap {
    static_assert(std::is_integral<Key>::value || std::is_pointer<Key>::value, "small keys only");

public:
    size_t size() const { return m_count; }
    bool empty() const { return m_count == 0; }

    /// The value of `key`; null when the key is not held.
    Value* Find(Key key) { return const_cast<Value*>(static_cast<const KFlatMap&>(*this).Find(key)); }
    const Value* Find(Key key) const {
        if (m_count == 0) {
            return nullptr;
        }
        for (size_t slot = Home(key);; slot = Next(slot)) {
            const Slot& entry = m_slots[slot];
            if (!entry.m_used) {
                return nullptr;
            }
            if (entry.m_key == key) {
                return &entry.m_value;
            }
        }
    }

    /// Adds `key` with `value` when it is not held; returns false, nothing changed, when it is.
    bool Insert(Key key, const Value& value) {
        bool added = false;
        Value& held = Place(key, added);
        if (added) {
            held = value;
        }
        return added;
    }

    /// The value of `key`, made (value-initialised) when the key is not held.
    Value& operator[](Key key) {
        bool added = false;
        return Place(key, added);
    }

    /// Removes `key`; false when it is not held.
    bool Erase(Key key) {
        if (m_count == 0) {
            return false;
        }
        size_t hole = Home(key);
        while (m_slots[hole].m_key != key) {
            if (!m_slots[hole].m_used) {
                return false;
            }
            hole = Next(hole);
        }
        if (!m_slots[hole].m_used) {
            return false;
        }
        // Later entries of the run whose home is not between the hole and themselves move back
        // into it, so that every entry stays reachable from its home without a gap.
        for (size_t slot = Next(hole); m_slots[slot].m_used; slot = Next(slot)) {
            const size_t home = Home(m_slots[slot].m_key);
            const bool homeInRange = hole <= slot ? (hole < home && home <= slot) : (hole < home || home <= slot);
            if (!homeInRange) {
                m_slots[hole] = m_slots[slot];
                hole = slot;
            }
        }
        m_slots[hole] = Slot();
        --m_count;
        return true;
    }

    void clear() {
        m_slots.clear();
        m_slots.shrink_to_fit();
        m_count = 0;
    }

private:
    struct Slot {
        Key m_key{};
        Value m_value{};
        bool m_used = false;
    };

    size_t Home(Key key) const {
        uint64_t bits;
        if constexpr (std::is_pointer<Key>::value) {
            bits = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(key));
        } else {
            bits = static_cast<uint64_t>(key);
        }
        // Multiplicative hashing: the high bits of the product mix every bit of the key.
        return static_cast<size_t>((bits * 0x9E3779B97F4A7C15ull) >> m_shift);
    }
    size_t Next(size_t slot) const { return (slot + 1) & (m_slots.size() - 1); }

    Value& Place(Key key, bool& added) {
        if ((m_count + 1) * 2 > m_slots.size()) {
            Grow();
        }
        size_t slot = Home(key);
        while (m_slots[slot].m_used) {
            if (m_slots[slot].m_key == key) {
                return m_slots[slot].m_value;
            }
            slot = Next(slot);
        }
        Slot& entry = m_slots[slot];
        entry.m_key = key;
        entry.m_value = Value();
        entry.m_used = true;
        ++m_count;
        added = true;
        return entry.m_value;
    }

    void Grow() {
        const size_t capacity = m_slots.empty() ? 16 : m_slots.size() * 2;
        std::vector<Slot> old(capacity);
        old.swap(m_slots);
        unsigned bits = 0;
        while ((size_t{1} << bits) < capacity) {
            ++bits;
        }
        m_shift = 64 - bits;
        m_count = 0;
        for (const Slot& entry : old) {
            if (entry.m_used) {
                bool added = false;
                Place(entry.m_key, added) = entry.m_value;
            }
        }
    }

    std::vector<Slot> m_slots;
    size_t m_count = 0;
    unsigned m_shift = 64;
};
