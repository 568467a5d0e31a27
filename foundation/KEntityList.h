// Entity lists: small integer indices for objects and their properties, lowest free first.
#pragma once

#include "foundation/KArray.h"
#include "foundation/KObject.h"
#include "foundation/KPlugHandle.h"
#include "foundation/KSparseBitSet.h"

class KProperty;

/// Hands out indices to the objects entered into it, from 0 upward, reusing freed ones first,
/// and keeps the objects reachable by index. An object's properties that carry definition
/// flag kEntityPropertyFlag get indices of their own, from a second index set, recorded in
/// their definition. Index sets need the library started (KFbxStartLibrary).
///
/// Slots hold weak handles, so an object or property that died without leaving reads as null.
/// A list that dies first clears the list and index of every object still in it.
class KEntityList : public KObject {
public:
    /// Property definition flag of the properties that take part.
    static constexpr unsigned int kEntityPropertyFlag = 0x10;
    /// The largest object index; a property's index is kept in 16 bits, so 32767 is its
    /// largest.
    static constexpr int kMaxObjectIndex = 0x7FFFFFFE;
    static constexpr int kMaxPropertyIndex = 0x7FFF;

    KEntityList();
    /// Every object still in the list is told it has left (list none, index -1).
    ~KEntityList() override;

    const KClassInfo* GetClassInfo() const override;
    /// Lets every object in the list leave it, then as KObject.
    void PrepareDestroy() override;

    /// Enters `object` at the lowest free index (an object already in another list leaves
    /// that one first; one already in this list keeps its index) and returns the index. Its
    /// participating properties get property indices; one for which none is left keeps -1.
    /// -1, nothing entered, for null, when no index is left, while the library is stopped,
    /// or when memory runs out.
    int AddEntity(KObject* object);
    /// Gives the object's index (and its participating properties' indices) back; nothing
    /// for an object that is not in this list.
    void RemoveEntity(KObject* object);

    /// The object at `index`; null for a free index, one outside the list, or a dead object.
    KObject* GetObjectAt(int index) const;
    /// One past the highest index handed out so far.
    int GetObjectSlotCount() const { return m_objects.GetCount(); }
    /// The property at property index `index`; null when none.
    KProperty* GetPropertyAt(int index) const;
    int GetPropertySlotCount() const { return m_properties.GetCount(); }

    bool IsObjectIndexUsed(int index) const { return m_objectBits.IsBitSet(index); }
    bool IsPropertyIndexUsed(int index) const { return m_propertyBits.IsBitSet(index); }

private:
    // The lowest clear bit of `bits`; -1 when the lowest is above `maxIndex`.
    static int LowestFree(const KSparseBitSet& bits, int maxIndex);
    // Stores `handle` at `index`, growing the slots; false when they cannot grow.
    static bool Store(KArray<KPlugHandle>& slots, int index, const KPlugHandle& handle);
    void EnterProperties(KObject* object);
    void LeaveProperties(KObject* object);
    void ReleaseAll();

    KSparseBitSet m_objectBits;
    KArray<KPlugHandle> m_objects;
    KSparseBitSet m_propertyBits;
    KArray<KPlugHandle> m_properties;
};
