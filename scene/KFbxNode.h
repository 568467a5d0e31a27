// KFbxNode: an element of the scene hierarchy with its properties, pivots, limits and attribute.
#pragma once

#include <memory>

#include "foundation/KArray.h"
#include "foundation/KError.h"
#include "foundation/KFbxVector4.h"
#include "foundation/KSlabAllocator.h"
#include "scene/KFbxNodeLimits.h"
#include "scene/KFbxNodeProperties.h"
#include "scene/KFbxTakeNodeContainer.h"

class KFbxCamera;
class KFbxCameraSwitcher;
class KFbxGeometry;
class KFbxLight;
class KFbxMarker;
class KFbxMesh;
class KFbxNodeAttribute;
class KFbxNurb;
class KFbxPatch;
class KFbxSceneLists;

/// A back-reference from a character or control-set entry to the node it points at.
struct KFbxCharacterLinkRecord {
    void* m_owner;
    int m_kind;
    int m_index;
    int m_subIndex;
};

/// Clears the node reference that a character link record names; installed by the character
/// layer (a node destroyed while characters still point at it leaves them null). Without it
/// nothing is cleared.
using KFbxCharacterLinkClearer = void (*)(const KFbxCharacterLinkRecord& record);
/// Installs the clearer; returns the previous one.
KFbxCharacterLinkClearer SetCharacterLinkClearer(KFbxCharacterLinkClearer clearer);

/// A node of the scene hierarchy, made and deleted by the manager only ("Model::" names).
///
/// The hierarchy and the targets live in the connections of the nodes' property sets: a
/// child's set is a source of its parent's set. Every question about parent, children or
/// targets walks those connections, and every walk is iterative, so a hierarchy of any depth
/// fits. A node never becomes its own ancestor. A node carries at most one attribute, its
/// local transform and visibility bound to the "Default" take, two pivot sets and its limits.
///
/// Failures: null arguments give false, null or -1 without an error; the node's error holds
/// the codes below (take-node failures record code 0 with a text of their own).
class KFbxNode : public KFbxTakeNodeContainer, private KFbxLateChannels, public KSlabAllocated<KFbxNode> {
public:
    /// Error codes.
    static constexpr int kTakeNodeError = 0;
    static constexpr int kNodeNameClash = 1;
    static constexpr int kMaterialNameClash = 2;
    static constexpr int kTextureNameClash = 3;
    static constexpr int kVideoNameClash = 4;
    static constexpr int kIndexOutOfRange = 5;
    static constexpr int kChildRefused = 6;
    static constexpr int kTargetNotChild = 7;

    /// Built with its property set, limits, reset properties, the "Default" take with its
    /// channels, visibility on, shading mode 3 and a user property per set property. When
    /// memory runs out the node is incomplete (IsComplete false) and the manager drops it.
    KFbxNode(KFbxManager* manager, const char* name);
    /// Clears what character entries point here, leaves its scene lists, destroys the set.
    ~KFbxNode() override;

    /// Whether construction got everything it needed.
    bool IsComplete() const;

    // ---- virtual operations of scene objects ---------------------------------------------------

    /// Cuts every connection of the set (parent, children, targets) and leaves the scene lists.
    void Destroy() override;
    int GetType() const override { return kTypeNode; }
    KFbxPropertyHandler* GetPropertyHandler() override { return m_properties.get(); }
    /// The attribute's property set, whose properties follow the node's.
    KObject* GetAttachedProperties() const override;
    /// The attribute's type name; "Null" without one.
    KString GetTypeName() const override;
    /// The attribute's type flags; {"Null"} without one.
    KStringList GetTypeFlags() const override;
    /// Widened by the keys of the current take of this node and of every descendant. False,
    /// both untouched, when none has keys.
    bool GetAnimationInterval(KTime& start, KTime& stop) override;
    /// "Transform" with "T", "R", "S" and their "X", "Y", "Z" curves, "Visibility", the other
    /// animatable properties, then the attribute's channels; bound in a take named "Default"
    /// in any letter case.
    void CreateTakeNodeChannels(KFbxTakeNode* takeNode) override;

    // ---- hierarchy ---------------------------------------------------------------------------

    /// Null when the node has no parent.
    KFbxNode* GetParent() const;
    /// Makes `child` this node's last child, taking it from its former parent. False for null;
    /// false with code 6 (the child left where it was) when the child is this node or one of
    /// its ancestors, or is attached to this node's scene lists without a parent.
    bool AddChild(KFbxNode* child);
    /// Whether `node` is this node or one of its ancestors, so that linking it under this node
    /// would close a cycle. Costs at most twice the shorter of this node's depth and the size
    /// of `node`'s subtree.
    bool IsSelfOrAncestor(const KFbxNode* node) const;
    /// Disconnects `child` from this node; returns `child`.
    KFbxNode* RemoveChild(KFbxNode* child);
    /// Direct children; with `recursive`, all descendants.
    int GetChildCount(bool recursive = false) const;
    /// Null outside 0 to count - 1.
    KFbxNode* GetChild(int index) const;
    /// The first child (depth-first, pre-order, when recursive) whose full name (initial name
    /// with `initialName`) equals MakeObjectName("Model::", name); null when none.
    KFbxNode* FindChild(const char* name, bool recursive = false, bool initialName = false) const;

    // ---- targets -----------------------------------------------------------------------------

    /// False for null; true when already the target; else connects it.
    bool SetTarget(KFbxNode* node);
    KFbxNode* GetTarget() const;
    bool SetTargetUp(KFbxNode* node);
    KFbxNode* GetTargetUp() const;
    /// (0, 0, 0, 0) until set.
    void SetPostTargetRotation(const KFbxVector4& vector) { SetRareVector(&Rare::m_postTargetRotation, vector); }
    KFbxVector4 GetPostTargetRotation() const { return m_rare ? m_rare->m_postTargetRotation : KFbxVector4(); }
    void SetTargetUpVector(const KFbxVector4& vector) { SetRareVector(&Rare::m_upTargetRotation, vector); }
    KFbxVector4 GetTargetUpVector() const { return m_rare ? m_rare->m_upTargetRotation : KFbxVector4(); }

    // ---- attribute ---------------------------------------------------------------------------

    /// Attaches `attribute` (taken from any other node), detaching the previous one. Returns
    /// the previous attribute; null when `attribute` already is the current one.
    KFbxNodeAttribute* SetNodeAttribute(KFbxNodeAttribute* attribute);
    KFbxNodeAttribute* GetNodeAttribute() const { return m_attribute; }
    /// The attribute when it is of the getter's kind, else null.
    KFbxMarker* GetMarker() const;
    KFbxGeometry* GetGeometry() const;
    KFbxMesh* GetMesh() const;
    KFbxNurb* GetNurb() const;
    KFbxPatch* GetPatch() const;
    KFbxCamera* GetCamera() const;
    KFbxCameraSwitcher* GetCameraSwitcher() const;
    KFbxLight* GetLight() const;

    // ---- display -----------------------------------------------------------------------------

    /// "Show", and "Visibility" 1.0 or 0.0.
    void SetVisibility(bool visible);
    bool GetVisibility() const;
    void SetShadingMode(int mode) { m_shadingMode = mode; }
    int GetShadingMode() const { return m_shadingMode; }
    void SetMultiLayer(bool multiLayer) { m_multiLayer = multiLayer; }
    bool GetMultiLayer() const { return m_multiLayer; }
    void SetMultiTakeMode(int mode) { m_multiTakeMode = mode; }
    int GetMultiTakeMode() const { return m_multiTakeMode; }
    void SetCullingMode(int mode) { m_cullingMode = mode; }
    int GetCullingMode() const { return m_cullingMode; }

    // ---- local transform ---------------------------------------------------------------------

    /// (x, y, z) into the user property of that name and the channels; nothing without it.
    void SetLclTranslation(const KFbxVector4& vector);
    void SetLclRotation(const KFbxVector4& vector);
    void SetLclScaling(const KFbxVector4& vector);
    /// (x, y, z) of the user property written into `vector`, which stays as it was without it.
    KFbxVector4& GetLclTranslation(KFbxVector4& vector) const;
    KFbxVector4& GetLclRotation(KFbxVector4& vector) const;
    KFbxVector4& GetLclScaling(KFbxVector4& vector) const;
    /// The same by value: (0, 0, 0, 1) for translation and rotation, (1, 1, 1, 1) for scaling
    /// without the user property.
    KFbxVector4 GetLclTranslation() const;
    KFbxVector4 GetLclRotation() const;
    KFbxVector4 GetLclScaling() const;
    /// "InheritType": 0 "RrSs", 1 "RSrs", 2 "Rrs".
    void GetTransformInheritType(int& type) const { type = GetTransformInheritType(); }
    int GetTransformInheritType() const;
    void SetTransformInheritType(int type);

    // ---- pivot sets (index 0 or 1; any other index: setters do nothing, out parameters stay,
    // references are to a scratch vector that nothing reads) ---------------------------------

    void SetPivotState(int index, int state) { SetPivotField(index, &KFbxPivotSet::m_pivotState, state); }
    void GetPivotState(int index, int& state) const { state = PivotValue(index, &KFbxPivotSet::m_pivotState, state); }
    /// -1 for a bad index.
    int GetPivotState(int index) const { return PivotValue(index, &KFbxPivotSet::m_pivotState, -1); }
    void SetRotationOrder(int index, int order) { SetPivotField(index, &KFbxPivotSet::m_rotationOrder, order); }
    void GetRotationOrder(int index, int& order) const {
        order = PivotValue(index, &KFbxPivotSet::m_rotationOrder, order);
    }
    /// -1 for a bad index.
    int GetRotationOrder(int index) const { return PivotValue(index, &KFbxPivotSet::m_rotationOrder, -1); }
    void SetUseRotationSpaceForLimitOnly(int index, bool on) {
        SetPivotField(index, &KFbxPivotSet::m_rotationSpaceForLimitOnly, on);
    }
    bool GetUseRotationSpaceForLimitOnly(int index) const {
        return PivotValue(index, &KFbxPivotSet::m_rotationSpaceForLimitOnly, false);
    }
    KFbxVector4& GetRotationOffset(int index) { return PivotVector(index, &KFbxPivotSet::m_rotationOffset); }
    KFbxVector4& GetRotationPivot(int index) { return PivotVector(index, &KFbxPivotSet::m_rotationPivot); }
    void SetPreRotation(int index, const KFbxVector4& vector) {
        SetPivotField(index, &KFbxPivotSet::m_preRotation, vector);
    }
    KFbxVector4& GetPreRotation(int index) { return PivotVector(index, &KFbxPivotSet::m_preRotation); }
    void SetPostRotation(int index, const KFbxVector4& vector) {
        SetPivotField(index, &KFbxPivotSet::m_postRotation, vector);
    }
    KFbxVector4& GetPostRotation(int index) { return PivotVector(index, &KFbxPivotSet::m_postRotation); }
    KFbxVector4& GetScalingOffset(int index) { return PivotVector(index, &KFbxPivotSet::m_scalingOffset); }
    KFbxVector4& GetScalingPivot(int index) { return PivotVector(index, &KFbxPivotSet::m_scalingPivot); }
    KFbxVector4 GetGeometricTranslation(int index) const {
        return PivotValue(index, &KFbxPivotSet::m_geometricTranslation, KFbxVector4(0.0, 0.0, 0.0, 1.0));
    }
    KFbxVector4 GetGeometricRotation(int index) const {
        return PivotValue(index, &KFbxPivotSet::m_geometricRotation, KFbxVector4(0.0, 0.0, 0.0, 1.0));
    }
    KFbxVector4 GetGeometricScaling(int index) const {
        return PivotValue(index, &KFbxPivotSet::m_geometricScaling, KFbxVector4(1.0, 1.0, 1.0, 1.0));
    }
    /// The pivot set itself, made when first asked for; null for a bad index (or when memory runs
    /// out).
    KFbxPivotSet* GetPivotSet(int index) const;

    /// Pivot set 0 from the pivot properties when they hold anything (set 1 reset), then the
    /// limits from the limit properties when they differ.
    void UpdatePivotsAndLimitsFromProperties();
    /// Built-in properties and pivot sets back to their defaults.
    void ResetProperties();

    // ---- limits ------------------------------------------------------------------------------

    /// A copy of the limits.
    KFbxNodeLimits GetLimits() const;
    /// The limits themselves, for the file accessor: made when first asked for or their blocks
    /// change (till then the node's limits read as at their defaults but for their flags).
    KFbxNodeLimits& GetLimitsRef();
    /// "RotationActive".
    void SetRotationActive(bool active);

    // ---- scene membership --------------------------------------------------------------------

    KFbxSceneLists* GetSceneLists() const { return m_sceneLists; }
    /// Moves the node's subtree (nodes, materials, textures, videos) to `lists` (null: out of
    /// any). With `replace`, node names are checked against `lists` first, its root leaves it
    /// and it is cleared. A name clash changes nothing: codes 1, 3, 4, 2, false.
    bool SetSceneLists(KFbxSceneLists* lists, bool replace);
    /// Sets the link only; for the scene lists' own clearing.
    void ClearSceneListsLink() { m_sceneLists = nullptr; }

    // ---- file support ------------------------------------------------------------------------

    /// Index of the stored copy; -1 when memory runs out.
    int AddChildName(const char* name);
    /// Null outside the list.
    const char* GetChildName(int index) const;
    int GetChildNameCount() const { return m_rare ? m_rare->m_childNames.GetCount() : 0; }

    // ---- character links ---------------------------------------------------------------------

    /// Index of the appended record; -1 when memory runs out.
    int AddCharacterLink(void* owner, int kind, int index, int subIndex);
    /// Index of the first equal record; -1 when none or for a null owner.
    int FindCharacterLink(void* owner, int kind, int index, int subIndex) const;
    /// Index of the removed record; -1 when none or for a null owner.
    int RemoveCharacterLink(void* owner, int kind, int index, int subIndex);
    int GetCharacterLinkCount() const { return m_rare ? m_rare->m_characterLinks.GetCount() : 0; }

    KError& GetError() { return m_error; }
    /// While the "Default" take's first channels are not made: `property` is about to be written
    /// without a push, so a first channel that follows it keeps the value it holds (in the record of
    /// what the take owes).
    void KeepFirstChannelValues(const KPlug* property);
    /// The property set; never null for a complete node.
    KFbxNodeProperties* GetProperties() const { return m_properties.get(); }

private:
    // Where the children lie among the sources of the node's set. The objects a node uses
    // (materials, textures) are sources too, so child i is not always entry i, and finding it
    // by a walk would make a pass over many children quadratic. Kept for nodes with many
    // sources, rebuilt when the list has changed; null when not worth it or out of memory.
    struct ChildPositions {
        uint32_t m_changes = 0;
        int m_sourceCount = -1;
        KArray<int> m_positions;
    };
    const ChildPositions* FindChildPositions() const;

    // What most nodes never use, in one block made when first written or asked for (till then
    // it reads as at its defaults): it keeps the node small.
    struct Rare {
        KFbxVector4 m_postTargetRotation;
        KFbxVector4 m_upTargetRotation;
        KArray<KString*> m_childNames{16};
        KArray<KFbxCharacterLinkRecord> m_characterLinks{16};
        ChildPositions m_childPositions;
    };
    // Null when memory runs out.
    Rare* MakeRare() const;
    void SetRareVector(KFbxVector4 Rare::*field, const KFbxVector4& vector) {
        if (Rare* rare = MakeRare()) {
            rare->*field = vector;
        }
    }

    // A field of pivot set `index`: written, read (`missing` for a bad index), or by reference
    // (the scratch vector for a bad index).
    template <typename T>
    void SetPivotField(int index, T KFbxPivotSet::*field, const T& value) {
        if (KFbxPivotSet* set = GetPivotSet(index)) {
            set->*field = value;
        }
    }
    template <typename T>
    T PivotValue(int index, T KFbxPivotSet::*field, const T& missing) const {
        const KFbxPivotSet* set = ReadPivotSet(index);
        return set ? set->*field : missing;
    }
    // Pivot set `index` as it reads, a set not made yet at its defaults; null for a bad index.
    const KFbxPivotSet* ReadPivotSet(int index) const;
    KFbxVector4& PivotVector(int index, KFbxVector4 KFbxPivotSet::*field) {
        thread_local KFbxVector4 scratch(0.0, 0.0, 0.0, 1.0);  // for a bad index: nothing reads it
        KFbxPivotSet* set = GetPivotSet(index);
        return set ? set->*field : scratch;
    }
    void SetLclVector(const char* name, const KFbxVector4& vector);
    // (x, y, z) of the user property `name` into `vector`, which stays as it was without it; by
    // value, (missing, missing, missing, 1) without it.
    KFbxVector4& GetLclVector(const char* name, KFbxVector4& vector) const;
    KFbxVector4 GetLclVector(const char* name, double missing) const;
    bool SetTargetOf(KPropertyObjectList* list, KFbxNode* node);
    static KFbxNode* TargetOf(const KPropertyObjectList* list);
    // The transform and visibility channels of a take node, bound in the "Default" take.
    void CreateTransformChannels(KFbxTakeNode* takeNode, bool defaultTake);
    // The first channels of the "Default" take, made late: those of CreateTransformChannels.
    void CreateFirstChannels(KFbxTakeNode* takeNode) override;
    bool FollowFirstChannel(const KProperty* property, const char* channel) override;
    bool MayFindFirstChannel(const char* path) const override;
    bool FirstChannelValue(const char* level1, const char* level2, const char* level3, float& value) const override;
    int PlainRows() const override { return kFirstChannelRow; }
    // The set's index of the property of first channel 0; the others follow it.
    static constexpr int kFirstChannelRow = KFbxNodeProperties::kPropertyCount - 4;
    // The property first channel `index` binds to (0 to 3: translation, rotation, scaling,
    // visibility), and the index of the one bound to `property` (-1: none).
    KProperty* FirstChannelProperty(int index) const;
    int FirstChannelOf(const KPlug* property) const;
    // The curve defaults of first channel `index`: its property's values while it follows them, else
    // those kept, else those it was made with.
    void FirstChannelValues(int index, float* values) const;

    KError m_error;
    alignas(KFbxNodeProperties) unsigned char m_setRoom[sizeof(KFbxNodeProperties)];
    std::unique_ptr<KFbxNodeProperties, detail::PropertySetEnd> m_properties;
    mutable std::unique_ptr<Rare> m_rare;
    std::unique_ptr<KFbxNodeLimits> m_limits;
    KFbxSceneLists* m_sceneLists = nullptr;
    KFbxNodeAttribute* m_attribute = nullptr;
    int m_shadingMode = 3;
    int m_multiTakeMode = 1;
    int m_cullingMode = 0;
    bool m_multiLayer = false;
    bool m_complete = false;
    unsigned char m_limitFlags = 0;  // while the limits are not made: their three on/off flags, bit by kind
    // Bit k: first channel k, not made yet, holds its property's values (pushed since, and not
    // written without a push after).
    unsigned char m_follows = 0;
};
