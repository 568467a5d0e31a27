// Entity lists: small integer indices for objects and their properties, lowest free first.
#include "foundation/KEntityList.h"

#include "foundation/KClassInfo.h"
#include "foundation/KProperty.h"

// Gives objects and their flagged properties small indices and finds them again by index. Objects
// and properties each have a bit set for the taken indices and an array of weak handles for what
// sits there. AddEntity claims a bit, stores the handle, writes the index back into the object,
// then has EnterProperties do the same for its properties; RemoveEntity undoes both. A failure
// after a bit was claimed clears it again.
KEntityList::KEntityList() : m_objects(16), m_properties(16) {}

KEntityList::~KEntityList() { ReleaseAll(); }

const KClassInfo* KEntityList::GetClassInfo() const {
    return KClassId::GetClassInfo(KClassIds::KEntityList);
}

// Objects leave before the base class tears down. A later ReleaseAll from the destructor then
// finds their slots empty and does nothing.
void KEntityList::PrepareDestroy() {
    ReleaseAll();
    KObject::PrepareDestroy();
}

// Only finds an index; the caller must set the bit to claim it. With bits 0, 1 and 3 set the
// answer is 2, and an empty set gives 0.
int KEntityList::LowestFree(const KSparseBitSet& bits, int maxIndex) {
    int index = -1;
    // FindFirst answers false when it found a clear bit. It never reports the clear bits
    // behind the last chunk: then the next index is one past the highest set bit.
    if (bits.FindFirst(&index, 0, KSparseBitSet::kNoBound, 0)) {
        int last = -1;
        if (!bits.FindLast(&last)) {
            index = 0;
        } else if (last >= maxIndex) {
            return -1;
        } else {
            index = last + 1;
        }
    }
    // FindFirst is given no upper bound, so the clear bit it found may lie past maxIndex; that
    // counts as no index left.
    return index >= 0 && index <= maxIndex ? index : -1;
}

bool KEntityList::Store(KArray<KPlugHandle>& slots, int index, const KPlugHandle& handle) {
    // Index 5 with 3 slots adds three empty handles. If growth fails midway, those already added
    // stay and read as null.
    while (slots.GetCount() <= index) {
        if (slots.Add(KPlugHandle()) < 0) {
            return false;
        }
    }
    slots[index] = handle;
    return true;
}

int KEntityList::AddEntity(KObject* object) {
    if (!object) {
        return -1;
    }
    if (object->m_entityList == this) {
        return object->m_entityIndex;
    }
    // An object is in one list at a time: a slot left behind in another list would outlive it.
    if (object->m_entityList) {
        // This comes before an index is claimed here, so if a later step fails the object is in
        // neither list.
        object->m_entityList->RemoveEntity(object);
    }
    const int index = LowestFree(m_objectBits, kMaxObjectIndex);
    if (index < 0 || !m_objectBits.SetBit(index)) {
        return -1;
    }
    // The handle is taken here when the object has none yet, which may fail.
    const KPlugHandle handle = object->GetHandle();
    if (!handle.IsValid() || !Store(m_objects, index, handle)) {
        m_objectBits.ClearBit(index);
        return -1;
    }
    // Set only once bit and slot both hold, because RemoveEntity relies on these two fields to
    // find the slot.
    object->m_entityList = this;
    object->m_entityIndex = index;
    EnterProperties(object);
    return index;
}

void KEntityList::EnterProperties(KObject* object) {
    for (int i = 0; i < object->GetPropertyCount(); ++i) {
        KProperty* property = object->GetProperty(i);
        if (!property || !property->GetDef().GetFlag(KPropertyDef::kEntity)) {
            continue;
        }
        // A property that gets no index is marked -1 and the loop goes on, so it never undoes the
        // object's own entry.
        const int index = LowestFree(m_propertyBits, kMaxPropertyIndex);
        if (index < 0 || !m_propertyBits.SetBit(index)) {
            property->GetDef().SetEntityIndex(-1);
            continue;
        }
        const KPlugHandle handle = property->GetHandle();
        if (!handle.IsValid() || !Store(m_properties, index, handle)) {
            m_propertyBits.ClearBit(index);
            property->GetDef().SetEntityIndex(-1);
            continue;
        }
        property->GetDef().SetEntityIndex(index);
    }
}

void KEntityList::LeaveProperties(KObject* object) {
    for (int i = 0; i < object->GetPropertyCount(); ++i) {
        KProperty* property = object->GetProperty(i);
        if (!property || !property->GetDef().GetFlag(KPropertyDef::kEntity)) {
            continue;
        }
        // The index is read before it is reset, since it is the only way back to the slot.
        const int index = property->GetDef().GetEntityIndex();
        property->GetDef().SetEntityIndex(-1);
        // Only a slot that still holds this property is given back.
        if (index >= 0 && index < m_properties.GetCount() &&
            m_properties[index].IsSameHandle(property->GetHandle())) {
            m_propertyBits.ClearBit(index);
            m_properties[index] = KPlugHandle();
        }
    }
}

void KEntityList::RemoveEntity(KObject* object) {
    if (!object || object->m_entityList != this) {
        return;
    }
    LeaveProperties(object);
    const int index = object->m_entityIndex;
    object->m_entityList = nullptr;
    object->m_entityIndex = -1;
    if (index >= 0 && index < m_objects.GetCount()) {
        m_objectBits.ClearBit(index);
        m_objects[index] = KPlugHandle();
    }
}

void KEntityList::ReleaseAll() {
    // Slots are emptied but not removed, so indices stay steady during the walk. Dead objects read
    // as null and are passed over.
    for (int i = m_objects.GetCount() - 1; i >= 0; --i) {
        KObject* object = GetObjectAt(i);
        if (object && object->m_entityList == this) {
            RemoveEntity(object);
        }
    }
}

KObject* KEntityList::GetObjectAt(int index) const {
    if (index < 0 || index >= m_objects.GetCount()) {
        return nullptr;
    }
    KPlug* plug = m_objects[index].GetPlug();
    return plug ? static_cast<KObject*>(plug->QueryInterface(KObject::kObjectInterfaceId))
                : nullptr;
}

KProperty* KEntityList::GetPropertyAt(int index) const {
    if (index < 0 || index >= m_properties.GetCount()) {
        return nullptr;
    }
    KPlug* plug = m_properties[index].GetPlug();
    // The class is tested first because static_cast itself checks nothing.
    return plug && plug->IsA(KClassIds::KProperty) ? static_cast<KProperty*>(plug) : nullptr;
}
