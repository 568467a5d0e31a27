// KFbxTakeNodeContainer: the base of animatable scene objects: one take node per take.
#pragma once

#include <strings.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/KSlabAllocator.h"
#include "foundation/KArray.h"
#include "foundation/KFbxPropertyHandler.h"
#include "foundation/KPlugHandle.h"
#include "foundation/KProperty.h"
#include "foundation/KSparseSlots.h"
#include "foundation/KString.h"
#include "foundation/KTime.h"
#include "scene/KFbxObject.h"
#include "scene/KFbxTakeNode.h"
#include "scene/KOwnedPointerList.h"

class KError;
class KFCurve;
class KFCurveNode;
class KFbxTakeNode;
class KFbxTakeNodeContainer;
class KFbxUserPropertyView;
class KProperty;
struct KFCurveChange;

/// A property tied to a curve of the "Default" take: a change of the curve's default value is
/// written into the property. The binding holds the property weakly and is removed when the
/// property or the curve dies.
struct KFbxChannelBinding : KSlabAllocated<KFbxChannelBinding> {
    KPlugHandle m_property;
    /// 0 for a one-value property, else the vector or colour component (0 to 3).
    int m_component;
    KFCurve* m_curve;
    KFbxTakeNodeContainer* m_container;
};

/// An animatable scene object: one take node per take, take 0 named "Default" and never
/// removed, one of them current. The object's properties are bound to the curves of the
/// "Default" take so that a change on either side reaches the other; user properties get
/// channels in every take node.
///
/// Failures record code 0 in the derived object's error holder with a message of their own
/// ("Index out of range", "Unknown take node name", "Take node does not exist", "Take node
/// already exists", "Cannot remove default take node") and answer false or null.
class KFbxTakeNodeContainer : public KFbxObject {
public:
    /// Empty take-node and binding lists, current index -1. `error` is the derived object's
    /// error holder (not owned; null records nothing). Derived constructors then call
    /// CreateDefaultTakeNode once their channels can be made.
    KFbxTakeNodeContainer(KFbxManager* manager, const char* name, KError* error);
    /// Removes every binding, then deletes the take nodes (last first).
    ~KFbxTakeNodeContainer() override;

    KFbxTakeNodeContainer* AsTakeNodeContainer() override { return this; }
    /// The property handler's properties, in order, then GetAttachedProperties'.
    void AppendProperties(KArray<KProperty*>& properties) override;
    /// The property set of what the object holds, whose properties follow its own (a node's
    /// attribute's); none.
    virtual KObject* GetAttachedProperties() const { return nullptr; }
    /// Each property of `set` (nothing for null), in order.
    static void AppendPropertiesOf(const KObject* set, KArray<KProperty*>& properties);
    /// Has the handler make the user property's property; for an animatable one, marks the
    /// property (flag word 8) and gives it channels in every take node, bound in "Default".
    void OnUserPropertyAdded(KFbxUserProperty* userProperty) override;
    /// What OnUserPropertyAdded does for an animatable user property read through `view` (whose
    /// property is `property`, null when it has none).
    void AddUserPropertyChannels(KProperty* property, const KFbxUserPropertyView& view);
    /// Deletes the user property's channel in every take node, then has the handler remove
    /// its property.
    void OnUserPropertyRemoved(KFbxUserProperty* userProperty) override;

    /// The first take node named exactly `name` becomes current. Unknown name: "Unknown take
    /// node name", current index 0, false.
    virtual bool SetCurrentTakeNode(const char* name);
    /// The index of the first take node named exactly `name`; -1 when none (or for null).
    int FindTakeNode(const char* name) const;
    /// Out of range: "Index out of range", current index 0, false.
    virtual bool SetCurrentTakeNodeByIndex(int index);
    /// Widens start and stop by the key span of the current take node's channels. False, both
    /// untouched, without a current take node or without keys.
    virtual bool GetAnimationInterval(KTime& start, KTime& stop);
    /// Start becomes the earlier of start and `localStart`, stop the later of stop and
    /// `localStop`.
    static void WidenInterval(KTime& start, KTime& stop, const KTime& localStart, const KTime& localStop);
    /// Fills a new, empty take node with the object's channels.
    virtual void CreateTakeNodeChannels(KFbxTakeNode* takeNode) = 0;
    /// A new user property wrapping `property`, made through the manager; null without one.
    virtual KFbxUserProperty* NewUserProperty(KProperty* property);

    /// AddTakeNode("Default"), which then becomes current.
    KFbxTakeNode* CreateDefaultTakeNode();
    /// Makes the channels of a "Default" take node made late (CreateLateDefaultTakeNode) now.
    void MakeDefaultChannels() const;
    /// While that take is unmade, the channels it owes properties of the set (the first channels
    /// of an object made with CreateLateAnimatableTakeNode, then those of animatable user properties
    /// added since whose names nothing there could find): each with its value since its property's
    /// last push, made after the maker's first channels in the order of their properties.
    bool OwesChannels() const { return m_owed && m_owed->m_slots.begin() != m_owed->m_slots.end(); }
    /// Whether it owes channels it makes itself (not only values kept for its maker's).
    bool OwesOwnChannels() const;
    /// Whether the "Default" take is unmade with first channels named after the set's properties
    /// (CreateLateAnimatableTakeNode).
    bool NamesUnmadeChannels() const { return m_namedByProperties && GetDefaultTakeNode() && !GetDefaultTakeNode()->IsMade(); }
    /// Whether a search by `path` may find an owed channel: a property's name as the path's first
    /// segment, ASCII case ignored (or a component's name below a first channel). Nothing is made.
    bool MayFindOwedChannel(const char* path) const;
    /// Whether `plug` is a property owed a channel.
    bool OwesChannelOf(const KPlug* plug) const;
    /// Whether `channel`, found by name, is the owed first channel of `property`: it then takes the
    /// property's value as a push into it would (a user property's channel is made for the push instead).
    bool FollowOwedChannel(const KProperty* property, const char* channel);
    /// The curve default of the owed one-value channel of a user property that a search by `name`
    /// (a plain name) lands on; false when that is not such a channel.
    bool ReadOwedValue(const char* name, float& value) const;
    /// The owed channels into `takeNode` (the "Default" take, bound, which then owes nothing; a copy
    /// of its tree, unbound).
    void MakeOwedChannels(KFbxTakeNode* takeNode);
    /// What the record keeps for the channels its maker or its attached set's owner makes (keyed after
    /// property `index` of the set, `slot` 0 to 13; a search asks the maker, not the record):
    /// component `component` of `property` (null: none) holding `count` `values`. False when memory
    /// runs out.
    bool KeepChannelValues(int index, int slot, const KProperty* property, int component, const double* values,
                           int count);
    /// The values so kept (false: none), and the property they bind to.
    bool ReadKeptValues(int index, int slot, float* values, KPlugHandle* property = nullptr) const;
    void DropKeptValues(int index, int slot);
    /// A copy of take node 0 (its channels and curves, whatever take is current) under `name`,
    /// or, without take node 0, a new take node filled by CreateTakeNodeChannels; appended, the
    /// current index unchanged. A name already taken: "Take node already exists", null. Null
    /// as well when memory runs out.
    KFbxTakeNode* AddTakeNode(const char* name);
    /// Removes and deletes take node `index`. 0: "Cannot remove default take node"; outside
    /// the list: "Index out of range"; false. The current take stays the same take node; when
    /// it is the one removed, the one before it becomes current.
    bool RemoveTakeNode(int index);
    int GetTakeNodeCount() const { return m_takeNodes.GetCount(); }
    /// Out of range: "Take node does not exist", null.
    KFbxTakeNode* GetTakeNode(int index);
    /// The take node's name; out of range: "Take node does not exist", null.
    const char* GetTakeNodeName(int index);
    /// Take node 0; null (no error) when there is none.
    KFbxTakeNode* GetDefaultTakeNode() const { return m_takeNodes.Get(0); }
    /// The current take node; an invalid index: "Take node does not exist", null.
    KFbxTakeNode* GetCurrentTakeNode();
    /// The current index (-1 before the default take node exists).
    int GetCurrentTakeNodeIndex() const { return m_current; }
    /// Remakes the index of the take nodes by name from the list (a take node of the list renamed).
    void IndexTakeNodes();

    /// Gives every property of the property handler that has none a user property (made as
    /// NewUserProperty makes one), added with the handler as its owner; a new object's are
    /// listed as its first user properties, made when first asked for (KFbxObject::ListViews).
    void CreateUserProperties();
    /// The channels of `property` in `takeNode`, bound to the property in the "Default" take
    /// and set from its value; nothing when the take node has a channel of that name already.
    void CreatePropertyChannels(KProperty* property, KFbxTakeNode* takeNode);
    /// The channels of every animatable property of the property handler, in property order;
    /// nothing without a handler.
    void CreateAnimatableChannels(KFbxTakeNode* takeNode);
    /// CreatePropertyChannels with `count` values in place of the property's (a take node's first
    /// channels made late, from the values they were given), bound only when `bind`.
    void CreatePropertyChannels(KProperty* property, KFbxTakeNode* takeNode, const float* values, int count, bool bind);
    /// For an animatable user property: its value into the defaults of its channel in the
    /// current and in the default take node.
    void PushUserPropertyToChannels(KFbxUserProperty* userProperty);
    /// Each property's value into the defaults of its channel of the default take node.
    void PushPropertiesToDefaultChannels();

    /// Binds `component` (0 to 3) of `property` to `curve`. Null arguments, a component
    /// outside 0 to 3, or no memory: nothing.
    void AddChannelBinding(KProperty* property, int component, KFCurve* curve) {
        if (property) {
            AddChannelBinding(KPlugHandle(property), component, curve);
        }
    }
    /// The same for the property `property` holds, which may have ended (an empty one: bound to
    /// nothing, as a binding whose property ended).
    void AddChannelBinding(const KPlugHandle& property, int component, KFCurve* curve);
    /// Takes the binding off its curve, deletes it and sets `binding` to null; nothing for
    /// null or a binding that is not this container's.
    void RemoveChannelBinding(KFbxChannelBinding*& binding);
    void RemoveAllChannelBindings();
    int GetChannelBindingCount() const {
        MakeDefaultChannels();
        return m_bindings.GetCount();
    }
    KFbxChannelBinding* GetChannelBinding(int index) const {
        MakeDefaultChannels();
        return m_bindings.Get(index);
    }

    /// The user property's value into the channel's curve defaults: a vector or colour into the
    /// curves of children 0 to 2 (made "X", "Y", "Z" when missing), another value into the
    /// channel's own curve (made when missing). Callbacks are not called.
    static void SetChannelDefaultsFromUserProperty(KFCurveNode* channel, KFbxUserProperty* userProperty);
    /// The property's value into the channel's curve defaults: components into the existing
    /// children's curves, one value into the channel's own curve. Callbacks are not called.
    static void SetChannelDefaultsFromProperty(KFCurveNode* channel, KProperty* property);
    /// SetChannelDefaultsFromProperty into the channel `channelName` finds below the default
    /// take node's root; nothing without that take node or channel.
    void PushPropertyToDefaultChannel(const char* channelName, KProperty* property);
    /// What a search by `name` below the root of `takeNode` finds (`KFCurveNode::Find`),
    /// without making a "Default" take's first channels that cannot answer. Null without a take
    /// node or a root.
    KFCurveNode* FindChannel(KFbxTakeNode* takeNode, const char* name);
    /// "T", "R", "S" for "Lcl Translation", "Lcl Rotation", "Lcl Scaling"; other names as
    /// they are.
    static KString ChannelNameOfProperty(const char* name);
    /// Whether `name` is the first segment of a channel path `path`, of `length` bytes (up to a '/'),
    /// ASCII case ignored: that segment alone decides whether a search may find a channel not made yet.
    static bool IsFirstSegment(const char* name, const char* path, size_t length) {
        return std::strlen(name) == length && strncasecmp(name, path, length) == 0;
    }
    /// What a binding writes into component `component` of `property` (none for null) when its
    /// curve's default becomes `value`, by the property's code: ints, booleans and enumerations
    /// take it truncated toward zero (and clamped to their range), reals as it is, vectors and
    /// colours in the one component. Other codes, or a component the value does not have: nothing.
    static void WriteBoundComponent(KProperty* property, int component, double value);
    /// A binding's curve callback: a changed default goes into the property (converted by the
    /// property's data-type code); the curve's end, or the property's, removes the binding.
    static void OnCurveChanged(KFCurve* curve, KFCurveChange* change, void* binding);

protected:
    /// CreateDefaultTakeNode for an object whose "Default" take `maker` makes its first channels
    /// only when its tree is first asked for (KFbxLateChannels). Until then the first channels
    /// hold the values of the properties they bind to, pushes of those change nothing, and
    /// anything else that would find, add or remove a channel in that take makes them first.
    KFbxTakeNode* CreateLateDefaultTakeNode(KFbxLateChannels* maker);
    /// CreateLateDefaultTakeNode for an object whose first channels are all owed (OweValueChannel).
    KFbxTakeNode* CreateLateOwedTakeNode();
    /// Owes the "Default" take, while unmade, the channel `channel` (a literal) of property `index`
    /// of the set, holding the object's own values: 3 curves "X", "Y", "Z" (`count` 3) or one,
    /// coloured, starting at `values`, bound to the property when `bound`. False when memory runs out.
    bool OweValueChannel(int index, const char* channel, const double* values, int count, bool bound);
    /// Component `i` of such a channel's values: the owed one while the take is unmade, else its
    /// curve's default (`component`: the child's name, null for one curve); 0 when missing. The
    /// setter writes a bound property as the curve's binding would.
    double GetValueChannel(int index, const char* channel, const char* component, int i) const;
    void SetValueChannel(int index, const char* channel, const char* component, int i, double value);
    /// The same for the channels CreateAnimatableChannels would make now: owed (OwesChannels) with
    /// the values the set's animatable properties hold now, of its first `end` properties (a set
    /// whose later ones can hold no value, such as lists, says where they start). Null when memory
    /// runs out.
    KFbxTakeNode* CreateLateAnimatableTakeNode(int end = INT32_MAX);

private:
    // Records a failure: code 0 with `message` in the derived object's error holder.
    void Fail(const char* message);
    // The new channel of `property` in `takeNode` with its components, bound when `bind`; null
    // when the take node has a channel of that name already or memory runs out.
    KFCurveNode* NewPropertyChannel(KProperty* property, KFbxTakeNode* takeNode, bool bind);
    // Whether a push of `property` (null: of no property) into the channel `channel` of the
    // "Default" take node, whose first channels are not made, finds nothing to change; when it
    // may, they are made first.
    bool PushedBeforeMade(KFbxTakeNode* takeNode, const KProperty* property, const char* channel);
    // A user property's new channel `name` (a vector's with components), bound when `bind`.
    KFCurveNode* NewUserChannel(KFCurveNode* root, const char* name, KProperty* property, bool vectorLike, bool bind);
    // Owes the channel of an animatable user property just added, when the property is of the set
    // under its plain name; false when not owed.
    bool OweUserChannel(KProperty* property, const char* name, const KFbxUserPropertyView& view);
    // Owes the "Default" take the channel keyed `key` (OwedKey, KeptKey), named `name` (its
    // property's, or `channel`), with `count` values (3 and `user`: a vector's user channel); null
    // when memory runs out or without a name.
    struct OwedChannel;
    OwedChannel* OweChannel(int key, const char* name, const KProperty* property, const double* values, int count,
                            bool user, const char* channel = nullptr);
    // A value channel `name` of `count` (3 or 1) coloured curves holding `values`, bound to `bound` (null: not).
    void MakeValueChannel(KFbxTakeNode* takeNode, const char* name, const float* values, int count, KProperty* bound);
    // The name a search finds the owed channel by: a value channel's own, else its property's.
    const char* OwedName(int index, const OwedChannel& owed) const;

    // The first take node, "Default", which nearly every object makes in its constructor and keeps
    // to its end, lives in the object rather than in a block of its own.
    KFbxTakeNode* DefaultRoom() { return reinterpret_cast<KFbxTakeNode*>(m_defaultRoom); }
    void Drop(KFbxTakeNode* takeNode) { takeNode == DefaultRoom() ? takeNode->~KFbxTakeNode() : delete takeNode; }

    // Appends a take node to the list and to the index; false (disposed of) when memory runs out.
    bool AppendTakeNode(KFbxTakeNode* takeNode);

    alignas(KFbxTakeNode) unsigned char m_defaultRoom[sizeof(KFbxTakeNode)];
    KFbxTakeNode* m_takeNodeRoom;  // m_takeNodes' first entry: most objects have only "Default"
    detail::KOwnedPointerList<KFbxTakeNode> m_takeNodes;
    detail::KOwnedPointerList<KFbxChannelBinding> m_bindings;
    // Where each name of a long list of take nodes is first found (an object animated in many
    // takes is looked for by take name at every take); a short list is read through instead.
    static constexpr int kIndexedTakeNodes = 8;
    std::unique_ptr<std::unordered_map<std::string_view, int>> m_takeIndex;
    int m_current;
    // Whether the late "Default" take's first channels are named after the set's properties.
    bool m_namedByProperties = false;
    KError* m_error;
    // A channel owed by the unmade "Default" take, by its property's index in the set (a rename, or
    // the property leaving its slot or ending, makes the take first, so both hold until then).
    struct OwedChannel {
        KPlugHandle m_property;  // empty for a row not made a property when owed
        uint32_t m_nameHash;     // of its name, case folded (once the record is hashed): most names are told apart by it
        float m_values[4];
        unsigned char m_count;
        unsigned char m_component;  // kept values: the component of the property they bind to
        bool m_user;             // a user property's channel (its name the property's)
        bool m_bound;            // a value channel's (OweValueChannel) binding
        bool m_kept;             // values whose channel another makes (KeepChannelValues)
        const char* m_channel;   // a value channel's own name; null for the others
    };
    // Where a property's owed channel is kept: by its index, its own channel first, then what is kept
    // after it (a node's attribute's channels follow its first), then its user property's (a
    // texture's "Alpha" and the user channel of "Texture alpha" both).
    static constexpr int kKeysPerIndex = 16;
    static int OwedKey(int index, bool user) { return kKeysPerIndex * index + (user ? kKeysPerIndex - 1 : 0); }
    static int OwedIndex(int key) { return key / kKeysPerIndex; }
    struct Owed : KSlabAllocated<Owed> {
        KSparseSlots<OwedChannel> m_slots;
        bool m_first = false;  // whether first channels (not a user property's) are owed
        // Whether the entries' name hashes are taken: at the first search, as most objects are
        // never searched before their take is made or they end.
        bool m_hashed = false;
        // A long record's keys by their names' hashes: an object given thousands of animatable
        // user properties asks for each new name whether it is owed, and reading the record
        // through each time made that quadratic. An entry whose hash has changed since is passed over.
        std::unique_ptr<std::unordered_multimap<uint32_t, int>> m_byHash;
    };
    // Kept values keyed after property `index`: `slot` 0 its own, 1 to 14 the attached set's.
    static int KeptKey(int index, int slot) { return OwedKey(index, false) + slot; }
    // Hashed records from this many entries on keep m_byHash.
    static constexpr int kHashedOwed = 32;
    // Takes every entry's name hash, and m_byHash for a long record, when the record has none yet.
    void HashOwed() const;
    // The owed channel's property: the handle's (null once it has ended), else the set's at `index`.
    KProperty* OwedProperty(int index, const OwedChannel& owed, bool make) const;
    // The first owed channel a search by the `length` bytes of `segment` lands on by name; null for none.
    const KSparseSlots<OwedChannel>::Slot* FindOwed(const char* segment, size_t length) const;
    // Takes entry `key` into a long record's m_byHash (-1: none new), made when the record grows long;
    // when memory runs out the record goes without it.
    void IndexOwed(int key);
    std::unique_ptr<Owed> m_owed;
};

inline bool KFbxTakeNode::MissesUnmade(const char* path) const {
    return m_maker && !m_maker->MayFindFirstChannel(path) &&
           !(path && m_owner && m_owner->OwesChannels() && m_owner->MayFindOwedChannel(path));
}

namespace detail {

/// A property set owned by a take-node container: it answers the container as its owner and
/// hands changed user properties to the container's channels, as every set of an animatable
/// object does.
class ContainerPropertyHandler : public KFbxPropertyHandler {
public:
    explicit ContainerPropertyHandler(KFbxTakeNodeContainer* owner) : m_owner(owner) {}
    void OnUserPropertyChanged(KFbxUserProperty* userProperty) override {
        m_owner->PushUserPropertyToChannels(userProperty);
    }
    KFbxObject* GetOwner() const override { return m_owner; }

protected:
    // The owner's user properties made when first asked for follow the properties by position:
    // they are all made before the positions change (not while the set is being destroyed:
    // they then answer as user properties whose property has died).
    void OnPropertySlotLeaving(int) override {
        if (!GetFlag(kFlagDestroying)) {
            m_owner->MakeViewedUserProperties();
            // The "Default" take's first channels bind to the properties as they were made with
            // the object: they are made before one of those can go.
            m_owner->MakeDefaultChannels();
        }
    }
    // A renamed property keeps the channel of its old name: an owed one is made first (and every
    // first channel named after the set's animatable properties on any property named).
    bool NotifyState(const KPlugChain* chain, int event, KPlug* plug, const void* w1, const void* w2, const void* w3) override {
        if (event == KProperty::kEventRenaming && (m_owner->NamesUnmadeChannels() || m_owner->OwesChannelOf(plug))) {
            m_owner->MakeDefaultChannels();
        }
        // An owed property ending in place (its slot kept): its channel is made while it can
        // still be named, as it was made before (not while the set ends: nothing owed is made then).
        if (event == kEventDestroying && plug != this && !GetFlag(kFlagDestroying) && m_owner->OwesChannelOf(plug)) {
            m_owner->MakeDefaultChannels();
        }
        return KFbxPropertyHandler::NotifyState(chain, event, plug, w1, w2, w3);
    }

private:
    KFbxTakeNodeContainer* m_owner;
};

/// Ends an owned property set on the objects' one path: Destroy, or only the delete when its
/// destruction has already begun.
struct PropertySetEnd {
    void operator()(KObject* properties) const {
        if (!properties) {
            return;
        }
        if (properties->GetFlag(KObject::kFlagDestroying)) {
            delete properties;
        } else {
            properties->Destroy();
        }
    }
};

}  // namespace detail
