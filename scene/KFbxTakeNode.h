// KFbxTakeNode: one object's tree of animation channels in one take.
#pragma once

#include <memory>

#include "foundation/KError.h"
#include "foundation/KString.h"

class KDataType;
class KFCurve;
class KFCurveNode;
class KProperty;
class KFbxTakeNode;
class KFbxTakeNodeContainer;

/// What makes a take node's first channels when they are first asked for, and answers for
/// them until then from what it will make them from.
class KFbxLateChannels {
public:
    /// The first channels, bound to their properties, into `takeNode`, whose root is made (into
    /// another take node than its own, unbound, what the maker keeps unchanged).
    virtual void CreateFirstChannels(KFbxTakeNode* takeNode) = 0;
    /// Whether `channel`, found by name, is the first channel bound to `property`; it then
    /// holds the property's value from now on (a push of it changes nothing).
    virtual bool FollowFirstChannel(const KProperty* property, const char* channel) = 0;
    /// Whether a search by `path` could find one of the first channels.
    virtual bool MayFindFirstChannel(const char* path) const = 0;
    /// The default value of the first channel's curve that KFbxTakeNode::FindCurve(level1,
    /// level2, level3) will find once they are made; false when that is not told without making
    /// them.
    virtual bool FirstChannelValue(const char* level1, const char* level2, const char* level3, float& value) const = 0;
    /// How many of the set's first rows have names (while not made properties) that no search for a
    /// first channel lands on: a push of one finds nothing while only first channels are owed.
    virtual int PlainRows() const { return 0; }

protected:
    ~KFbxLateChannels() = default;
};

/// The channels of one object in one take: a root curve node "Defaults" (no data type) with
/// every channel below it, and named getters for the curves that the scene classes and the
/// viewer ask for. A getter whose channel or curve is missing answers null and leaves code 0
/// "Curve not found" in the take node's error.
class KFbxTakeNode {
public:
    /// Error codes.
    static constexpr int kCurveNotFound = 0;

    /// A take node of that name with a new root channel. The root is null only when memory ran
    /// out; containers do not keep such a take node.
    explicit KFbxTakeNode(const char* name);
    /// Same name; the root is a copy of the other's whole channel tree, unbound (an unmade one made
    /// here as it would be there, the other left unmade); null when memory ran out or it has none.
    KFbxTakeNode(const KFbxTakeNode& other);
    /// A take node whose root and first channels `maker` makes when they are first asked for:
    /// until then nothing is made.
    KFbxTakeNode(const char* name, KFbxLateChannels* maker);
    KFbxTakeNode& operator=(const KFbxTakeNode&) = delete;
    /// Deletes the reference-only structure nodes of a reference-only root first (their
    /// children belong to others), then the root with what it owns.
    ~KFbxTakeNode();

    const char* GetName() const { return m_name.Buffer(); }
    /// Renames the take node; a container that holds it finds it by the new name from then on.
    void SetName(const char* name);
    /// Whether the take node is a "Default" take (ASCII case ignored), whose channels bind.
    bool IsDefaultTake() const { return m_name.CompareNoCase("Default") == 0; }
    /// The root channel "Defaults"; null only after an allocation failure (for a take node
    /// made late, when its channels are first asked for; asked again, it tries again).
    KFCurveNode* GetRootCurveNode() const {
        if (m_maker) {
            MakeChannels(m_owner);
        }
        return m_root.get();
    }
    /// Whether the channels exist (false while a take node made late has not been asked for
    /// them).
    bool IsMade() const { return m_maker == nullptr; }
    /// While the channels are not made: the default value of the curve FindCurve(level1, level2,
    /// level3) will find once they are, when their maker or their container's owed record (for a
    /// user property's one-value channel) tells it; nothing is made. False otherwise: the curve
    /// is then asked for.
    bool ReadUnmadeValue(const char* level1, const char* level2, const char* level3, float& value) const;
    /// Whether a search by `path` below the root is known to find nothing while the channels are
    /// not made (their maker makes none that answers to it, nor is a user channel owed to it
    /// there), so that it needs not make them.
    /// (Defined with the container, whose owed channels it asks about.)
    inline bool MissesUnmade(const char* path) const;
    /// While the channels are not made: whether `channel` is the first channel bound to
    /// `property` (the maker's, or one its container owes), which then holds the property's value.
    bool FollowsUnmade(const KProperty* property, const char* channel) const;
    KError& GetError() { return m_error; }

    /// The curve reached from the root by the non-null levels in order, each found among the
    /// descendants of the last one (names ignoring case; "T", "R" and "S" also by data type).
    /// Null, with "Curve not found", when a level is missing or the last channel has no curve.
    KFCurve* FindCurve(const char* level1, const char* level2, const char* level3);
    /// As FindCurve, the last level found by data type among all descendants (null skips it).
    KFCurve* FindCurveByDataType(const char* level1, const char* level2, const KDataType* dataType);

    KFCurve* GetTranslationX() { return FindCurve("Transform", "T", "X"); }
    KFCurve* GetTranslationY() { return FindCurve("Transform", "T", "Y"); }
    KFCurve* GetTranslationZ() { return FindCurve("Transform", "T", "Z"); }
    KFCurve* GetEulerRotationX() { return FindCurve("Transform", "R", "X"); }
    KFCurve* GetEulerRotationY() { return FindCurve("Transform", "R", "Y"); }
    KFCurve* GetEulerRotationZ() { return FindCurve("Transform", "R", "Z"); }
    KFCurve* GetScaleX() { return FindCurve("Transform", "S", "X"); }
    KFCurve* GetScaleY() { return FindCurve("Transform", "S", "Y"); }
    KFCurve* GetScaleZ() { return FindCurve("Transform", "S", "Z"); }
    KFCurve* GetColorR() { return FindCurve(nullptr, "Color", "X"); }
    KFCurve* GetColorG() { return FindCurve(nullptr, "Color", "Y"); }
    KFCurve* GetColorB() { return FindCurve(nullptr, "Color", "Z"); }
    KFCurve* GetIntensity() { return FindCurve(nullptr, nullptr, "Intensity"); }
    KFCurve* GetConeAngle() { return FindCurve(nullptr, nullptr, "Cone angle"); }
    KFCurve* GetFog() { return FindCurve(nullptr, nullptr, "Fog"); }
    KFCurve* GetFieldOfView() { return FindCurve(nullptr, nullptr, "FieldOfView"); }
    KFCurve* GetFieldOfViewX() { return FindCurve(nullptr, nullptr, "FieldOfViewX"); }
    KFCurve* GetFieldOfViewY() { return FindCurve(nullptr, nullptr, "FieldOfViewY"); }
    KFCurve* GetOpticalCenterX() { return FindCurve(nullptr, nullptr, "OpticalCenterX"); }
    KFCurve* GetOpticalCenterY() { return FindCurve(nullptr, nullptr, "OpticalCenterY"); }
    KFCurve* GetRoll() { return FindCurve(nullptr, nullptr, "Roll"); }
    KFCurve* GetTurnTable() { return FindCurve(nullptr, nullptr, "TurnTable"); }
    KFCurve* GetBackgroundColorR() { return FindCurve(nullptr, "BackgroundColor", "X"); }
    KFCurve* GetBackgroundColorG() { return FindCurve(nullptr, "BackgroundColor", "Y"); }
    KFCurve* GetBackgroundColorB() { return FindCurve(nullptr, "BackgroundColor", "Z"); }
    KFCurve* GetCameraIndex() { return FindCurve(nullptr, nullptr, "Camera Index"); }
    KFCurve* GetTextureTranslationX() { return FindCurve(nullptr, "Translation", "X"); }
    KFCurve* GetTextureTranslationY() { return FindCurve(nullptr, "Translation", "Y"); }
    KFCurve* GetTextureTranslationZ() { return FindCurve(nullptr, "Translation", "Z"); }
    KFCurve* GetTextureRotationX() { return FindCurve(nullptr, "Rotation", "X"); }
    KFCurve* GetTextureRotationY() { return FindCurve(nullptr, "Rotation", "Y"); }
    KFCurve* GetTextureRotationZ() { return FindCurve(nullptr, "Rotation", "Z"); }
    KFCurve* GetTextureScalingX() { return FindCurve(nullptr, "Scaling", "X"); }
    KFCurve* GetTextureScalingY() { return FindCurve(nullptr, "Scaling", "Y"); }
    KFCurve* GetTextureScalingZ() { return FindCurve(nullptr, "Scaling", "Z"); }
    KFCurve* GetTextureAlpha() { return FindCurve(nullptr, nullptr, "Alpha"); }
    KFCurve* GetMaterialEmissiveR() { return FindCurve(nullptr, "Emissive", "X"); }
    KFCurve* GetMaterialEmissiveG() { return FindCurve(nullptr, "Emissive", "Y"); }
    KFCurve* GetMaterialEmissiveB() { return FindCurve(nullptr, "Emissive", "Z"); }
    KFCurve* GetMaterialAmbientR() { return FindCurve(nullptr, "Ambient", "X"); }
    KFCurve* GetMaterialAmbientG() { return FindCurve(nullptr, "Ambient", "Y"); }
    KFCurve* GetMaterialAmbientB() { return FindCurve(nullptr, "Ambient", "Z"); }
    KFCurve* GetMaterialDiffuseR() { return FindCurve(nullptr, "Diffuse", "X"); }
    KFCurve* GetMaterialDiffuseG() { return FindCurve(nullptr, "Diffuse", "Y"); }
    KFCurve* GetMaterialDiffuseB() { return FindCurve(nullptr, "Diffuse", "Z"); }
    KFCurve* GetMaterialSpecularR() { return FindCurve(nullptr, "Specular", "X"); }
    KFCurve* GetMaterialSpecularG() { return FindCurve(nullptr, "Specular", "Y"); }
    KFCurve* GetMaterialSpecularB() { return FindCurve(nullptr, "Specular", "Z"); }
    KFCurve* GetMaterialOpacity() { return FindCurve(nullptr, nullptr, "Opacity"); }
    KFCurve* GetMaterialReflectivity() { return FindCurve(nullptr, nullptr, "Reflectivity"); }
    KFCurve* GetMaterialShininess() { return FindCurve(nullptr, nullptr, "Shininess"); }
    /// The curve of the first channel, at any depth, of the data type "IK Reach Translation"
    /// (or "IK Reach Rotation").
    KFCurve* GetIKReachTranslation();
    KFCurve* GetIKReachRotation();

private:
    // Deletes the reference-only descendants of `node`, last child first.
    static void DeleteReferenceOnlyChildren(KFCurveNode* node);
    // Walks the name levels from the root; null when one is missing. `next`, the level the
    // caller searches below the answer, may tell that nothing is found.
    KFCurveNode* FindChannel(const char* level1, const char* level2, const char* next);
    // The channel's curve, or null with the error recorded.
    KFCurve* CurveOf(const KFCurveNode* channel);

    struct RootDeleter {
        void operator()(KFCurveNode* node) const;
    };
    // Makes the root, then has the maker make the first channels and `owner` (null: none) the
    // channels it owes; stays unmade when even the root cannot be had.
    void MakeChannels(KFbxTakeNodeContainer* owner) const;

    KString m_name;
    mutable std::unique_ptr<KFCurveNode, RootDeleter> m_root;
    KError m_error;
    // What makes the channels; null once made (and for every other take node).
    mutable KFbxLateChannels* m_maker = nullptr;
    // The container whose list holds the take node, told of a rename; null outside one.
    KFbxTakeNodeContainer* m_owner = nullptr;
    friend class KFbxTakeNodeContainer;
};
