// KFbxNodeProperties: a node's property set (54 properties in file order) and its pivot sets.
#include "scene/KFbxNodeProperties.h"

#include "foundation/KClassId.h"
#include "foundation/KDataType.h"
#include "scene/KFbxNode.h"

namespace {

const char* const kRotationOrderNames[] = {"Euler XYZ", "Euler XZY", "Euler YZX", "Euler YXZ",
                                           "Euler ZXY", "Euler ZYX", "Spheric XYZ"};
const char* const kInheritTypeNames[] = {"RrSs", "RSrs", "Rrs"};
// The limit groups' names: active, minimum, maximum, then the six axis flags. Spelled out, for
// the properties keep their names as literals.
#define VELMORA_LIMIT_NAMES(prefix)                                                                \
    {                                                                                              \
        prefix "Active", prefix "Min", prefix "Max", prefix "MinX", prefix "MinY", prefix "MinZ", \
            prefix "MaxX", prefix "MaxY", prefix "MaxZ"                                            \
    }
const char* const kTranslationLimitNames[] = VELMORA_LIMIT_NAMES("Translation");
const char* const kRotationLimitNames[] = VELMORA_LIMIT_NAMES("Rotation");
const char* const kScalingLimitNames[] = VELMORA_LIMIT_NAMES("Scaling");
#undef VELMORA_LIMIT_NAMES

// Object-list properties show in files with flag 1.
constexpr uint32_t kFlagObjectList = 1;

}  // namespace

void KFbxPivotSet::Reset() { *this = KFbxPivotSet(); }

KFbxNodeProperties::KFbxNodeProperties(KFbxNode* node)
    : detail::ContainerPropertyHandler(node), m_node(node) {
    UseSlotRoom(m_slotRoom);
    const int vector = KProperty::kTypeVector3D;
    const int boolean = KProperty::kTypeBool;
    const uint32_t skip = KProperty::kFlagSkipPositional;
    Add(m_quaternionInterpolate, "QuaternionInterpolate", boolean);
    Add(m_rotationOffset, "RotationOffset", vector);
    Add(m_rotationPivot, "RotationPivot", vector);
    Add(m_rotationPivotUpdateOffset, "RotationPivotUpdateOffset", vector, skip);
    Add(m_scalingOffset, "ScalingOffset", vector);
    Add(m_scalingPivot, "ScalingPivot", vector);
    Add(m_scalingPivotUpdateOffset, "ScalingPivotUpdateOffset", vector, skip);
    // The three limit groups differ only in their prefix.
    struct LimitGroup {
        const char* const* m_names;
        KPropertyBool* m_active;
        KPropertyVector3D* m_min;
        KPropertyVector3D* m_max;
        KPropertyBool* m_axes;
    };
    const LimitGroup groups[] = {
        {kTranslationLimitNames, &m_translationActive, &m_translationMin, &m_translationMax, m_translationMinMax},
        {kRotationLimitNames, &m_rotationActive, &m_rotationMin, &m_rotationMax, m_rotationMinMax},
        {kScalingLimitNames, &m_scalingActive, &m_scalingMin, &m_scalingMax, m_scalingMinMax},
    };
    auto addLimits = [&](const LimitGroup& group) {
        Add(*group.m_active, group.m_names[0], boolean);
        Add(*group.m_min, group.m_names[1], vector);
        Add(*group.m_max, group.m_names[2], vector);
        for (int i = 0; i < 6; ++i) {
            Add(group.m_axes[i], group.m_names[3 + i], boolean);
        }
    };
    addLimits(groups[0]);
    Add(m_rotationOrder, "RotationOrder", KProperty::kTypeEnum);
    Add(m_rotationSpaceForLimitOnly, "RotationSpaceForLimitOnly", boolean);
    Add(m_rotationStiffness[0], "RotationStiffnessX", KProperty::kTypeDouble);
    Add(m_rotationStiffness[1], "RotationStiffnessY", KProperty::kTypeDouble);
    Add(m_rotationStiffness[2], "RotationStiffnessZ", KProperty::kTypeDouble);
    Add(m_axisLen, "AxisLen", KProperty::kTypeDouble);
    Add(m_preRotation, "PreRotation", vector);
    Add(m_postRotation, "PostRotation", vector);
    addLimits(groups[1]);
    Add(m_inheritType, "InheritType", KProperty::kTypeEnum);
    addLimits(groups[2]);
    Add(m_geometricTranslation, "GeometricTranslation", vector);
    Add(m_geometricRotation, "GeometricRotation", vector);
    Add(m_geometricScaling, "GeometricScaling", vector);
    AddTargetList(m_lookAt, "LookAtProperty");
    AddTargetList(m_upVector, "UpVectorProperty");
    Add(m_show, "Show", boolean);
    m_show.SetCachedValue(true);
    Add(m_negativePercentShapeSupport, "NegativePercentShapeSupport", boolean);
    m_negativePercentShapeSupport.SetCachedValue(true);
    m_lclTranslation = AddAnimatable("Lcl Translation", KDataType::DTLclTranslation(), m_transformRooms[0].Make());
    m_lclRotation = AddAnimatable("Lcl Rotation", KDataType::DTLclRotation(), m_transformRooms[1].Make());
    m_lclScaling = AddAnimatable("Lcl Scaling", KDataType::DTLclScaling(), m_transformRooms[2].Make());
    m_visibility = AddAnimatable("Visibility", KDataType::DTVisibility(), m_visibilityRoom.Make());
    if (m_lclScaling) {
        m_lclScaling->Set(KFbxVector4(1.0, 1.0, 1.0, 1.0));
    }
    if (m_visibility) {
        m_visibility->Set(1.0);
    }
}

KFbxNodeProperties::~KFbxNodeProperties() {
    // The embedded properties must leave the list while they still exist.
    PrepareDestroy();
}

void KFbxNodeProperties::Add(KProperty& property, const char* name, int code, uint32_t flags) {
    if (AddBuiltInProperty(property, name, code) >= 0 && flags) {
        property.SetFlag(flags, true);
    }
}

void KFbxNodeProperties::AddTargetList(KPropertyObjectList& list, const char* name) {
    if (AddBuiltInProperty(list, name, list.GetDataTypeCode()) < 0) {
        return;
    }
    list.InitFlags();
    list.SetFlag(kFlagObjectList, true);
    list.SetFilter(1, KClassIds::KFbxNodeProperties);
    list.SetDirectionFlags(KPlug::kTakesSources);
}

KProperty* KFbxNodeProperties::AddAnimatable(const char* name, KDataType* dataType, KProperty* made) {
    KProperty* property = CreateBuiltInProperty(name, KDataType::GetPropertyTypeCode(dataType), dataType, true, made);
    if (property) {
        property->SetFlag(KProperty::kFlagMarked, true);
    }
    return property;
}

const KClassInfo* KFbxNodeProperties::GetClassInfo() const {
    return KClassId::GetClassInfo(KClassIds::KFbxNodeProperties);
}

KFbxNode* KFbxNodeProperties::NodeOfPlug(KPlug* plug) {
    if (!plug || !plug->IsA(KClassIds::KFbxNodeProperties)) {
        return nullptr;
    }
    return static_cast<KFbxNodeProperties*>(plug)->GetNode();
}

bool KFbxNodeProperties::NotifyConnection(const KPlugChain* chain, int event, KPlug* plug, int index,
                                          KPlug* other, uint32_t flags, KPlug* extra) {
    if (plug == this && m_node) {
        KFbxNode* child = NodeOfPlug(other);
        if (child) {
            switch (event) {
                case kEventRequestSource: {
                    // A node has one parent, and a link that closes a cycle would send every
                    // walk of the hierarchy round for ever; links the child does not record
                    // (one-way) would hide a parent from both rules.
                    KFbxSceneLists* lists = m_node->GetSceneLists();
                    if ((flags & kOneWayConnection) != 0 || child->GetParent() || m_node->IsSelfOrAncestor(child) ||
                        (lists && child->GetSceneLists() == lists)) {
                        m_node->GetError().SetErrorCode(KFbxNode::kChildRefused);
                        return false;
                    }
                    break;
                }
                case kEventSourceAdded:
                    child->SetSceneLists(m_node->GetSceneLists(), false);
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
        for (KProperty** animatable : {&m_lclTranslation, &m_lclRotation, &m_lclScaling, &m_visibility}) {
            *animatable = *animatable == plug ? nullptr : *animatable;
        }
    }
    return detail::ContainerPropertyHandler::NotifyState(chain, event, plug, word1, word2, word3);
}

void KFbxNodeProperties::ResetProperties() {
    const KFbxVector4 zero(0.0, 0.0, 0.0, 1.0);
    KPropertyVector3D* vectors[] = {&m_rotationOffset, &m_rotationPivot, &m_rotationPivotUpdateOffset,
                                    &m_scalingOffset, &m_scalingPivot, &m_scalingPivotUpdateOffset,
                                    &m_translationMin, &m_translationMax, &m_preRotation,
                                    &m_postRotation, &m_rotationMin, &m_rotationMax,
                                    &m_scalingMin, &m_scalingMax, &m_geometricTranslation,
                                    &m_geometricRotation};
    for (KPropertyVector3D* property : vectors) {
        property->SetCachedValue(zero);
    }
    m_geometricScaling.SetCachedValue(KFbxVector4(1.0, 1.0, 1.0, 1.0));
    KPropertyBool* flags[] = {&m_quaternionInterpolate, &m_translationActive, &m_rotationActive,
                              &m_scalingActive, &m_rotationSpaceForLimitOnly};
    for (KPropertyBool* property : flags) {
        property->SetCachedValue(false);
    }
    for (int i = 0; i < 6; ++i) {
        m_translationMinMax[i].SetCachedValue(false);
        m_rotationMinMax[i].SetCachedValue(false);
        m_scalingMinMax[i].SetCachedValue(false);
    }
    m_rotationOrder.SetCachedValue(0);
    m_inheritType.SetCachedValue(0);
    for (KPropertyDouble& stiffness : m_rotationStiffness) {
        stiffness.SetCachedValue(0.0);
    }
    m_axisLen.SetCachedValue(0.0);
    m_pivots[0].Reset();
    m_pivots[1].Reset();
}

const char* KFbxNodeProperties::RotationOrderName(int value) {
    return value >= 0 && value < 7 ? kRotationOrderNames[value] : nullptr;
}

const char* KFbxNodeProperties::InheritTypeName(int value) {
    return value >= 0 && value < 3 ? kInheritTypeNames[value] : nullptr;
}
