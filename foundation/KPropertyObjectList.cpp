// KPropertyObjectList: a property whose value is the ordered list of objects connected to it.
#include "foundation/KPropertyObjectList.h"

#include <new>

#include "foundation/KClassIdFilter.h"
#include "foundation/KClassInfo.h"
#include "foundation/KObject.h"

KPropertyObjectList::KPropertyObjectList()
    : m_filterClassId(-1), m_listSetting(-1), m_changeCount(0), m_getter(nullptr),
      m_setter(nullptr) {
    SetDataTypeCode(kTypeObject);
}

// The list is configured completely before AddProperty, so the owner receives it with its name,
// filter, direction and type code in place. Null comes back for a null owner, for lack of memory
// and when the owner refuses the property.
KPropertyObjectList* KPropertyObjectList::Create(KObject* owner, const char* name,
                                                 uint32_t subPlugBit, KClassId classId,
                                                 int listSetting, uint32_t plugFlags,
                                                 uint32_t flagWord, bool keptName) {
    if (!owner) {
        return nullptr;
    }
    KPropertyObjectList* list = new (std::nothrow) KPropertyObjectList;
    if (!list) {
        return nullptr;
    }
    // Goes to the property's own flag word, which is separate from the definition flags set below:
    // 8 is kFlagMarked here but kObjectList8 there.
    list->SetFlag(flagWord, true);
    list->InitFlags();
    // Named by the caller's text until the copy below is stored (a kept name is never copied).
    list->KProperty::PropertyInitStatic(name, owner);
    list->SetFilter(listSetting, classId);
    // SetFilter has just passed on the sub-plug bit the list already had; this call gives the same
    // class with the caller's bit.
    list->SetType(KClassId::GetClassTypeObject(classId), subPlugBit);
    list->SetDirectionFlags(plugFlags);
    list->SetDataTypeCode(kTypeObject);
    // A kept name stays the caller's pointer, so that text must outlive the list. Otherwise the
    // copy loses its double quotes: a"b" is stored as ab.
    keptName ? void() : list->GetDef().SetNameCopy(name);
    // kNameCopy is set for a kept name too, so the flag does not tell whether the text is owned.
    list->GetDef().SetFlag(KPropertyDef::kNameCopy | KPropertyDef::kDynamic, true);
    if (owner->AddProperty(list) < 0) {
        list->Destroy();
        return nullptr;
    }
    return list;
}

const KClassInfo* KPropertyObjectList::GetClassInfo() const {
    return KClassId::GetClassInfo(KClassIds::KPropertyObjectList);
}

void KPropertyObjectList::PropertyInit(const char* name, KPlug* owner, ObjectGetter getter,
                                       ObjectSetter setter) {
    KProperty::PropertyInit(name, owner);
    m_getter = getter;
    m_setter = setter;
}

void KPropertyObjectList::InitFlags() {
    GetDef().SetFlag(KPropertyDef::kObjectList4 | KPropertyDef::kObjectList8, true);
}

// Counts every connection on the chosen side, including plugs that are not objects. GetAt answers
// null for those, so a loop up to this count must check each item.
int KPropertyObjectList::GetCount() const {
    return TakesSourceObjects() ? GetSrcCount() : GetDstCount();
}

KObject* KPropertyObjectList::GetAt(int index) const {
    KPlug* plug = TakesSourceObjects() ? GetSrc(index) : GetDst(index);
    return plug && plug->IsA(KClassIds::KObject) ? static_cast<KObject*>(plug) : nullptr;
}

// The count moves before the attempt, so a refused connection advances it too. A successful one
// may advance it twice, 5 to 7, when NotifyConnection also hears of the new source.
bool KPropertyObjectList::Add(KObject* object) {
    IncrementChangeCount();
    return TakesSourceObjects() ? ConnectSrc(object, 0) : ConnectDst(object, 0);
}

// A null object leaves the item as it is, yet the change count has already moved.
bool KPropertyObjectList::SetAt(int index, KObject* object) {
    IncrementChangeCount();
    if (!object) {
        return false;
    }
    return TakesSourceObjects() ? SetSrcAt(index, object) : SetDstAt(index, object);
}

bool KPropertyObjectList::RemoveAt(int index) {
    IncrementChangeCount();
    return TakesSourceObjects() ? DisconnectSrcAt(index) : DisconnectDstAt(index);
}

bool KPropertyObjectList::InsertAt(int index, KObject* object) {
    IncrementChangeCount();
    return TakesSourceObjects() ? ConnectSrcAt(index, object, 0)
                                : ConnectDstAt(index, object, 0);
}

bool KPropertyObjectList::Remove(KObject* object) {
    IncrementChangeCount();
    return TakesSourceObjects() ? DisconnectSrc(object) : DisconnectDst(object);
}

bool KPropertyObjectList::RemoveAll() {
    IncrementChangeCount();
    return TakesSourceObjects() ? DisconnectAllSrc() : DisconnectAllDst();
}

// Compare two readings for equality only: after a wrap, a later reading can be the smaller one.
int KPropertyObjectList::GetChangeCount() const { return static_cast<int>(m_changeCount); }

// The count wraps rather than overflows: readers only compare it with an earlier reading.
void KPropertyObjectList::IncrementChangeCount() { ++m_changeCount; }

void KPropertyObjectList::SetFilter(int listSetting, KClassId classId) {
    m_listSetting = listSetting;
    m_filterClassId = classId;
    SetType(KClassId::GetClassTypeObject(classId), GetPlugFlags() & kSubPlug);
}

void KPropertyObjectList::GetFilter(int& listSetting, KClassId& classId) const {
    listSetting = m_listSetting;
    classId = m_filterClassId;
}

// The first match wins. Plugs that are not objects take up positions too: with sources plain plug,
// A, A the answer for A is 1.
int KPropertyObjectList::IndexOf(const KObject* object) const {
    if (!object) {
        return -1;
    }
    for (int i = 0; i < GetSrcCount(); ++i) {
        const KPlug* plug = GetSrc(i);
        if (plug == object && plug->IsA(KClassIds::KObject)) {
            return i;
        }
    }
    return -1;
}

bool KPropertyObjectList::DisconnectAll() {
    // Both results are taken before they are combined; a direct && would skip the destinations
    // once the sources failed.
    const bool sources = DisconnectAllSrc();
    const bool destinations = DisconnectAllDst();
    return sources && destinations;
}

bool KPropertyObjectList::NotifyConnection(const KPlugChain* chain, int event, KPlug* plug,
                                           int index, KPlug* other, uint32_t flags,
                                           KPlug* extra) {
    // Catches source changes that bypass the methods above, such as a connection made from the
    // other plug. Counting comes before the base call, so handlers reached through it already read
    // the new count.
    if (plug == this && (event == kEventSourceAdded || event == kEventSourceRemoved)) {
        IncrementChangeCount();
    }
    return KProperty::NotifyConnection(chain, event, plug, index, other, flags, extra);
}
