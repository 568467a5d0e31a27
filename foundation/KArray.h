// Typed view of a KBaseArray: item i is element i of a T array at the base's storage.
#pragma once

#include <cstring>

#include "foundation/KBaseArray.h"

/// Items are copied in and out as bytes, never constructed or destroyed by the array; T is a
/// pointer, a number or a small record of those. Destroying a `KArray` is `~KBaseArray`.
template <typename T>
class KArray : public KBaseArray {
public:
    /// Empty array of T items; a block size below 1 counts as 1.
    explicit KArray(int blockSize = 16) : KBaseArray(blockSize, static_cast<int>(sizeof(T))) {}

    /// The items as a T array; null when nothing is held. Insertions may move it.
    T* GetArray() { return static_cast<T*>(KBaseArray::GetArray()); }
    const T* GetArray() const { return static_cast<const T*>(KBaseArray::GetArray()); }

    /// Item `index`, without a range check: callers stay within 0 to count - 1.
    T& operator[](int index) { return GetArray()[index]; }
    const T& operator[](int index) const { return GetArray()[index]; }

    /// A copy of item `index`; a value-initialised T (null for pointers) outside 0 to count - 1.
    T GetAt(int index) const { return index >= 0 && index < GetCount() ? GetArray()[index] : T(); }

    /// Copies `item` in at `index` (beyond the count appends); returns the index used, or -1
    /// with nothing changed for a negative index or when the storage cannot grow.
    /// Hides the byte form of `KBaseArray`: typed callers pass items, not addresses.
    int InsertAt(int index, const T& item) { return KBaseArray::InsertAt(index, &item); }

    /// Appends a copy of `item`; returns its index, or -1 with nothing changed when the
    /// storage cannot grow.
    int Add(const T& item) {
        if (void* at = AppendInRoom()) {
            std::memcpy(at, &item, sizeof(T));
            return GetCount() - 1;
        }
        return KBaseArray::InsertAt(GetCount(), &item);
    }

    /// Appends `n` items that `fill` writes, every one of them, through the T* it is given: the
    /// items are written once, with no zero fill before. False, nothing changed and `fill` not
    /// called, when the storage cannot grow; n below 1 appends nothing and is true.
    template <typename Fill>
    bool AppendFilled(int n, Fill fill) {
        if (n < 1) {
            return true;
        }
        T* items = static_cast<T*>(GrowUnfilled(n));
        if (items == nullptr) {
            return false;
        }
        fill(items);
        return true;
    }

    /// Index of the first item equal to `item` (by T's operator==), or -1.
    int Find(const T& item) const {
        for (int i = 0; i < GetCount(); ++i) {
            if (GetArray()[i] == item) {
                return i;
            }
        }
        return -1;
    }
};

namespace detail {

/// Inserts `item` at `index` (beyond the count appends); a long array grows by half at once
/// rather than one block at a time, which would copy it once per block. Returns the index,
/// -1 when memory runs out.
template <typename T>
int InsertGrowing(KArray<T>& items, int index, const T& item) {
    const int count = items.GetCount();
    if (count >= 64 && count >= items.GetCapacity()) {
        items.ReserveRoom(count + count / 2);  // when it cannot be had, the one block of InsertAt may still do
    }
    return items.InsertAt(index, item);
}

/// `InsertGrowing` at the end.
template <typename T>
int AppendGrowing(KArray<T>& items, const T& item) {
    return InsertGrowing(items, items.GetCount(), item);
}

}  // namespace detail
