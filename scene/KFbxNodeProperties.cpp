// KFbxNodeProperties: a node's property set (54 properties in file order) and its pivot sets.
#include "scene/KFbxNodeProperties.h"

#include <cstddef>

#include "foundation/KClassId.h"
#include "foundation/KDataType.h"
#include "scene/KFbxNode.h"

namespace {

// Builds a node's property set from a fixed table of rows, keeps its values and pivot sets, and
// reacts when the set is linked or its properties change. The constructor adds the table's plain
// rows first and then four animatable properties as objects, so together they keep the table's
// order. Links between two such sets form the node hierarchy: a request may be refused, and an
// accepted or removed link updates the child's scene lists. The notification methods do the node's
// own work first and then pass the event to the base handler, except for a refused link.
const char* const kRotationOrderNames[] = {"Euler XYZ", "Euler XZY", "Euler YZX", "Euler YXZ",
                                           "Euler ZXY", "Euler ZYX", "Spheric XYZ"};
const char* const kInheritTypeNames[] = {"RrSs", "RSrs", "Rrs"};

// Object-list properties show in files with flag 1.
constexpr uint32_t kFlagObjectList = 1;

constexpr int kBool = KProperty::kTypeBool;
constexpr int kVector = KProperty::kTypeVector3D;
constexpr int kDouble = KProperty::kTypeDouble;
constexpr int kEnum = KProperty::kTypeEnum;
constexpr uint32_t kSkip = KProperty::kFlagSkipPositional;
// The offset is counted from the start of KFbxNodeValues, so the base address handed to UseRows
// must be that base part of the object and not the object itself.
#define VELMORA_ROW(name, code, cell) {name, code, 0, offsetof(KFbxNodeValues, cell)}
// Expands to nine rows. The six switches share one array: 0 to 2 are minimum X, Y, Z and 3 to 5
// are maximum X, Y, Z, so "MaxY" is cell 4.
#define VELMORA_LIMIT_ROWS(prefix, group)                                                                        \
    VELMORA_ROW(prefix "Active", kBool, m_##group##Active), VELMORA_ROW(prefix "Min", kVector, m_##group##Min), \
        VELMORA_ROW(prefix "Max", kVector, m_##group##Max), VELMORA_ROW(prefix "MinX", kBool, m_##group##MinMax[0]), \
        VELMORA_ROW(prefix "MinY", kBool, m_##group##MinMax[1]), VELMORA_ROW(prefix "MinZ", kBool, m_##group##MinMax[2]), \
        VELMORA_ROW(prefix "MaxX", kBool, m_##group##MinMax[3]), VELMORA_ROW(prefix "MaxY", kBool, m_##group##MinMax[4]), \
        VELMORA_ROW(prefix "MaxZ", kBool, m_##group##MinMax[5])

// A target list takes node sets only, as sources.
constexpr KPropertyListRow kTargetList = {1, KClassIds::KFbxNodeProperties, 0, KPlug::kTakesSources};

// The set's properties in their order. The animatable properties are objects of the set (their
// rows' cells are never used); the others, the target lists among them, are rows.
constexpr int kLclTranslationRow = 50;
// Position matters here. Rows 0 to 49 are added as a range and rows 50 to 53 are taken by index in
// the constructor, so inserting a row before "Lcl Translation" means moving kLclTranslationRow
// too.
const KPropertyRow kRows[KFbxNodeProperties::kPropertyCount] = {
    VELMORA_ROW("QuaternionInterpolate", kBool, m_quaternionInterpolate),
    VELMORA_ROW("RotationOffset", kVector, m_rotationOffset),
    VELMORA_ROW("RotationPivot", kVector, m_rotationPivot),
    {"RotationPivotUpdateOffset", kVector, kSkip, offsetof(KFbxNodeValues, m_rotationPivotUpdateOffset)},
    VELMORA_ROW("ScalingOffset", kVector, m_scalingOffset),
    VELMORA_ROW("ScalingPivot", kVector, m_scalingPivot),
    {"ScalingPivotUpdateOffset", kVector, kSkip, offsetof(KFbxNodeValues, m_scalingPivotUpdateOffset)},
    VELMORA_LIMIT_ROWS("Translation", translation),
    VELMORA_ROW("RotationOrder", kEnum, m_rotationOrder),
    VELMORA_ROW("RotationSpaceForLimitOnly", kBool, m_rotationSpaceForLimitOnly),
    VELMORA_ROW("RotationStiffnessX", kDouble, m_rotationStiffness[0]),
    VELMORA_ROW("RotationStiffnessY", kDouble, m_rotationStiffness[1]),
    VELMORA_ROW("RotationStiffnessZ", kDouble, m_rotationStiffness[2]),
    VELMORA_ROW("AxisLen", kDouble, m_axisLen),
    VELMORA_ROW("PreRotation", kVector, m_preRotation),
    VELMORA_ROW("PostRotation", kVector, m_postRotation),
    VELMORA_LIMIT_ROWS("Rotation", rotation),
    VELMORA_ROW("InheritType", kEnum, m_inheritType),
    VELMORA_LIMIT_ROWS("Scaling", scaling),
    VELMORA_ROW("GeometricTranslation", kVector, m_geometricTranslation),
    VELMORA_ROW("GeometricRotation", kVector, m_geometricRotation),
    VELMORA_ROW("GeometricScaling", kVector, m_geometricScaling),
    {"LookAtProperty", KProperty::kTypeObject, kFlagObjectList, 0, nullptr, 0, 0, &kTargetList},
    {"UpVectorProperty", KProperty::kTypeObject, kFlagObjectList, 0, nullptr, 0, 0, &kTargetList},
    VELMORA_ROW("Show", kBool, m_show),
    VELMORA_ROW("NegativePercentShapeSupport", kBool, m_negativePercentShapeSupport),
    {"Lcl Translation", kVector, KProperty::kFlagMarked, 0},
    {"Lcl Rotation", kVector, KProperty::kFlagMarked, 0},
    {"Lcl Scaling", kVector, KProperty::kFlagMarked, 0},
    {"Visibility", kDouble, KProperty::kFlagMarked, 0},
};
#undef VELMORA_LIMIT_ROWS
#undef VELMORA_ROW

}  // namespace

void KFbxPivotSet::Reset() { *this = KFbxPivotSet(); }

KFbxNodeProperties::KFbxNodeProperties(KFbxNode* node)
    : detail::ContainerPropertyHandler(node) {
    UseSlotRoom(m_slotRoom);
    // The cast moves the pointer to the KFbxNodeValues part, which the row offsets are measured
    // from.
    UseRows(kRows, static_cast<KFbxNodeValues*>(this));
    // Stops short of row 50, because the four rows from there on are created as objects below.
    AddRows(0, kLclTranslationRow);
    m_show.SetCachedValue(true);
    m_negativePercentShapeSupport.SetCachedValue(true);
    const int at = kLclTranslationRow;
    // The names come from rows 50 to 53 and the calls run in that order, which puts the animatable
    // properties after the plain ones in file order. Each object is made in a room inside this
    // set.
    m_lclTranslation = AddAnimatable(kRows[at].m_name, KDataType::DTLclTranslation(), m_transformRooms[0].Make());
    m_lclRotation = AddAnimatable(kRows[at + 1].m_name, KDataType::DTLclRotation(), m_transformRooms[1].Make());
    m_lclScaling = AddAnimatable(kRows[at + 2].m_name, KDataType::DTLclScaling(), m_transformRooms[2].Make());
    m_visibility = AddAnimatable(kRows[at + 3].m_name, KDataType::DTVisibility(), m_visibilityRoom.Make());
    for (KProperty* heard : {m_lclTranslation, m_lclRotation, m_lclScaling, m_visibility}) {
        // AddAnimatable can return null, so each pointer is tested. The void() arm gives both
        // sides of the conditional the same type.
        heard ? heard->SetHiddenFlag(kHeardWrites, true) : void();
    }
    if (m_lclScaling) {
        // Scaling starts at one on each axis, so a new node keeps its size; zero would collapse
        // it.
        m_lclScaling->Set(KFbxVector4(1.0, 1.0, 1.0, 1.0));
    }
    if (m_visibility) {
        m_visibility->Set(1.0);
    }
}

// C++ destroys a class's members before it runs the base destructor, so leaving this step to the
// base would be too late for properties held in member rooms.
KFbxNodeProperties::~KFbxNodeProperties() {
    // The animatable properties in the set's rooms must leave the list while they still exist.
    PrepareDestroy();
}

// Finds a target list by adding `which` to the look-at row: 0 gives "LookAtProperty" and 1 gives
// "UpVectorProperty". With `make` false, a list that has not been made yet is not created by the
// lookup.
KPropertyObjectList* KFbxNodeProperties::TargetList(int which, bool make) const {
    // The row's own property is named by the row's literal itself: a property given that name
    // later holds a copy of it.
    const char* name = kRows[kLookAtRow + which].m_name;
    const int index = FindPropertyIndex(name);
    // Compares addresses, not text. An equal name stored elsewhere fails the test and gives null,
    // which keeps the cast below from being applied to some other property.
    if (index < 0 || GetPropertyName(index) != name) {
        return nullptr;
    }
    return static_cast<KPropertyObjectList*>(make ? GetProperty(index) : GetPropertyIfMade(index));
}

// Returns null when the property could not be created, so callers must test the result.
KProperty* KFbxNodeProperties::AddAnimatable(const char* name, KDataType* dataType, KProperty* made) {
    KProperty* property = CreateBuiltInProperty(name, KDataType::GetPropertyTypeCode(dataType), dataType, true, made);
    if (property) {
        property->SetFlag(KProperty::kFlagMarked, true);
    }
    return property;
}

KFbxNode* KFbxNodeProperties::GetNode() const {
    // The owner is always the node the set lives in.
    return static_cast<KFbxNode*>(ContainerPropertyHandler::GetOwner());
}

KFbxNode* KFbxNodeProperties::NodeOfPlug(KPlug* plug) {
    // The class test must come before the cast, since plugs of other classes can be linked too.
    // Null means that the plug is not a node's property set.
    if (!plug || !plug->IsA(KClassIds::KFbxNodeProperties)) {
        return nullptr;
    }
    return static_cast<KFbxNodeProperties*>(plug)->GetNode();
}

bool KFbxNodeProperties::NotifyConnection(const KPlugChain* chain, int event, KPlug* plug, int index,
                                          KPlug* other, uint32_t flags, KPlug* extra) {
    // Narrows the work to source events on this very set; events about its properties or other
    // plugs go straight to the base handler.
    if (plug == this && (event == kEventRequestSource || event == kEventSourceAdded || event == kEventSourceRemoved)) {
        KFbxNode* const node = GetNode();
        if (KFbxNode* child = NodeOfPlug(other)) {
            switch (event) {
                case kEventRequestSource: {
                    // A node has one parent, and a link that closes a cycle would send every
                    // walk of the hierarchy round for ever; links the child does not record
                    // (one-way) would hide a parent from both rules.
                    KFbxSceneLists* lists = node->GetSceneLists();
                    // A link is refused if it is one-way, if the child has a parent, if the child
                    // is this node or one of its ancestors, or if both already share the same
                    // non-null scene lists. With A above B above C, putting A under C fails the
                    // ancestor test.
                    if ((flags & kOneWayConnection) != 0 || child->GetParent() || node->IsSelfOrAncestor(child) ||
                        (lists && child->GetSceneLists() == lists)) {
                        // The error is recorded on the would-be parent, not on the child.
                        // Returning false here also keeps the request from reaching the base
                        // handler.
                        node->GetError().SetErrorCode(KFbxNode::kChildRefused);
                        return false;
                    }
                    break;
                }
                case kEventSourceAdded:
                    // The child takes over the parent's scene lists once the link exists; if the
                    // parent has none, the child gets null.
                    child->SetSceneLists(node->GetSceneLists(), false);
                    break;
                case kEventSourceRemoved:
                    child->SetSceneLists(nullptr, false);
                    break;
                default:
                    break;
            }
        }
    }
    return detail::ContainerPropertyHandler::NotifyConnection(chain, event, plug, index, other, flags,
                                                              extra);
}

bool KFbxNodeProperties::NotifyState(const KPlugChain* chain, int event, KPlug* plug, const void* word1,
                                     const void* word2, const void* word3) {
    if (event == kEventDestroying) {
        // Goes over the addresses of the pointers so that a match can be cleared in place, leaving
        // no member pointing at a destroyed property.
        for (KProperty** animatable : {&m_lclTranslation, &m_lclRotation, &m_lclScaling, &m_visibility}) {
            // Skipped when the whole set is being destroyed. The call comes before the pointer is
            // cleared, so the node can still reach the dying property. The test on `plug` stops a
            // null plug from matching a pointer that is already null.
            if (*animatable == plug && plug && !GetFlag(kFlagDestroying)) {
                GetNode()->MakeDefaultChannels();  // its first channel is made bound to it, as it was
            }
            *animatable = *animatable == plug ? nullptr : *animatable;
        }
    }
    return detail::ContainerPropertyHandler::NotifyState(chain, event, plug, word1, word2, word3);
}

bool KFbxNodeProperties::NotifyValue(const KPlugChain* chain, int event, KPlug* plug, const void* word1,
                                     const void* word2, const void* word3) {
    // Only the four animatable properties feed first channels: the other writes pass straight on.
    if (event == KProperty::kEventValueChanging &&
        (plug == m_lclTranslation || plug == m_lclRotation || plug == m_lclScaling || plug == m_visibility)) {
        // Runs while the value is still changing and before the base handler hears of it, so the
        // node can act ahead of the new value.
        GetNode()->KeepFirstChannelValues(plug);
    }
    return detail::ContainerPropertyHandler::NotifyValue(chain, event, plug, word1, word2, word3);
}

void KFbxNodeProperties::ResetProperties() {
    // These two settings survive a reset, so they are saved before the assignment below overwrites
    // them.
    const bool show = m_show.GetCachedValue();
    const bool negativePercentShapeSupport = m_negativePercentShapeSupport.GetCachedValue();
    // The cast limits the assignment to the KFbxNodeValues part; the handler's property list is
    // left alone.
    static_cast<KFbxNodeValues&>(*this) = KFbxNodeValues();
    // Has to follow the assignment above, which would otherwise replace the value again.
    m_geometricScaling.SetCachedValue(KFbxVector4(1.0, 1.0, 1.0, 1.0));
    m_show.SetCachedValue(show);
    m_negativePercentShapeSupport.SetCachedValue(negativePercentShapeSupport);
    // Existing pivot sets are reset in place and stay allocated, so pointers to them remain valid;
    // empty entries are skipped.
    for (const std::unique_ptr<KFbxPivotSet>& set : m_pivots) {
        if (set) {
            set->Reset();
        }
    }
}

// The value is the index into the name table: 0 gives "Euler XYZ", 6 gives "Spheric XYZ", and -1
// or 7 gives null. The bound 7 must grow with the table.
const char* KFbxNodeProperties::RotationOrderName(int value) {
    return value >= 0 && value < 7 ? kRotationOrderNames[value] : nullptr;
}

// Works the same way with three names: 2 gives "Rrs" and 3 gives null.
const char* KFbxNodeProperties::InheritTypeName(int value) {
    return value >= 0 && value < 3 ? kInheritTypeNames[value] : nullptr;
}
