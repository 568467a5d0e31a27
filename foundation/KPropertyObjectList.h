// KPropertyObjectList: a property whose value is the ordered list of objects connected to it.
#pragma once

#include <cstdint>

#include "foundation/KClassId.h"
#include "foundation/KProperty.h"

class KObject;

/// The list's objects are its connections: its sources when the plug takes sources (flag
/// kTakesSources, as every list the library makes), otherwise its destinations. Only entries
/// that are objects count as objects; the plug's type filter, set with the class filter,
/// decides which objects may connect at all. Every change made through the list, and every
/// source added or removed however it happened, increases the change count.
///
/// Index arguments are checked: outside the list an operation answers null, -1 or false.
class KPropertyObjectList : public KProperty {
public:
    /// Bound accessors of an owning set: the object at an index, and setting one at an index.
    using ObjectGetter = KObject* (*)(KPlug* owner, int index);
    using ObjectSetter = void (*)(KPlug* owner, int index, KObject* object);

    /// Code 9, class filter -1 (any), list setting -1, change count 0.
    KPropertyObjectList();

    /// A new dynamic list of `owner` named with a copy of `name` (double quotes removed),
    /// with flag word `flagWord`, definition flags 4 and 8, the class filter `classId` with
    /// `listSetting`, the sub-plug bit `subPlugBit` (0 or KPlug::kSubPlug) and the direction
    /// bits `plugFlags`, appended to the owner's properties. Null for no owner, when the
    /// owner does not take it, or when memory runs out. A `keptName` (lasting, unquoted) is not copied.
    static KPropertyObjectList* Create(KObject* owner, const char* name, uint32_t subPlugBit,
                                       KClassId classId, int listSetting, uint32_t plugFlags,
                                       uint32_t flagWord, bool keptName = false);

    const KClassInfo* GetClassInfo() const override;

    using KProperty::PropertyInit;
    /// Binds the list to `owner` under a copy of `name` with the set's forwarding accessors
    /// (either may be null).
    void PropertyInit(const char* name, KPlug* owner, ObjectGetter getter, ObjectSetter setter);
    ObjectGetter GetObjectGetter() const { return m_getter; }
    ObjectSetter GetObjectSetter() const { return m_setter; }

    /// Definition flags 4 and 8.
    void InitFlags();

    /// Number of sources (destinations for a list that does not take sources), entries whose
    /// object has died included.
    virtual int GetCount() const;
    /// The object at `index`; null outside the list, when the entry's plug has died, or when
    /// it is not an object.
    virtual KObject* GetAt(int index) const;
    /// Connects `object` at the end. False when it is null or the connection is refused.
    virtual bool Add(KObject* object);
    /// An index at or past the end appends `object`; otherwise the connection at `index`
    /// moves over to it. False for a negative index, null, or a refused connection.
    virtual bool SetAt(int index, KObject* object);
    /// Disconnects the entry at `index`; false outside the list.
    virtual bool RemoveAt(int index);
    /// Connects `object` before the entry at `index` (at the end when out of range).
    virtual bool InsertAt(int index, KObject* object);
    /// Disconnects `object`; false when it is not in the list.
    virtual bool Remove(KObject* object);
    /// Disconnects every entry of the list's direction.
    virtual bool RemoveAll();
    virtual int GetChangeCount() const;
    virtual void IncrementChangeCount();
    /// Stores the list setting and the class (-1 any), and makes the class's type object the
    /// plug's filter, keeping the sub-plug bit.
    virtual void SetFilter(int listSetting, KClassId classId);
    virtual void GetFilter(int& listSetting, KClassId& classId) const;
    /// Index among the sources of the entry that is `object`; -1 when absent or null.
    virtual int IndexOf(const KObject* object) const;

    /// GetAt and SetAt under the names the property sets use.
    KObject* GetObjectAt(int index) const { return GetAt(index); }
    bool SetObjectAt(int index, KObject* object) { return SetAt(index, object); }
    /// Cuts every connection of the property, sources and destinations. True when every
    /// disconnection tried succeeded.
    bool DisconnectAll();

    /// Counts sources added to and removed from the list itself; then as KPlug.
    bool NotifyConnection(const KPlugChain* chain, int event, KPlug* plug, int index,
                          KPlug* other, uint32_t flags, KPlug* extra) override;

private:
    bool TakesSourceObjects() const { return (GetPlugFlags() & kTakesSources) != 0; }

    KClassId m_filterClassId;
    int m_listSetting;
    uint32_t m_changeCount;
    ObjectGetter m_getter;
    ObjectSetter m_setter;
};
