// KFbxNodeProperties: a node's property set (54 properties in file order) and its pivot sets.
#pragma once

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

/// The property set of a node. Its 54 properties keep one fixed order, the order of the
/// positional "Properties" blocks of version-6 files: 50 plain ones held here, whose values
/// live in the properties, then the animatable "Lcl Translation", "Lcl Rotation", "Lcl
/// Scaling" and "Visibility", bound to the "Default" take's channels. The set's connections
/// carry the hierarchy: a child's set is a source of its parent's, and a target's set a source
/// of "LookAtProperty" or "UpVectorProperty" (which take node sets only).
///
/// Built only by the node; when memory runs out some properties may be missing, which the
/// node checks (IsComplete).
class KFbxNodeProperties : public detail::ContainerPropertyHandler {
public:
    /// Number of properties of a complete set.
    static constexpr int kPropertyCount = 54;

    explicit KFbxNodeProperties(KFbxNode* node);
    ~KFbxNodeProperties() override;
    /// Made in its node's memory, which `delete` (the end of Destroy) leaves to the node.
    static void* operator new(size_t, void* room) noexcept { return room; }
    static void operator delete(void*) noexcept {}

    const KClassInfo* GetClassInfo() const override;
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

    /// The owning node.
    KFbxNode* GetNode() const { return m_node; }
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

    KPropertyBool m_quaternionInterpolate;
    KPropertyVector3D m_rotationOffset;
    KPropertyVector3D m_rotationPivot;
    KPropertyVector3D m_rotationPivotUpdateOffset;
    KPropertyVector3D m_scalingOffset;
    KPropertyVector3D m_scalingPivot;
    KPropertyVector3D m_scalingPivotUpdateOffset;
    KPropertyBool m_translationActive;
    KPropertyVector3D m_translationMin;
    KPropertyVector3D m_translationMax;
    /// Min X, Y, Z, then max X, Y, Z.
    KPropertyBool m_translationMinMax[6];
    KPropertyInt m_rotationOrder;
    KPropertyBool m_rotationSpaceForLimitOnly;
    KPropertyDouble m_rotationStiffness[3];
    KPropertyDouble m_axisLen;
    KPropertyVector3D m_preRotation;
    KPropertyVector3D m_postRotation;
    KPropertyBool m_rotationActive;
    KPropertyVector3D m_rotationMin;
    KPropertyVector3D m_rotationMax;
    KPropertyBool m_rotationMinMax[6];
    KPropertyInt m_inheritType;
    KPropertyBool m_scalingActive;
    KPropertyVector3D m_scalingMin;
    KPropertyVector3D m_scalingMax;
    KPropertyBool m_scalingMinMax[6];
    KPropertyVector3D m_geometricTranslation;
    KPropertyVector3D m_geometricRotation;
    KPropertyVector3D m_geometricScaling;
    KPropertyObjectList m_lookAt;
    KPropertyObjectList m_upVector;
    KPropertyBool m_show;
    KPropertyBool m_negativePercentShapeSupport;
    /// The animatable ones, dynamic, ended by the property list; null when they could not be added.
    KProperty* m_lclTranslation = nullptr;
    KProperty* m_lclRotation = nullptr;
    KProperty* m_lclScaling = nullptr;
    KProperty* m_visibility = nullptr;

    KFbxPivotSet m_pivots[2];

private:
    // `name` is kept, not copied: a literal.
    void Add(KProperty& property, const char* name, int code, uint32_t flags = 0);
    void AddTargetList(KPropertyObjectList& list, const char* name);
    KProperty* AddAnimatable(const char* name, KDataType* dataType, KProperty* made);

    KFbxNode* m_node;
    SlotRoom<kPropertyCount> m_slotRoom;
    KPropertyRoom<KPropertyVector3D> m_transformRooms[3];
    KPropertyRoom<KPropertyDouble> m_visibilityRoom;
};
