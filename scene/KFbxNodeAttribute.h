// KFbxNodeAttribute: what a node is; the null, marker, skeleton, optical reference and shape.
#pragma once

#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "foundation/KArray.h"
#include "foundation/KFbxColor.h"
#include "foundation/KFbxPropertyHandler.h"
#include "foundation/KFbxVector4.h"
#include "foundation/KObject.h"
#include "foundation/KSlabAllocator.h"
#include "foundation/KString.h"
#include "foundation/KStringList.h"
#include "foundation/KTypedProperty.h"
#include "scene/KFbxObject.h"

class KFCurve;
class KFbxManager;
class KFbxNode;
class KFbxTakeNode;
class KProperty;

/// The base of every node attribute. The manager makes and deletes attributes; a node carries
/// at most one and an attribute serves at most one node. While attached, an attribute keeps its
/// channels in every take node of its node. Deleting an attached attribute detaches it first.
class KFbxNodeAttribute {
public:
    /// Attribute types.
    static constexpr int kShape = 0;
    static constexpr int kNull = 1;
    static constexpr int kMarker = 2;
    static constexpr int kSkeleton = 3;
    static constexpr int kMesh = 4;
    static constexpr int kNurb = 5;
    static constexpr int kPatch = 6;
    static constexpr int kCamera = 7;
    static constexpr int kCameraSwitcher = 8;
    static constexpr int kLight = 9;
    static constexpr int kOpticalReference = 10;

    explicit KFbxNodeAttribute(KFbxManager* creator) : m_creator(creator) {}
    /// Detaches from the node when still attached.
    virtual ~KFbxNodeAttribute();
    KFbxNodeAttribute(const KFbxNodeAttribute&) = delete;
    KFbxNodeAttribute& operator=(const KFbxNodeAttribute&) = delete;

    virtual int GetAttributeType() const = 0;
    /// Stores the node, then adds the channels to each of its take nodes in order; an unmade
    /// "Default" take is owed them instead (their values kept in the node's record of what it owes),
    /// made when the node makes its own.
    virtual void ConnectNode(KFbxNode* node);
    /// When attached: removes the channels from each take node in order (forgets owed ones).
    virtual void DisconnectNode();
    /// The channels of GetChannels, found or made, with their values (owed: those the node kept)
    /// and colours; a new one bound in a take named "Default" in any letter case (owed: to the
    /// property kept, whose binding answers null once it has ended).
    virtual void AddChannels(KFbxTakeNode* takeNode);
    /// Deletes the channels of GetChannels (a group with its children) that exist.
    virtual void RemoveChannels(KFbxTakeNode* takeNode);
    /// Each property of GetPropertySet, in order; none without a set.
    virtual void AppendProperties(KArray<KProperty*>& properties);
    /// Whether its channels are owed to its node's unmade "Default" take.
    bool OwesChannels() const;
    /// For the node making its "Default" take's channels (or a copy's): the owed ones, after its
    /// own, with the values kept (those it differs in) or else those they are made with.
    virtual void MakeOwedChannels(KFbxTakeNode* takeNode) { AddOwnChannels(takeNode, true); }
    /// While owed: whether a search by `path` may find one of them.
    bool MayFindOwedChannel(const char* path) const;
    /// While owed: whether channels bound to `property` are named `channel`; they take its push.
    bool FollowOwedChannel(const KProperty* property, const char* channel);
    /// "" here.
    virtual KString GetTypeName() const;
    /// Empty here.
    virtual KStringList GetTypeFlags() const;

    /// The node carrying the attribute; null while detached.
    KFbxNode* GetNode() const { return m_node; }
    KFbxManager* GetCreator() const { return m_creator; }
    /// Whether the attribute could be fully built (its property set made).
    virtual bool IsComplete() const { return true; }
    /// The property set whose properties AppendProperties hands out; null without one.
    virtual KObject* GetPropertySet() const { return nullptr; }

protected:
    /// Takes the attribute off its node, while the derived class can still remove its
    /// channels: derived destructors call it first.
    void DetachFromNode();

    /// A channel kept in the node's take nodes: `name` under the root or under its channel `parent`
    /// (channels of one parent follow each other), bound to component `component` of `property`;
    /// made with `value` (NaN: the "Default" take's as it then is) and `color` (null: none).
    struct Channel {
        const char* m_parent;
        const char* m_name;
        KProperty* m_property;
        int m_component;
        float m_value;
        const float* m_color;
    };
    static constexpr int kMaxChannels = 10;
    /// The value a channel's curve is made with in a "Default" take made late (a new curve's 0 for NaN).
    static float MadeValue(const Channel& channel) { return channel.m_value == channel.m_value ? channel.m_value : 0.0f; }
    /// The channels kept, in order (at most kMaxChannels); none here.
    virtual int GetChannels(Channel*) const { return 0; }
    /// Channel `index`'s default in the node's "Default" take, owed or made; else `missing`.
    double GetDefaultValue(int index, double missing) const;
    /// Writes it as into its curve, whose bound property takes it; nothing without it.
    void SetDefaultValue(int index, float value);
    /// AddChannels, `owed` to the "Default" take being made (or a copy of its tree).
    void AddOwnChannels(KFbxTakeNode* takeNode, bool owed);

private:
    // The property a channel binds when it is still one of the set's (not ended in place).
    KProperty* LiveProperty(const Channel& channel) const;
    // While owed: channel `index` holds `value`, kept in the node's record only where it differs
    // from what it is made with; false when memory runs out.
    bool KeepOwedValue(int index, const Channel& channel, float value);

    KFbxNode* m_node = nullptr;
    KFbxManager* m_creator;
};

namespace detail {

/// The property set of a small attribute: a plain object whose properties hold their values,
/// with room for the slots of its first `kSlots`. Its members join as built-in properties, so
/// each set calls PrepareDestroy in its own destructor, before its members go. Its writes raise
/// value events only once a peer or an owner plug can hear them.
template <int kSlots>
class AttributeSet : public KObject {
public:
    explicit AttributeSet(KClassId id) : m_id(id) {
        UseSlotRoom(m_slotRoom);
        SetHiddenFlag(kQuietValues, true);
    }
    const KClassInfo* GetClassInfo() const override { return KClassId::GetClassInfo(m_id); }

private:
    KClassId m_id;
    SlotRoom<kSlots> m_slotRoom;
};

/// The sets of five properties and more: marker, camera, light.
class AttributeProperties : public AttributeSet<5> {
public:
    using AttributeSet::AttributeSet;
    /// Creates an animatable free property `name` (kept, not copied: a literal) of the data type
    /// named `dataTypeName`, marked (flag word 8). Null when the data type is unknown or memory
    /// runs out.
    KProperty* AddAnimatable(const char* name, const char* dataTypeName);
};

/// An attribute whose settings live in a property set of type `Set`, made with it in its memory
/// and ended with it; an attribute whose set is not whole has none and is not complete.
template <typename Set>
class AttributeWithSet : public KFbxNodeAttribute {
public:
    bool IsComplete() const override { return m_properties != nullptr; }
    KObject* GetPropertySet() const override { return m_properties; }
    /// The property set; null only for an attribute that is not complete.
    Set* GetProperties() const { return m_properties; }

protected:
    explicit AttributeWithSet(KFbxManager* creator) : KFbxNodeAttribute(creator), m_properties(::new (m_setRoom) Held) {
        if (m_properties->GetPropertyCount() == 0) {
            // Memory did not let it be built whole: it is let go.
            m_properties->Destroy();
            m_properties = nullptr;
        }
    }
    ~AttributeWithSet() override {
        // The set, in the attribute's memory, ends now even when something holds it locked.
        detail::PrepareSetDestroy(m_properties);
        delete m_properties;
    }

    // A member property's or cell's value; zero or false without a set.
    template <typename P, typename V>
    auto Read(P V::*member) const -> std::decay_t<decltype(std::declval<const P&>().GetCachedValue())> {
        using T = std::decay_t<decltype(std::declval<const P&>().GetCachedValue())>;
        return m_properties ? (m_properties->*member).GetCachedValue() : T();
    }
    template <typename P, typename V, typename T>
    void Write(P V::*member, const T& value) {
        if (m_properties) {
            (m_properties->*member).SetCachedValue(value);
        }
    }

private:
    // The set as it lives in the attribute's memory, which `delete` (the end of Destroy) leaves.
    struct Held final : Set {
        static void operator delete(void*) noexcept {}
    };
    alignas(Held) unsigned char m_setRoom[sizeof(Held)];

protected:
    Set* m_properties;
};

}  // namespace detail

/// "KFbxNullProperties": "Size".
class KFbxNullProperties : public detail::AttributeSet<1> {
public:
    KFbxNullProperties();
    ~KFbxNullProperties() override { PrepareDestroy(); }
    KPropertyDouble m_size;
};

/// "KFbxMarkerProperties": "Look", "Size", "Color", "ShowLabel", "IKPivot".
class KFbxMarkerProperties : public detail::AttributeProperties {
public:
    KFbxMarkerProperties();
    ~KFbxMarkerProperties() override { PrepareDestroy(); }
    KPropertyInt m_look;
    KPropertyDouble m_size;
    KPropertyColorRGB m_color;
    KPropertyBool m_showLabel;
    KPropertyVector3D m_ikPivot;
    /// "Cube", "Hard Cross", "Light Cross", "Sphere" for 0 to 3; null otherwise.
    static const char* LookName(int look);
};

/// "KFbxSkeletonProperties": "Size", "LimbLength", "Color".
class KFbxSkeletonProperties : public detail::AttributeSet<3> {
public:
    KFbxSkeletonProperties();
    ~KFbxSkeletonProperties() override { PrepareDestroy(); }
    KPropertyDouble m_size;
    KPropertyDouble m_limbLength;
    KPropertyColorRGB m_color;
};

/// A null: a node that is only a transform, with a display size.
class KFbxNull : public detail::AttributeWithSet<KFbxNullProperties>, public KSlabAllocated<KFbxNull> {
public:
    explicit KFbxNull(KFbxManager* creator) : AttributeWithSet(creator) { Reset(); }
    ~KFbxNull() override { DetachFromNode(); }
    int GetAttributeType() const override { return kNull; }
    KString GetTypeName() const override { return KString("Null"); }
    KStringList GetTypeFlags() const override { return detail::FlagList({"Null"}); }

    /// "Size" 100, size changed false.
    void Reset() {
        Write(&KFbxNullProperties::m_size, 100.0);
        m_sizeChanged = false;
    }
    void SetSize(double size) {
        Write(&KFbxNullProperties::m_size, size);
        m_sizeChanged = true;
    }
    double GetSize() const { return Read(&KFbxNullProperties::m_size); }
    bool GetSizeChanged() const { return m_sizeChanged; }

private:
    bool m_sizeChanged = false;
};

/// A marker: standard (0), optical (1), IK effector (2) or FK effector (3). Optical markers
/// get an "Occlusion" channel, IK effectors "IK Reach Translation" and "IK Reach Rotation".
class KFbxMarker : public detail::AttributeWithSet<KFbxMarkerProperties> {
public:
    static constexpr int kStandard = 0;
    static constexpr int kOptical = 1;
    static constexpr int kIKEffector = 2;
    static constexpr int kFKEffector = 3;

    explicit KFbxMarker(KFbxManager* creator);
    ~KFbxMarker() override;
    int GetAttributeType() const override { return kMarker; }
    void AddChannels(KFbxTakeNode* takeNode) override;
    void MakeOwedChannels(KFbxTakeNode* takeNode) override { AddChannels(takeNode); }
    void RemoveChannels(KFbxTakeNode* takeNode) override;
    /// Its channels, by name only: AddChannels makes them with their data types.
    int GetChannels(Channel* channels) const override;
    /// By marker type: "Marker", "OpticalMarker", "IKEffector", "FKEffector"; "Marker" else.
    KString GetTypeName() const override;
    /// {"Marker"}.
    KStringList GetTypeFlags() const override;

    void Reset();
    /// Changing the type of an attached marker swaps its channels in every take node.
    void SetType(int type);
    int GetType() const { return m_type; }
    void SetLook(int look) { Write(&KFbxMarkerProperties::m_look, look); }
    int GetLook() const { return Read(&KFbxMarkerProperties::m_look); }
    void SetSize(double size) { Write(&KFbxMarkerProperties::m_size, size); }
    double GetSize() const { return Read(&KFbxMarkerProperties::m_size); }
    void SetShowLabel(bool show) { Write(&KFbxMarkerProperties::m_showLabel, show); }
    bool GetShowLabel() const { return Read(&KFbxMarkerProperties::m_showLabel); }
    /// Red, green and blue into "Color".
    void SetColor(const KFbxColor& color);
    /// "Color" with alpha 1, clamped.
    KFbxColor GetColor() const;
    void SetIKPivot(const KFbxVector4& pivot);
    /// (x, y, z, 1).
    KFbxVector4 GetIKPivot() const;
    /// IK effectors only: the default of that curve in the node's "Default" take; nothing for
    /// other types, a detached marker or a missing curve.
    void SetDefaultIKReachTranslation(double value);
    void SetDefaultIKReachRotation(double value);

private:
    void SetDefaultIKReach(bool translation, double value);

    int m_type = kStandard;
};

/// A skeleton element: root (0), limb (1), limb node (2) or effector (3).
class KFbxSkeleton : public detail::AttributeWithSet<KFbxSkeletonProperties>, public KSlabAllocated<KFbxSkeleton> {
public:
    static constexpr int kRoot = 0;
    static constexpr int kLimb = 1;
    static constexpr int kLimbNode = 2;
    static constexpr int kEffector = 3;

    explicit KFbxSkeleton(KFbxManager* creator);
    ~KFbxSkeleton() override;
    int GetAttributeType() const override { return kSkeleton; }
    /// "Root", "Limb", "LimbNode", "Root" for 0 to 3; "" else.
    KString GetTypeName() const override;
    /// {"Null", "Skeleton", "Root"} for 0 and 3, {"Skeleton"} for 1 and 2, empty else.
    KStringList GetTypeFlags() const override;

    void Reset();
    /// Limbs and limb nodes keep "Color" in the positional block, the others leave it out.
    void SetSkeletonType(int type);
    int GetSkeletonType() const { return m_type; }
    /// Limbs only; false, nothing changed, for other types.
    bool SetLimbLength(double length);
    double GetLimbLength() const;
    /// Always true.
    bool SetLimbNodeSize(double size);
    double GetLimbNodeSize() const;
    /// Limbs and limb nodes only; false for other types.
    bool SetLimbNodeColor(const KFbxColor& color);
    /// Alpha 1.
    KFbxColor GetLimbNodeColor() const;
    static KFbxColor GetDefaultLimbNodeColor() { return KFbxColor(0.8, 0.8, 0.8, 1.0); }
    static double GetDefaultLimbNodeSize() { return 100.0; }
    static double GetDefaultLimbLength() { return 1.0; }
    bool GetLimbLengthChanged() const { return m_limbLengthChanged; }
    bool GetSizeChanged() const { return m_sizeChanged; }
    bool GetColorChanged() const { return m_colorChanged; }
    bool GetTypeChanged() const { return m_typeChanged; }

private:
    int m_type = kRoot;
    bool m_limbLengthChanged = false;
    bool m_sizeChanged = false;
    bool m_colorChanged = false;
    bool m_typeChanged = false;
};

/// An optical reference: no settings of its own.
class KFbxOpticalReference : public KFbxNodeAttribute {
public:
    explicit KFbxOpticalReference(KFbxManager* creator) : KFbxNodeAttribute(creator) {}
    ~KFbxOpticalReference() override { DetachFromNode(); }
    int GetAttributeType() const override { return kOpticalReference; }
    KString GetTypeName() const override { return KString("Optical"); }
    KStringList GetTypeFlags() const override { return detail::FlagList({"Marker"}); }
};
