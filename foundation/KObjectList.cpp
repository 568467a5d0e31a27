// KObjectList: an object holding an ordered list of weak handles of other objects.
#include "foundation/KObjectList.h"

#include <cstring>

#include "foundation/KClassInfo.h"

KObjectList::KObjectList() : m_handles(16) {}

KObjectList::~KObjectList() = default;

const KClassInfo* KObjectList::GetClassInfo() const {
    return KClassId::GetClassInfo(KClassIds::KObjectList);
}

int KObjectList::Add(KObject* object) {
    // An object without a valid handle is refused like null, since its entry could never be
    // resolved.
    if (!object || !object->GetHandle().IsValid()) {
        return -1;
    }
    return m_handles.Add(object->GetHandle());
}

// Nothing is checked here, so an empty handle or a duplicate takes a place in the list too.
int KObjectList::Add(const KPlugHandle& handle) { return m_handles.Add(handle); }

bool KObjectList::RemoveAt(int index) {
    if (index < 0 || index >= m_handles.GetCount()) {
        return false;
    }
    m_handles.RemoveAt(index);
    return true;
}

void KObjectList::Clear() { m_handles.Clear(); }

const KPlugHandle& KObjectList::GetAt(int index) const {
    // With three entries, 2 is the last index that reaches the array; -1 and 3 give the empty
    // handle. The caller gets a reference, so it should not be kept across changes to the list.
    return index >= 0 && index < m_handles.GetCount() ? m_handles[index]
                                                      : KPlugHandle::GetEmpty();
}

KObject* KObjectList::GetObjectAt(int index) const {
    KPlug* plug = GetAt(index).GetPlug();
    // A handle can lead to a KPlug that is no KObject; the type test must precede the cast, and
    // such an entry gives null although it is alive.
    return plug && plug->IsA(KClassIds::KObject) ? static_cast<KObject*>(plug) : nullptr;
}

const KPlugHandle& KObjectList::FindByFullName(const char* fullName) const {
    if (!fullName) {
        return KPlugHandle::GetEmpty();
    }
    for (int i = 0; i < m_handles.GetCount(); ++i) {
        const KObject* object = GetObjectAt(i);
        // Entries without a live object are passed over, so the index found may be greater than
        // the number of objects compared.
        if (object && std::strcmp(object->GetFullName(), fullName) == 0) {
            return m_handles[i];
        }
    }
    return KPlugHandle::GetEmpty();
}
