// KSparseSlots: the slots of a large fixed table that hold something, kept by increasing index.
#pragma once

#include <algorithm>
#include <new>
#include <vector>

/// The slots of a fixed table that hold a value, by increasing index: a character names a
/// handful of its 191 links, a rig a few dozen of its 616 auxiliary slots. An index is checked by
/// the caller.
template <typename T>
class KSparseSlots {
public:
    struct Slot {
        int m_index;
        T m_value;
    };

    /// The value of slot `index`; null when it holds none.
    T* Find(int index) { return FindIn(m_slots, index); }
    const T* Find(int index) const { return FindIn(m_slots, index); }
    /// The value of slot `index`, a new T held there when it holds none; null (nothing changed)
    /// when memory runs out.
    T* Hold(int index) {
        const auto at = PlaceIn(m_slots, index);
        if (at != m_slots.end() && at->m_index == index) {
            return &at->m_value;
        }
        try {
            return &m_slots.insert(at, Slot{index, T()})->m_value;
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }
    /// Slot `index` holds nothing any more.
    void Drop(int index) {
        const auto at = PlaceIn(m_slots, index);
        if (at != m_slots.end() && at->m_index == index) {
            m_slots.erase(at);
        }
    }
    /// Every slot for which `drop(index, value)` answers true holds nothing any more; `drop` sees
    /// each slot once, in order.
    template <typename Predicate>
    void DropIf(Predicate drop) {
        m_slots.erase(std::remove_if(m_slots.begin(), m_slots.end(),
                                     [&drop](Slot& slot) { return drop(slot.m_index, slot.m_value); }),
                      m_slots.end());
    }
    void Clear() { m_slots.clear(); }
    /// Gives back the room beyond the slots held (kept when memory runs out), for a record filled
    /// at once and then kept long.
    void ShrinkToFit() { m_slots.shrink_to_fit(); }

    typename std::vector<Slot>::const_iterator begin() const { return m_slots.begin(); }
    typename std::vector<Slot>::const_iterator end() const { return m_slots.end(); }

private:
    template <typename Slots>
    static auto PlaceIn(Slots& slots, int index) {
        return std::lower_bound(slots.begin(), slots.end(), index,
                                [](const Slot& slot, int wanted) { return slot.m_index < wanted; });
    }
    template <typename Slots>
    static auto FindIn(Slots& slots, int index) -> decltype(&slots.begin()->m_value) {
        const auto at = PlaceIn(slots, index);
        return at != slots.end() && at->m_index == index ? &at->m_value : nullptr;
    }

    std::vector<Slot> m_slots;
};
