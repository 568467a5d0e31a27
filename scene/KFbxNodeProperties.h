// KFbxNodeProperties: a node's property set (54 properties in file order) and its pivot sets.
#pragma once

#include <memory>

#include "foundation/KFbxVector4.h"
#include "foundation/KPropertyObjectList.h"
#include "foundation/KTypedProperty.h"
#include "scene/KFbxTakeNodeContainer.h"

class KFbxNode;

/// One of a node's two pivot sets: set 0 is fed by the node's pivot properties (and a file's
/// "Package" pivots), set 1 holds a file's "File" pivots.
struct KFbxPivotSet {
    /// Pivot states.
    static constexpr int kActive = 0;
    static constexpr int kReference = 1;

    /// Every vector (0, 0, 0, 1) but geometric scaling (1, 1, 1, 1); order 0; flag false;
    /// state reference.
    void Reset();

    KFbxVector4 m_rotationOffset{0.0, 0.0, 0.0, 1.0};
    KFbxVector4 m_rotationPivot{0.0, 0.0, 0.0, 1.0};
    KFbxVector4 m_rotationPivotUpdateOffset{0.0, 0.0, 0.0, 1.0};
    KFbxVector4 m_preRotation{0.0, 0.0, 0.0, 1.0};
    KFbxVector4 m_postRotation{0.0, 0.0, 0.0, 1.0};
    KFbxVector4 m_scalingOffset{0.0, 0.0, 0.0, 1.0};
    KFbxVector4 m_scalingPivot{0.0, 0.0, 0.0, 1.0};
    KFbxVector4 m_scalingPivotUpdateOffset{0.0, 0.0, 0.0, 1.0};
    KFbxVector4 m_geometricTranslation{0.0, 0.0, 0.0, 1.0};
    KFbxVector4 m_geometricRotation{0.0, 0.0, 0.0, 1.0};
    KFbxVector4 m_geometricScaling{1.0, 1.0, 1.0, 1.0};
    int m_rotationOrder = 0;
    bool m_rotationSpaceForLimitOnly = false;
    int m_pivotState = kReference;
};

/// The value cells of a node set's 50 plain properties: each property is made, sharing its cell,
/// only when something asks for it as one.
struct KFbxNodeValues {
    // Widest first, so that no cell leaves a hole before the next: every node carries them all.
    KPropertyVector3DValue m_rotationOffset;
    KPropertyVector3DValue m_rotationPivot;
    KPropertyVector3DValue m_rotationPivotUpdateOffset;
    KPropertyVector3DValue m_scalingOffset;
    KPropertyVector3DValue m_scalingPivot;
    KPropertyVector3DValue m_scalingPivotUpdateOffset;
    KPropertyVector3DValue m_translationMin;
    KPropertyVector3DValue m_translationMax;
    KPropertyVector3DValue m_preRotation;
    KPropertyVector3DValue m_postRotation;
    KPropertyVector3DValue m_rotationMin;
    KPropertyVector3DValue m_rotationMax;
    KPropertyVector3DValue m_scalingMin;
    KPropertyVector3DValue m_scalingMax;
    KPropertyVector3DValue m_geometricTranslation;
    KPropertyVector3DValue m_geometricRotation;
    KPropertyVector3DValue m_geometricScaling;
    KPropertyDoubleValue m_rotationStiffness[3];
    KPropertyDoubleValue m_axisLen;
    KPropertyIntValue m_rotationOrder;
    KPropertyIntValue m_inheritType;
    KPropertyBoolValue m_quaternionInterpolate;
    KPropertyBoolValue m_translationActive;
    KPropertyBoolValue m_rotationActive;
    KPropertyBoolValue m_scalingActive;
    /// Min X, Y, Z, then max X, Y, Z.
    KPropertyBoolValue m_translationMinMax[6];
    KPropertyBoolValue m_rotationMinMax[6];
    KPropertyBoolValue m_scalingMinMax[6];
    KPropertyBoolValue m_rotationSpaceForLimitOnly;
    KPropertyBoolValue m_show;
    KPropertyBoolValue m_negativePercentShapeSupport;
};

/// The property set of a node. Its 54 properties keep one fixed order, the order of the
/// positional "Properties" blocks of version-6 files: 50 plain ones, rows of the class whose
/// values live in the set's cells, two target lists, then the animatable "Lcl Translation",
/// "Lcl Rotation", "Lcl Scaling" and "Visibility", bound to the "Default" take's channels. The
/// set's connections carry the hierarchy: a child's set is a source of its parent's, and a
/// target's set a source of "LookAtProperty" or "UpVectorProperty" (which take node sets only).
///
/// Built only by the node; when memory runs out some properties may be missing, which the
/// node checks (IsComplete).
class KFbxNodeProperties : public detail::ContainerPropertyHandler, public KFbxNodeValues {
public:
    /// Number of properties of a complete set.
    static constexpr int kPropertyCount = 54;

    explicit KFbxNodeProperties(KFbxNode* node);
    ~KFbxNodeProperties() override;
    /// Made in its node's memory, which `delete` (the end of Destroy) leaves to the node.
    static void* operator new(size_t, void* room) noexcept { return room; }
    static void operator delete(void*) noexcept {}

    const KClassInfo* GetClassInfo() const override { return KClassId::GetClassInfo(KClassIds::KFbxNodeProperties); }
    /// The node's connection rule: a node set is refused as a source (code 6 on this node) when
    /// its node is this node or one of its ancestors, has a parent, is already attached to this
    /// node's scene lists, or would be linked one way; a node set connected as a source brings
    /// its node into this node's scene lists, one disconnected takes it out of them.
    bool NotifyConnection(const KPlugChain* chain, int event, KPlug* plug, int index, KPlug* other,
                          uint32_t flags, KPlug* extra) override;
    /// Forgets an animatable property as it is destroyed, so that the node's transform and
    /// visibility paths never reach one that died; then as its base.
    bool NotifyState(const KPlugChain* chain, int event, KPlug* plug, const void* word1, const void* word2,
                     const void* word3) override;
    /// Lets the node keep a first channel's value, not made yet, apart from a write of its
    /// property; then as its base.
    bool NotifyValue(const KPlugChain* chain, int event, KPlug* plug, const void* word1, const void* word2,
                     const void* word3) override;

    KFbxNode* GetNode() const;
    /// Whether every property could be made.
    bool IsComplete() const { return GetPropertyCount() == kPropertyCount; }
    /// Built-in properties back to their defaults, except the target lists, "Show",
    /// "NegativePercentShapeSupport" and the four animatable ones; both pivot sets reset.
    void ResetProperties();

    /// The node whose set is `plug`; null when `plug` is not a node's set.
    static KFbxNode* NodeOfPlug(KPlug* plug);

    /// "Euler XYZ" ... "Spheric XYZ" for 0 to 6; null otherwise.
    static const char* RotationOrderName(int value);
    /// "RrSs", "RSrs", "Rrs" for 0 to 2; null otherwise.
    static const char* InheritTypeName(int value);

    /// "LookAtProperty" (0) or "UpVectorProperty" (1): with `make`, made when it is not yet; without,
    /// null until something made it. Null too once the set no longer holds it (or it was renamed).
    KPropertyObjectList* TargetList(int which, bool make) const;
    /// The index of "LookAtProperty"; "UpVectorProperty" follows it.
    static constexpr int kLookAtRow = 46;

    /// The animatable ones, dynamic, ended by the property list; null when they could not be added.
    KProperty* m_lclTranslation = nullptr;
    KProperty* m_lclRotation = nullptr;
    KProperty* m_lclScaling = nullptr;
    KProperty* m_visibility = nullptr;

    /// Each made when first written or asked for as one (KFbxNode::GetPivotSet); until then it
    /// reads as a set at its defaults, which most nodes keep.
    std::unique_ptr<KFbxPivotSet> m_pivots[2];

private:
    KProperty* AddAnimatable(const char* name, KDataType* dataType, KProperty* made);

    SlotRoom<6> m_slotRoom;  // its rows below 64 take no slot until made: room for the six others
    KPropertyRoom<KPropertyVector3D> m_transformRooms[3];
    KPropertyRoom<KPropertyDouble> m_visibilityRoom;
};
