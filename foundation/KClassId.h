// Class ids of the plug and object system, and the registry that hands them out.
#pragma once

#include <cstdint>

class KClassInfo;
class KClassIdFilter;

/// The id of a registered library class: a signed 32-bit number that converts to and from int;
/// -1 stands for "None", no class. The static operations are the registry: it keeps each
/// class's record and one type object per class, and is-a tests and class names come from it,
/// never from the compiler's type information.
///
/// The registry's first start registers every library class in a fixed order from one place,
/// so the ids never depend on link or initialisation order: `KObject` 1, `KPlug` 2, the others
/// 3 to 37 (KClassIds). Start, stop and registration are for one thread only.
class KClassId {
public:
    /// "None" by default.
    constexpr KClassId(int id = -1) : m_id(id) {}
    constexpr operator int() const { return m_id; }

    /// Registers `info` under `id`, or under the next free id (3 and up) when `id` is -1, gives
    /// it a new type object, stores the id in the record and returns it. A later registration
    /// of the same id replaces the earlier record. Returns -1 and registers nothing for a null
    /// record, an id below -1 or too large for the table, while the registry is stopped, or
    /// when the table cannot grow. When the type object cannot be allocated the record is
    /// registered without one, and its class cannot take part in connections.
    static KClassId RegisterClass(KClassInfo* info, KClassId id);

    /// The type object of a registered id, or the "None" type object (which accepts every plug)
    /// for -1. Null while the registry is stopped, for an id nobody registered, and for ids
    /// beyond the table.
    static KClassIdFilter* GetClassTypeObject(KClassId id);

    /// The record registered under `id`: while the registry runs, the table's (null for an
    /// empty element or an id beyond the table); while it is stopped, the library class's
    /// record for ids 1 to 37 and null for any other id.
    static const KClassInfo* GetClassInfo(KClassId id);

    /// Counted start. The first one starts the plug handle pool and registers every library
    /// class with its type object. Returns true; false, with nothing started or counted, when
    /// the pool or the table cannot be created or the count is at its maximum.
    static bool StartRegistry();

    /// Counts one start off; the last one destroys every type object (last id first), frees
    /// the table and stops the plug handle pool. The records and their ids stay. A stop
    /// without a start outstanding is ignored.
    static void StopRegistry();

    /// Whether a start is outstanding.
    static bool IsRegistryStarted();

private:
    // Registration without the started check, for the registry's own start.
    static KClassId RegisterRecord(KClassInfo* info, KClassId id);
    // Destroys every type object (last id first) and the table, and stops the handle pool.
    static void ClearTable();
    // Destroys a record's type object and clears the field.
    static void DestroyTypeObject(KClassInfo* info);

    int32_t m_id;
};

/// The ids of the library's registered classes, in registration order; they are the values
/// that the registry's first start hands out, whatever order the program's files come in.
namespace KClassIds {
inline constexpr KClassId KObject{1};
inline constexpr KClassId KPlug{2};
inline constexpr KClassId KFbxPoseProperties{3};
inline constexpr KClassId KFbxCameraProperties{4};
inline constexpr KClassId KFbxNodeProperties{5};
inline constexpr KClassId KFbxMarkerProperties{6};
inline constexpr KClassId KFbxSkeletonProperties{7};
inline constexpr KClassId KFbxLightProperties{8};
inline constexpr KClassId KFbxMaterialProperties{9};
inline constexpr KClassId KFbxTextureProperties{10};
inline constexpr KClassId KFbxPropertyHandler{11};
inline constexpr KClassId KPlugList{12};
inline constexpr KClassId KDataPlug{13};
inline constexpr KClassId KGenericObjectList{14};
inline constexpr KClassId KObjectList{15};
inline constexpr KClassId KProperty{16};
inline constexpr KClassId KPropertyObjectList{17};
inline constexpr KClassId KFbxGenericNodeProperties{18};
inline constexpr KClassId KFbxCharacterProperties{19};
inline constexpr KClassId KFbxControlSetPlugProperties{20};
inline constexpr KClassId KFbxVideoProperties{21};
inline constexpr KClassId KFbxDeformerProperties{22};
inline constexpr KClassId KFbxNullProperties{23};
inline constexpr KClassId KStreamOptionsFbx{24};
inline constexpr KClassId KPlugFilter{25};
inline constexpr KClassId KClassIdFilter{26};
inline constexpr KClassId KEntity{27};
inline constexpr KClassId KEntityList{28};
inline constexpr KClassId KStream{29};
inline constexpr KClassId KStreamOptions{30};
inline constexpr KClassId KStreamOptions3ds{31};
inline constexpr KClassId KStreamOptionsBase{32};
inline constexpr KClassId KStreamOptionsObj{33};
inline constexpr KClassId KStreamOptionsDxf{34};
inline constexpr KClassId KObjectSet{35};
inline constexpr KClassId KFBObject{36};
inline constexpr KClassId KStreamOptionsMotion{37};

/// Number of library classes; their ids are 1 to kLibraryClassCount.
inline constexpr int kLibraryClassCount = 37;
}  // namespace KClassIds
