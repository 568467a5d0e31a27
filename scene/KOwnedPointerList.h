// Ordered lists of pointers: one that does not own what it holds, and one that owns its objects
// and lets each leave by its kind's own disposal.
#pragma once

#include <memory>
#include <new>
#include <utility>

#include "foundation/KArray.h"
#include "foundation/KFlatMap.h"

namespace detail {

/// Pointers in insertion order (blocks of 16), held and never owned: taking one out or emptying
/// the list leaves the object as it is. Null is never held.
///
/// A long list also keeps where each object lies, so that finding an object by its address and
/// taking it out do not walk the list: a manager whose nodes are destroyed one by one, oldest
/// first, would otherwise search its whole list for each, and a scene that is given many poses
/// would search its poses for each. An object taken from the middle of such a list leaves a
/// hole instead of moving the ones after it; the holes are closed up together when an index is
/// next asked for or when they outnumber the objects.
template <typename T>
class KPointerList {
public:
    KPointerList() : m_items(16) {}
    KPointerList(const KPointerList&) = delete;
    KPointerList& operator=(const KPointerList&) = delete;

    int GetCount() const { return m_items.GetCount() - m_head - m_holes; }
    /// The object at `index`; null outside 0 to count - 1.
    T* Get(int index) const {
        if (index < 0 || index >= GetCount()) {
            return nullptr;
        }
        CloseHoles();
        return m_items[m_head + index];
    }
    /// The index of `object`; -1 when the list does not hold it (or for null). Searched from
    /// the last, which is where recent objects are.
    int IndexOf(const T* object) const {
        const int slot = SlotOf(object);
        if (slot < 0) {
            return -1;
        }
        if (m_holes > 0) {
            CloseHoles();
            return SlotOf(object) - m_head;
        }
        return slot - m_head;
    }
    /// Whether the list holds `object`.
    bool Contains(const T* object) const { return SlotOf(object) >= 0; }

    /// Appends `object`. False, nothing changed, for null or when memory runs out.
    bool Add(T* object) {
        if (!object) {
            return false;
        }
        const int slot = AppendGrowing(m_items, object);
        if (slot < 0) {
            return false;
        }
        Index(object, slot);
        return true;
    }
    void UseRoom(T** room, int items) { m_items.UseRoom(room, items); }  // KBaseArray::UseRoom
    /// Takes the object at `index` out of the list; later objects move up one place. Null
    /// outside the list.
    T* Take(int index) {
        if (index < 0 || index >= GetCount()) {
            return nullptr;
        }
        CloseHoles();
        return TakeSlot(m_head + index);
    }
    /// Takes `object` out of the list; null, nothing touched, when the list does not hold it.
    T* TakeObject(const T* object) {
        const int slot = SlotOf(object);
        return slot < 0 ? nullptr : TakeSlot(slot);
    }
    /// Takes every object out.
    void Clear() {
        m_items.SetCount(0);
        m_head = 0;
        m_holes = 0;
        m_places.reset();
        m_unindexed = false;
    }

private:
    // Lists shorter than this are searched; from this length on, each object's place is kept.
    static constexpr int kIndexFrom = 64;
    using Places = KFlatMap<const T*, int>;

    // The slot of `object` in m_items; -1 when it is not held.
    int SlotOf(const T* object) const {
        if (!object) {
            return -1;
        }
        if (m_places) {
            const int* found = m_places->Find(object);
            return found ? *found : -1;
        }
        for (int i = m_items.GetCount() - 1; i >= m_head; --i) {
            if (m_items[i] == object) {
                return i;
            }
        }
        return -1;
    }

    // Records the place of an object just appended at `slot`; starts keeping places once the
    // list is long. Without memory for it, or when an object is held twice (the places then
    // could not tell its entries apart), the list is searched as a short one is.
    void Index(const T* object, int slot) {
        if (m_unindexed) {
            return;
        }
        try {
            if (!m_places) {
                if (GetCount() < kIndexFrom) {
                    return;
                }
                CloseHoles();
                Places places;
                for (int i = m_head; i < m_items.GetCount(); ++i) {
                    if (!places.Insert(m_items[i], i)) {
                        m_unindexed = true;
                        return;
                    }
                }
                m_places.reset(new Places(std::move(places)));
                return;
            }
            if (!m_places->Insert(object, slot)) {
                DropPlaces();
            }
        } catch (const std::bad_alloc&) {
            DropPlaces();
        }
    }
    void DropPlaces() {
        m_places.reset();
        CloseHoles();
        m_unindexed = true;
    }

    // Takes the object out of `slot`. The first one leaves by moving the start, so emptying a
    // long list from its first object does not move the rest each time; another one but the
    // last leaves a hole when places are kept (moving the rest would move their places), else
    // the rest move up. The room is taken back now and then.
    T* TakeSlot(int slot) {
        T* object = m_items[slot];
        if (m_places) {
            m_places->Erase(object);
        }
        if (slot != m_head && (!m_places || slot == m_items.GetCount() - 1)) {
            m_items.RemoveAt(slot);  // the last one moves no other
            return object;
        }
        m_items[slot] = nullptr;
        if (slot != m_head) {
            ++m_holes;
        }
        // Holes that the start reaches are behind it now.
        while (m_head < m_items.GetCount() && !m_items[m_head]) {
            m_holes -= m_head != slot ? 1 : 0;
            ++m_head;
        }
        if (m_head == m_items.GetCount()) {
            m_items.SetCount(0);
            m_head = 0;
            m_holes = 0;
        } else if ((m_head >= 64 && m_head * 2 >= m_items.GetCount()) || m_holes > GetCount()) {
            CloseHoles(true);
        }
        return object;
    }

    // Moves the objects to the front, closing the holes, and notes their new places; with
    // `always`, also when there is no hole (to take back the room before the start).
    void CloseHoles(bool always = false) const {
        if (m_holes == 0 && !always) {
            return;
        }
        int count = 0;
        for (int i = m_head; i < m_items.GetCount(); ++i) {
            if (m_items[i]) {
                m_items[count++] = m_items[i];
            }
        }
        m_items.SetCount(count);
        m_head = 0;
        m_holes = 0;
        if (m_places) {
            for (int i = 0; i < count; ++i) {
                if (int* found = m_places->Find(m_items[i])) {
                    *found = i;
                }
            }
        }
    }

    // Holes and the start are closed up by lookups of a const list: no answer changes.
    mutable KArray<T*> m_items;
    // Items before this index have left from the front and are no longer the list's.
    mutable int m_head = 0;
    // Null entries at or after the start: objects taken from the middle of an indexed list.
    mutable int m_holes = 0;
    // Where each object lies in m_items, for a long list; null for a short one.
    std::unique_ptr<Places> m_places;
    bool m_unindexed = false;
};

/// What every owned list answers, so an owner can empty lists of different kinds in one order.
class KOwnedPointerListBase {
public:
    virtual ~KOwnedPointerListBase() = default;
    virtual int GetCount() const = 0;
    /// Takes the objects out one at a time, from the first, disposing each, until the list is
    /// empty. A disposal may add or remove objects of this or any other list: each object is
    /// out of its list before its disposal starts, and the loop stops only at an empty list.
    virtual void DisposeAll() = 0;
};

/// Owned pointers of one kind, a `KPointerList` whose objects are each disposed of through the
/// function given at construction (plain delete by default). The list owns what it holds and
/// disposes of what is left when it is destroyed; Take and TakeObject hand an object over to
/// the caller, who then owns it.
template <typename T>
class KOwnedPointerList final : public KOwnedPointerListBase, private KPointerList<T> {
    using List = KPointerList<T>;

public:
    using Disposal = void (*)(T* object);

    explicit KOwnedPointerList(Disposal dispose = &DeleteObject) : m_dispose(dispose) {}
    ~KOwnedPointerList() override { DisposeAll(); }

    int GetCount() const override { return List::GetCount(); }
    using List::Contains;
    using List::Get;
    using List::IndexOf;
    using List::Take;
    using List::TakeObject;
    using List::UseRoom;

    /// Appends `object`, which the list then owns. False when memory runs out: the object is
    /// then disposed of, so it never leaks. A null object adds nothing (false).
    bool Add(T* object) {
        if (!object) {
            return false;
        }
        if (List::Add(object)) {
            return true;
        }
        m_dispose(object);
        return false;
    }
    /// Takes `object` out and disposes of it. False, nothing touched, when it is not held.
    bool Dispose(T* object) {
        T* taken = TakeObject(object);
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

    Disposal m_dispose;
};

}  // namespace detail
