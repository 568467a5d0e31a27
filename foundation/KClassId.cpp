// Class ids of the plug and object system, and the registry that hands them out.
#include "foundation/KClassId.h"

#include <climits>
#include <new>

#include "foundation/KArray.h"
#include "foundation/KClassIdFilter.h"
#include "foundation/KClassInfo.h"
#include "foundation/KPlugHandlePool.h"

namespace {

// The library's class records. They are constant-initialised, parents before children, so
// every record and its parent link exist before any code of the program runs; only the ids
// and type objects are written at run time, by the registry.
KClassInfo s_none("None", nullptr, KClassId(-1));
// From here on each record already carries the id that a start is to hand out, and StartRegistry
// fails when the two differ. An id here, its KClassIds value and the record's place in
// s_registrationOrder therefore have to change together.
KClassInfo s_plug("KPlug", nullptr, KClassIds::KPlug);
KClassInfo s_object("KObject", &s_plug, KClassIds::KObject);
KClassInfo s_propertyHandler("KFbxPropertyHandler", &s_object, KClassIds::KFbxPropertyHandler);
KClassInfo s_poseProperties("KFbxPoseProperties", &s_propertyHandler,
                            KClassIds::KFbxPoseProperties);
KClassInfo s_cameraProperties("KFbxCameraProperties", &s_object,
                              KClassIds::KFbxCameraProperties);
KClassInfo s_nodeProperties("KFbxNodeProperties", &s_propertyHandler,
                            KClassIds::KFbxNodeProperties);
KClassInfo s_markerProperties("KFbxMarkerProperties", &s_object,
                              KClassIds::KFbxMarkerProperties);
KClassInfo s_skeletonProperties("KFbxSkeletonProperties", &s_object,
                                KClassIds::KFbxSkeletonProperties);
KClassInfo s_lightProperties("KFbxLightProperties", &s_object, KClassIds::KFbxLightProperties);
KClassInfo s_materialProperties("KFbxMaterialProperties", &s_propertyHandler,
                                KClassIds::KFbxMaterialProperties);
KClassInfo s_textureProperties("KFbxTextureProperties", &s_propertyHandler,
                               KClassIds::KFbxTextureProperties);
KClassInfo s_plugList("KPlugList", &s_plug, KClassIds::KPlugList);
KClassInfo s_dataPlug("KDataPlug", &s_plug, KClassIds::KDataPlug);
KClassInfo s_genericObjectList("KGenericObjectList", &s_object, KClassIds::KGenericObjectList);
KClassInfo s_objectList("KObjectList", &s_genericObjectList, KClassIds::KObjectList);
KClassInfo s_property("KProperty", &s_plug, KClassIds::KProperty);
KClassInfo s_propertyObjectList("KPropertyObjectList", &s_property,
                                KClassIds::KPropertyObjectList);
KClassInfo s_genericNodeProperties("KFbxGenericNodeProperties", &s_propertyHandler,
                                   KClassIds::KFbxGenericNodeProperties);
KClassInfo s_characterProperties("KFbxCharacterProperties", &s_propertyHandler,
                                 KClassIds::KFbxCharacterProperties);
KClassInfo s_controlSetPlugProperties("KFbxControlSetPlugProperties", &s_propertyHandler,
                                      KClassIds::KFbxControlSetPlugProperties);
KClassInfo s_videoProperties("KFbxVideoProperties", &s_propertyHandler,
                             KClassIds::KFbxVideoProperties);
KClassInfo s_deformerProperties("KFbxDeformerProperties", &s_propertyHandler,
                                KClassIds::KFbxDeformerProperties);
KClassInfo s_nullProperties("KFbxNullProperties", &s_object, KClassIds::KFbxNullProperties);
KClassInfo s_streamOptions("KStreamOptions", &s_object, KClassIds::KStreamOptions);
KClassInfo s_streamOptionsFbx("KStreamOptionsFbx", &s_streamOptions,
                              KClassIds::KStreamOptionsFbx);
KClassInfo s_plugFilter("KPlugFilter", &s_plug, KClassIds::KPlugFilter);
KClassInfo s_classIdFilter("KClassIdFilter", &s_plugFilter, KClassIds::KClassIdFilter);
KClassInfo s_fbObject("KFBObject", &s_object, KClassIds::KFBObject);
KClassInfo s_objectSet("KObjectSet", &s_fbObject, KClassIds::KObjectSet);
KClassInfo s_entity("KEntity", &s_objectSet, KClassIds::KEntity);
KClassInfo s_entityList("KEntityList", &s_genericObjectList, KClassIds::KEntityList);
KClassInfo s_stream("KStream", &s_object, KClassIds::KStream);
KClassInfo s_streamOptionsBase("KStreamOptionsBase", &s_streamOptions,
                               KClassIds::KStreamOptionsBase);
KClassInfo s_streamOptions3ds("KStreamOptions3ds", &s_streamOptionsBase,
                              KClassIds::KStreamOptions3ds);
KClassInfo s_streamOptionsObj("KStreamOptionsObj", &s_streamOptionsBase,
                              KClassIds::KStreamOptionsObj);
KClassInfo s_streamOptionsDxf("KStreamOptionsDxf", &s_streamOptionsBase,
                              KClassIds::KStreamOptionsDxf);
KClassInfo s_streamOptionsMotion("KStreamOptionsMotion", &s_streamOptions,
                                 KClassIds::KStreamOptionsMotion);

// Registration order: it alone decides the ids 3 to 37, as KPlug and KObject ask for their
// fixed ids and every other class takes the next free one. Also the records by id while the
// registry is stopped.
KClassInfo* const s_registrationOrder[] = {
    &s_poseProperties,
    &s_cameraProperties,
    &s_nodeProperties,
    &s_markerProperties,
    &s_skeletonProperties,
    &s_lightProperties,
    &s_materialProperties,
    &s_textureProperties,
    &s_propertyHandler,
    &s_plug,
    &s_plugList,
    &s_dataPlug,
    &s_object,
    &s_genericObjectList,
    &s_objectList,
    &s_property,
    &s_propertyObjectList,
    &s_genericNodeProperties,
    &s_characterProperties,
    &s_controlSetPlugProperties,
    &s_videoProperties,
    &s_deformerProperties,
    &s_nullProperties,
    &s_streamOptionsFbx,
    &s_plugFilter,
    &s_classIdFilter,
    &s_entity,
    &s_entityList,
    &s_stream,
    &s_streamOptions,
    &s_streamOptions3ds,
    &s_streamOptionsBase,
    &s_streamOptionsObj,
    &s_streamOptionsDxf,
    &s_objectSet,
    &s_fbObject,
    &s_streamOptionsMotion,
};
static_assert(sizeof(s_registrationOrder) / sizeof(s_registrationOrder[0]) ==
                  KClassIds::kLibraryClassCount,
              "every library class registers once");

// Ids 1 and 2 are asked for outright by KObject and KPlug, so the counter begins above them.
constexpr int kFirstFreeId = 3;

// Element i holds the record of id i - 1; element 0 is "None". Absent while stopped.
KArray<KClassInfo*>* s_table = nullptr;
// Id for the next class that asks with -1. It goes back to kFirstFreeId with every first start,
// which is why a restart hands out the same ids.
int s_nextId = kFirstFreeId;
// Starts outstanding. It is still 0 while the first start fills the table and 0 again before the
// last stop empties it, so RegisterClass refuses during both.
int s_startCount = 0;

}  // namespace

// Accepts a null record and one without a type object, so callers need not test empty table
// elements first.
void KClassId::DestroyTypeObject(KClassInfo* info) {
    if (!info || !info->m_typeObject) {
        return;
    }
    // Cleared before the destroy, whose events may look the type up.
    KClassIdFilter* typeObject = info->m_typeObject;
    info->m_typeObject = nullptr;
    typeObject->Destroy();
}

// Does the work of RegisterClass without looking at s_startCount, because StartRegistry calls it
// while the count is still 0. The first call also creates the table with its "None" element.
KClassId KClassId::RegisterRecord(KClassInfo* info, KClassId id) {
    if (!info || id < -1) {
        return KClassId(-1);
    }
    if (id == -1) {
        // The largest usable id is INT_MAX - 2: it lands in element INT_MAX - 1 and needs a count
        // of INT_MAX, the most an int can hold.
        if (s_nextId == INT_MAX - 1) {
            return KClassId(-1);
        }
        // The counter moves on before anything is allocated. When a registration then fails, the
        // later classes still get their own ids: the second record gets 4 even if the first one
        // failed at 3.
        id = KClassId(s_nextId++);
    } else if (id >= INT_MAX - 1) {
        return KClassId(-1);
    }

    if (!s_table) {
        KArray<KClassInfo*>* table = new (std::nothrow) KArray<KClassInfo*>(16);
        if (!table) {
            return KClassId(-1);
        }
        if (table->Add(&s_none) < 0) {
            delete table;
            return KClassId(-1);
        }
        // Published only once "None" is in element 0, as the lookups take any non-null table to
        // have it.
        s_table = table;
        // Made after the table exists, so it finds no "None" filter for itself: the "None"
        // type object is the one plug without a filter.
        s_none.m_typeObject = new (std::nothrow) KClassIdFilter(KClassId(-1));
    }

    // Shifted by one so that "None", id -1, has a place: id 37 is kept in element 38.
    const int element = id + 1;
    // Ids need not arrive in rising order. The first library class takes id 3 and asks for five
    // elements, which already covers those of ids 1 and 2 that KObject and KPlug fill later.
    if (s_table->GetCount() <= element && !s_table->SetCount(element + 1)) {
        return KClassId(-1);
    }
    KClassInfo* previous = (*s_table)[element];
    // Only a different record loses its type object here; the same record registered again is
    // handled below.
    if (previous && previous != info) {
        DestroyTypeObject(previous);
    }
    (*s_table)[element] = info;
    info->m_id = id;
    // A record registered a second time still has its old type object. It has to go before the
    // field is overwritten, or nothing would point at it any more.
    DestroyTypeObject(info);
    info->m_typeObject = new (std::nothrow) KClassIdFilter(id);
    return id;
}

KClassId KClassId::RegisterClass(KClassInfo* info, KClassId id) {
    if (s_startCount == 0) {
        return KClassId(-1);
    }
    return RegisterRecord(info, id);
}

KClassIdFilter* KClassId::GetClassTypeObject(KClassId id) {
    // With ids up to 37 the table has 39 elements, so 38 is the first id refused. Testing before
    // adding also keeps id + 1 from overflowing for INT_MAX.
    if (!s_table || id < -1 || id >= s_table->GetCount() - 1) {
        return nullptr;
    }
    KClassInfo* info = (*s_table)[id + 1];
    return info ? info->m_typeObject : nullptr;
}

const KClassInfo* KClassId::GetClassInfo(KClassId id) {
    // Goes by the table and not by the start count: during the first start, a class whose turn has
    // not come gives null although its record exists.
    if (s_table) {
        if (id < -1 || id >= s_table->GetCount() - 1) {
            return nullptr;
        }
        return (*s_table)[id + 1];
    }
    // The records keep their ids while the registry is stopped, so a plain search finds them.
    // "None" is not in this list: -1 gives null here, but its record while the table exists.
    for (KClassInfo* info : s_registrationOrder) {
        if (info->m_id == id) {
            return info;
        }
    }
    return nullptr;
}

bool KClassId::StartRegistry() {
    if (s_startCount > 0) {
        if (s_startCount == INT_MAX) {
            return false;
        }
        ++s_startCount;
        return true;
    }
    // Type objects are plugs: their handles need the pool.
    if (!KPlugHandlePool::Start()) {
        return false;
    }
    s_nextId = kFirstFreeId;
    bool complete = true;
    for (KClassInfo* info : s_registrationOrder) {
        // Read before the call, which writes the id into the record.
        const KClassId expected = info->m_id;
        // KObject and KPlug ask for their ids and leave the counter alone, the rest ask with -1.
        // The ninth record, KFbxPropertyHandler, gets 3 + 8 = 11; KPlug follows with its 2, and
        // KPlugList then gets 12.
        const KClassId requested = expected < kFirstFreeId ? expected : KClassId(-1);
        if (RegisterRecord(info, requested) != expected) {
            complete = false;
        }
    }
    if (!complete) {
        // Out of memory part way: a half-built table would hand out wrong ids.
        ClearTable();
        // The count is still 0 and ClearTable has stopped the pool again, so a later start begins
        // afresh.
        return false;
    }
    s_startCount = 1;
    return true;
}

void KClassId::StopRegistry() {
    if (s_startCount == 0) {
        return;
    }
    if (--s_startCount == 0) {
        ClearTable();
    }
}

void KClassId::ClearTable() {
    if (s_table) {
        // Backwards, so the "None" type object in element 0 goes last. The table stays in place
        // meanwhile, since events of a destroy may look types up in it.
        for (int element = s_table->GetCount() - 1; element >= 0; --element) {
            DestroyTypeObject((*s_table)[element]);
        }
        // Frees only the array of pointers; the library's records are static objects.
        delete s_table;
        s_table = nullptr;
    }
    s_nextId = kFirstFreeId;
    // Stands outside the table test because a start that failed before making a table has started
    // the pool too. It follows the destroys, as the type objects' handles need the pool.
    KPlugHandlePool::Stop();
}

bool KClassId::IsRegistryStarted() { return s_startCount > 0; }
