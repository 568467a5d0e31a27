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

    int GetCount() const override { return m_items.GetCount(); }
    /// The object at `index`; null outside 0 to count - 1.
    T* Get(int index) const { return m_items.GetAt(index); }
    /// The index of `object`; -1 when the list does not hold it (or for null).
    int IndexOf(const T* object) const {
        if (!object) {
            return -1;
        }
        for (int i = 0; i < m_items.GetCount(); ++i) {
            if (m_items[i] == object) {
                return i;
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
        if (m_items.Add(object) < 0) {
            m_dispose(object);
            return false;
        }
        return true;
    }
    /// Takes the object at `index` out of the list and hands it to the caller, who then owns
    /// it; later objects move up one place. Null outside the list.
    T* Take(int index) {
        if (index < 0 || index >= m_items.GetCount()) {
            return nullptr;
        }
        T* object = m_items[index];
        m_items.RemoveAt(index);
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
        while (m_items.GetCount() > 0) {
            DisposeAt(0);
        }
    }
    /// DisposeAll from the last object to the first.
    void DisposeAllLastFirst() {
        while (m_items.GetCount() > 0) {
            DisposeAt(m_items.GetCount() - 1);
        }
    }

private:
    static void DeleteObject(T* object) { delete object; }

    KArray<T*> m_items;
    Disposal m_dispose;
};

}  // namespace detail
