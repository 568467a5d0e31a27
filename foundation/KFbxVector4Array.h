// KFbxVector4Array: a typed array of KFbxVector4 items (control points, normals).
#pragma once

#include "foundation/KArray.h"
#include "foundation/KFbxVector4.h"

#include <type_traits>

// The array moves its items as bytes.
static_assert(std::is_trivially_copyable_v<KFbxVector4> && sizeof(KFbxVector4) == 32);

/// A `KArray` of 32-byte `KFbxVector4` items, block size 16 unless given (geometries use 256 for
/// their control points). Look-ups compare with `KFbxVector4::IsEqual3`.
class KFbxVector4Array : public KArray<KFbxVector4> {
public:
    /// Empty array; a block size below 1 counts as 1.
    explicit KFbxVector4Array(int blockSize = 16) : KArray<KFbxVector4>(blockSize) {}

    /// Copies `vector` in at `index` (beyond the count appends); returns the index used, or -1
    /// with nothing changed for a negative index or when the storage cannot grow.
    int InsertAt(int index, const KFbxVector4& vector);
    /// Appends a copy of `vector`; returns its index, or -1 when the storage cannot grow.
    int Add(const KFbxVector4& vector);

    /// Address of item `index`; no range check (callers stay within 0 to count - 1).
    KFbxVector4* GetAddress(int index) { return GetArray() + index; }
    const KFbxVector4* GetAddress(int index) const { return GetArray() + index; }

    /// Index of the first item after `index` that is IsEqual3 to `vector`, or -1. An index
    /// below -1 searches from item 0.
    int FindAfter(int index, const KFbxVector4& vector) const;
    /// FindAfter(-1, vector): the first matching item from item 0, or -1.
    int Find(const KFbxVector4& vector) const { return FindAfter(-1, vector); }
};
