// An ordered list of owned objects that each leave by their kind's own disposal.
#pragma once

#include "foundation/KArray.h"

namespace detail {

/// What every owned list answers, so an owner can empty lists of different kinds in one order.
class KOwnedPointerListBase {
public:
    virtual ~KOwnedPointerListBase() = default;
    /// Number of objects held.
    virtual int GetCount() const = 0;
    /// Takes the objects out one at a time, from the first, disposing each, until the list is
    /// empty. A disposal may add or remove objects of this or any other list: each object is
    /// out of its list before its disposal starts, and the loop stops only at an empty list.
    virtual void DisposeAll() = 0;
};

/// Owned pointers of one kind in insertion order (blocks of 16), each disposed of through the
/// function given at construction (plain delete by default). The list owns what it holds and
/// disposes of what is left when it is destroyed.
template <typename T>
class KOwnedPointerList final : public KOwnedPointerListBase {
public:
    using Disposal = void (*)(T* object);

    explicit KOwnedPointerList(Disposal dispose = &DeleteObject) : m_items(16), m_dispose(dispose) {}
    ~KOwnedPointerList() override { DisposeAll(); }

    KOwnedPointerList(const KOwnedPointerList&) = delete;
    KOwnedPointerList& operator=(const KOwnedPointerList&) = delete;

    int GetCount() const override { return m_items.GetCount() - m_head; }
    /// The object at `index`; null outside 0 to count - 1.
    T* Get(int index) const { return index >= 0 && index < GetCount() ? m_items[m_head + index] : nullptr; }
    /// The index of `object`; -1 when the list does not hold it (or for null). Searched from
    /// the last, which is where recent objects are.
    int IndexOf(const T* object) const {
        if (!object) {
            return -1;
        }
        for (int i = m_items.GetCount() - 1; i >= m_head; --i) {
            if (m_items[i] == object) {
                return i - m_head;
            }
        }
        return -1;
    }

    /// Appends `object`, which the list then owns. False when memory runs out: the object is
    /// then disposed of, so it never leaks. A null object adds nothing (false).
    bool Add(T* object) {
        if (!object) {
            return false;
        }
        if (AppendGrowing(m_items, object) < 0) {
            m_dispose(object);
            return false;
        }
        return true;
    }
    /// Takes the object at `index` out of the list and hands it to the caller, who then owns
    /// it; later objects move up one place. Null outside the list.
    T* Take(int index) {
        if (index < 0 || index >= GetCount()) {
            return nullptr;
        }
        T* object = m_items[m_head + index];
        if (index > 0) {
            m_items.RemoveAt(m_head + index);
            return object;
        }
        // The first one leaves by moving the start, so emptying a long list from its first
        // object does not move the rest each time; the room is taken back now and then.
        m_items[m_head] = nullptr;
        ++m_head;
        if (m_head == m_items.GetCount()) {
            m_items.SetCount(0);
            m_head = 0;
        } else if (m_head >= 64 && m_head * 2 >= m_items.GetCount()) {
            const int count = GetCount();
            for (int i = 0; i < count; ++i) {
                m_items[i] = m_items[m_head + i];
            }
            m_items.SetCount(count);
            m_head = 0;
        }
        return object;
    }
    /// Takes `object` out and disposes of it. False, nothing touched, when it is not held.
    bool Dispose(T* object) {
        T* taken = Take(IndexOf(object));
        if (!taken) {
            return false;
        }
        m_dispose(taken);
        return true;
    }
    /// Takes the object at `index` out and disposes of it; nothing outside the list.
    void DisposeAt(int index) {
        if (T* taken = Take(index)) {
            m_dispose(taken);
        }
    }
    void DisposeAll() override {
        while (GetCount() > 0) {
            DisposeAt(0);
        }
    }
    /// DisposeAll from the last object to the first.
    void DisposeAllLastFirst() {
        while (GetCount() > 0) {
            DisposeAt(GetCount() - 1);
        }
    }

private:
    static void DeleteObject(T* object) { delete object; }

    KArray<T*> m_items;
    // Items before this index have left from the front and are no longer the list's.
    int m_head = 0;
    Disposal m_dispose;
};

}  // namespace detail
