// KFbxNodeAttribute: what a node is; the null, marker, skeleton, optical reference and shape.
#include "scene/KFbxNodeAttribute.h"

#include <cstring>

#include "animation/KFCurve.h"
#include "animation/KFCurveNode.h"
#include "foundation/KClassId.h"
#include "foundation/KDataType.h"
#include "scene/KFbxNode.h"
#include "scene/KFbxPropertyRows.h"
#include "scene/KFbxTakeNode.h"

namespace {

// LookName indexes this table and checks its range with a literal 4, so another name here also
// needs that check raised.
const char* const kLookNames[] = {"Cube", "Hard Cross", "Light Cross", "Sphere"};
// Indexed by the marker type, so the order must follow kStandard, kOptical, kIKEffector,
// kFKEffector (0 to 3).
const char* const kMarkerTypeNames[] = {"Marker", "OpticalMarker", "IKEffector", "FKEffector"};
// Channel records hold a pointer to this array, not a copy, so it has to outlive them.
const float kChannelColor[] = {0.75f, 0.0f, 0.0f};
// The node's last first channel's property: its attribute's owed channels are kept after it.
constexpr int kKeptAfter = KFbxNodeProperties::kPropertyCount - 1;

// Adds a channel of the marker's data type with a new curve to the take node's root.
void AddMarkerChannel(KFbxTakeNode* takeNode, KDataType* dataType, int layerType) {
    // A channel already present for this data type ends the call here, so a repeated add leaves
    // its curve and value as they were.
    KFCurveNode* root = takeNode ? takeNode->GetRootCurveNode() : nullptr;
    if (!root || root->FindByDataType(dataType)) {
        return;
    }
    KFCurveNode* channel = KFCurveNode::Create(dataType->GetName(), dataType, layerType, 0);
    // The curve is tried only once the channel exists. One null check then covers both failures,
    // since deleting a null channel does nothing.
    KFCurve* curve = channel ? KFCurve::Create() : nullptr;
    if (!curve) {
        delete channel;
        return;
    }
    curve->SetValue(0.0f);
    curve->SetColor(kChannelColor);
    channel->SetCurve(curve, false);
    // A negative result means the root did not take the channel, which is then still this
    // function's to delete.
    if (root->Add(channel) < 0) {
        delete channel;
    }
}

// Looks the channel up by data type, the same key AddMarkerChannel uses to detect one, and does
// nothing when the take node, root or channel is absent.
void RemoveMarkerChannel(KFbxTakeNode* takeNode, KDataType* dataType) {
    KFCurveNode* root = takeNode ? takeNode->GetRootCurveNode() : nullptr;
    if (KFCurveNode* channel = root ? root->FindByDataType(dataType) : nullptr) {
        root->DeleteChild(channel);
    }
}

// The stored fourth component is ignored: alpha is 1 whatever the property holds.
KFbxColor ColorOf(const KPropertyColorRGB& property) {
    const KFbxVector4& value = property.GetCachedValue();
    return KFbxColor(value[0], value[1], value[2], 1.0);
}

KFbxVector4 ColorVector(const KFbxColor& color) { return KFbxVector4(color.m_red, color.m_green, color.m_blue, 1.0); }

}  // namespace

// ---- base -----------------------------------------------------------------------------------

KFbxNodeAttribute::~KFbxNodeAttribute() { DetachFromNode(); }

// The node is told only if it still carries this attribute, so another one set there meanwhile is
// not knocked off. Clearing m_node makes a second call harmless, as happens when a derived
// destructor and then the base one both call this.
void KFbxNodeAttribute::DetachFromNode() {
    if (m_node && m_node->GetNodeAttribute() == this) {
        m_node->SetNodeAttribute(nullptr);
    }
    m_node = nullptr;
}

// Three things must hold: a node with a default take, that take still unmade, and at least one
// channel for the current settings. The answer can change when the node makes its take, so callers
// ask afresh.
bool KFbxNodeAttribute::OwesChannels() const {
    const KFbxTakeNode* take = m_node ? m_node->GetDefaultTakeNode() : nullptr;
    Channel channels[kMaxChannels];
    return take && !take->IsMade() && GetChannels(channels) > 0;
}

KProperty* KFbxNodeAttribute::LiveProperty(const Channel& channel) const {
    // Asked by address alone: one that ended in place is not read.
    const KObject* set = GetPropertySet();
    return set && set->GetPropertyIndex(channel.m_property) >= 0 ? channel.m_property : nullptr;
}

bool KFbxNodeAttribute::KeepOwedValue(int index, const Channel& channel, float value) {
    // Bit for bit: a curve shows -0 apart from 0.
    const float made = MadeValue(channel);
    // A value equal to the made one needs no record, so any older record is dropped and the call
    // succeeds without storing anything. As the comparison is bytewise, -0.0f against a made 0.0f
    // counts as different and is kept.
    if (std::memcmp(&value, &made, sizeof value) == 0) {
        m_node->DropKeptValues(kKeptAfter, 1 + index);
        return true;
    }
    const double kept = value;
    // Records are numbered from 1 within the attribute: channel 0 is kept at 1 and channel 9 at
    // 10, the range DisconnectNode clears.
    return m_node->KeepChannelValues(kKeptAfter, 1 + index, LiveProperty(channel), channel.m_component, &kept, 1);
}

// Expects an index of zero or more; one past the channel count gives `missing`. While owed, the
// made value stands unless a kept one overwrites it; afterwards the curve itself is read.
double KFbxNodeAttribute::GetDefaultValue(int index, double missing) const {
    Channel channels[kMaxChannels];
    if (!m_node || index >= GetChannels(channels)) {
        return missing;
    }
    const Channel& channel = channels[index];
    float value = MadeValue(channel);
    if (OwesChannels()) {
        m_node->ReadKeptValues(kKeptAfter, 1 + index, &value);
        return value;
    }
    // A grouped channel is looked up as parent then name, an ungrouped one as its name with a null
    // child.
    const KFCurve* curve = detail::ChannelCurve(m_node->GetDefaultTakeNode(), channel.m_parent ? channel.m_parent : channel.m_name,
                                                channel.m_parent ? channel.m_name : nullptr);
    return curve ? curve->GetValue() : missing;
}

void KFbxNodeAttribute::SetDefaultValue(int index, float value) {
    Channel channels[kMaxChannels];
    if (!m_node || index >= GetChannels(channels)) {
        return;
    }
    const Channel& channel = channels[index];
    // The order of the tests matters: if keeping the value fails, control falls through to the
    // curve branch, so the value is not lost. On success no curve exists to pass it on, hence the
    // direct write to the property.
    if (OwesChannels() && KeepOwedValue(index, channel, value)) {
        // As the curve's binding would.
        KFbxTakeNodeContainer::WriteBoundComponent(LiveProperty(channel), channel.m_component, value);
    } else if (KFCurve* curve = detail::ChannelCurve(m_node->GetDefaultTakeNode(), channel.m_parent ? channel.m_parent : channel.m_name,
                                                     channel.m_parent ? channel.m_name : nullptr)) {
        curve->SetValue(value);  // made, or made now that memory ran out
    }
}

void KFbxNodeAttribute::AddChannels(KFbxTakeNode* takeNode) { AddOwnChannels(takeNode, false); }

// Serves both ordinary takes and the late-made default one. For each channel it finds or makes the
// node, settles the value, writes value and colour, and binds a new curve if this is the default
// take. With `owed` set the attribute must be attached, since the kept values are read from its
// node.
void KFbxNodeAttribute::AddOwnChannels(KFbxTakeNode* takeNode, bool owed) {
    Channel channels[kMaxChannels];
    const int count = GetChannels(channels);
    KFCurveNode* root = count > 0 && takeNode ? takeNode->GetRootCurveNode() : nullptr;
    const bool bind = root && m_node && takeNode->IsDefaultTake();
    KFCurveNode* group = nullptr;  // the parent of the channels that have one, found once
    for (int i = 0; root && i < count; ++i) {
        const Channel& channel = channels[i];
        // Parents are compared by address with the previous entry, so channels sharing a parent
        // must be adjacent. With parents P, P, null the group is looked up at 0, reused at 1, and
        // the root is used at 2.
        if (channel.m_parent && (i == 0 || channels[i - 1].m_parent != channel.m_parent)) {
            group = root->FindOrCreate(channel.m_parent, false);
        }
        KFCurveNode* parent = channel.m_parent ? group : root;
        // FindOrCreate does not say which it did, so the child count is compared: growth from 2 to
        // 3, say, means the channel is new and may be bound.
        const int before = parent ? parent->GetCount() : 0;
        KFCurveNode* node = parent ? parent->FindOrCreate(channel.m_name, true) : nullptr;
        KFCurve* curve = node ? node->GetCurve() : nullptr;
        // An existing curve keeps its binding.
        const bool fresh = bind && curve && parent->GetCount() > before;
        // Owed: the value kept, else the one it is made with, bound after it is written (its
        // property took it at the attach).
        float value = owed ? MadeValue(channel) : channel.m_value;
        KPlugHandle kept;
        const bool held = owed && m_node->ReadKeptValues(kKeptAfter, 1 + i, &value, &kept);
        // Bound before the value is written, so that the first SetValue already reaches the
        // property through the binding.
        if (fresh && !owed) {
            m_node->AddChannelBinding(channel.m_property, channel.m_component, curve);
        }
        if (curve) {
            // Found curves are written too, not just new ones; only their binding is left alone.
            // The self-comparison fails for NaN, which then becomes the default take's current
            // value: with 45 there, this curve gets 45, and 0 if there is none.
            curve->SetValue(value == value ? value : static_cast<float>(GetDefaultValue(i, 0.0)));
            curve->SetColor(channel.m_color);
        }
        // A kept record brings its own property handle. Without one, the property is looked up in
        // the set again, as it may have ended since the attach.
        if (fresh && owed && channel.m_property) {
            // One that ended meanwhile is bound as dead, as it would be.
            m_node->AddChannelBinding(held ? kept : KPlugHandle(LiveProperty(channel)), channel.m_component, curve);
        }
    }
}

void KFbxNodeAttribute::RemoveChannels(KFbxTakeNode* takeNode) {
    Channel channels[kMaxChannels];
    const int count = GetChannels(channels);
    KFCurveNode* root = count > 0 && takeNode ? takeNode->GetRootCurveNode() : nullptr;
    for (int i = 0; root && i < count; ++i) {
        const Channel& channel = channels[i];
        // Deleting a group removes its children, so only the first channel of a run acts. Parents
        // P, P, null give one deletion of P and one of the ungrouped channel.
        if (!channel.m_parent || i == 0 || channels[i - 1].m_parent != channel.m_parent) {
            detail::DeleteChannel(root, channel.m_parent ? channel.m_parent : channel.m_name);
        }
    }
}

void KFbxNodeAttribute::ConnectNode(KFbxNode* node) {
    // Stored before any channel is added, because AddOwnChannels needs the node for bindings and
    // for default values.
    m_node = node;
    // Owed to an unmade "Default" take, they hold what they are made with (a new curve's 0), their
    // properties bound: nothing is kept until a value differs.
    const KFbxTakeNode* take = node ? node->GetDefaultTakeNode() : nullptr;
    Channel channels[kMaxChannels];
    const int count = take && !take->IsMade() ? GetChannels(channels) : 0;
    for (int i = 0; i < count; ++i) {
        KFbxTakeNodeContainer::WriteBoundComponent(channels[i].m_property, channels[i].m_component, MadeValue(channels[i]));
    }
    // Take node 0 is the default one. When its channels are owed the loop skips it: of three take
    // nodes, 1 and 2 get channels now. With nothing owed it starts at 0, and a null node ends it
    // at once.
    for (int i = count > 0 ? 1 : 0; node && i < node->GetTakeNodeCount(); ++i) {
        AddChannels(node->GetTakeNode(i));
    }
}

void KFbxNodeAttribute::DisconnectNode() {
    // Owed to the unmade "Default" take, they are made in the other take nodes.
    const bool owed = OwesChannels();
    for (int i = owed ? 1 : 0; m_node && i < m_node->GetTakeNodeCount(); ++i) {
        RemoveChannels(m_node->GetTakeNode(i));
    }
    for (int i = kMaxChannels; owed && i > 0; --i) {
        m_node->DropKeptValues(kKeptAfter, i);  // the last first: nothing after it moves
    }
    m_node = nullptr;
}

// Compares just the part of the path before the first slash with both group and channel names. A
// match on a child's name alone also counts, so true means a search is worthwhile, not that it
// will succeed. Setting bit 0x20 folds letter case: 'C' (0x43) and 'c' (0x63) both give 0x63.
bool KFbxNodeAttribute::MayFindOwedChannel(const char* path) const {
    Channel channels[kMaxChannels];
    const int count = GetChannels(channels);
    for (int i = 0; i < count; ++i) {
        for (const char* name : {channels[i].m_parent, channels[i].m_name}) {
            // Most names differ from the path in their first letter: the segment is compared only then.
            if (name && (name[0] | 0x20) == (path[0] | 0x20) &&
                KFbxTakeNodeContainer::IsFirstSegment(name, path, std::strcspn(path, "/"))) {
                return true;
            }
        }
    }
    return false;
}

bool KFbxNodeAttribute::FollowOwedChannel(const KProperty* property, const char* channel) {
    Channel channels[kMaxChannels];
    const int count = property && OwesChannels() ? GetChannels(channels) : 0;
    bool found = false;
    for (int i = 0; i < count; ++i) {
        const Channel& owed = channels[i];
        // Matches the top-level name, exactly and with case. The loop runs on after a match
        // because a colour property feeds several channels, one per component.
        if (owed.m_property == property && std::strcmp(owed.m_parent ? owed.m_parent : owed.m_name, channel) == 0) {
            // As the push writes: a number into the channel's own curve, a colour into its children's.
            double values[4] = {};
            // GetValues returns how many numbers it wrote, so a component beyond that count is
            // passed over instead of keeping a filler zero.
            if (owed.m_component < const_cast<KProperty*>(property)->GetValues(values, 4) &&
                !KeepOwedValue(i, owed, static_cast<float>(values[owed.m_component]))) {
                return false;  // memory ran out: the push makes the take
            }
            found = true;
        }
    }
    return found;
}

void KFbxNodeAttribute::AppendProperties(KArray<KProperty*>& properties) {
    KFbxTakeNodeContainer::AppendPropertiesOf(GetPropertySet(), properties);
}
KString KFbxNodeAttribute::GetTypeName() const { return KString(""); }
KStringList KFbxNodeAttribute::GetTypeFlags() const { return KStringList(); }

// ---- property sets --------------------------------------------------------------------------

KProperty* detail::AttributeProperties::AddAnimatable(const char* name, const char* dataTypeName) {
    return AddAnimatableProperty(*this, name, dataTypeName, true);
}

KFbxNullProperties::KFbxNullProperties() : AttributeSet(KClassIds::KFbxNullProperties) {
    // AttributeWithSet takes a property count of zero as a failed build, so this one property
    // decides whether the set is whole.
    AddBuiltInProperty(m_size, "Size", KProperty::kTypeDouble);
}

KFbxMarkerProperties::KFbxMarkerProperties() : AttributeProperties(KClassIds::KFbxMarkerProperties) {
    const detail::PropertyRow rows[] = {
        {&m_look, "Look", KProperty::kTypeEnum},           {&m_size, "Size", KProperty::kTypeDouble},
        {&m_color, "Color", KProperty::kTypeColorRGB},     {&m_showLabel, "ShowLabel", KProperty::kTypeBool},
        {&m_ikPivot, "IKPivot", KProperty::kTypeVector3D},
    };
    // The count is passed by hand and must match the rows above; the base class also has slot room
    // for five.
    detail::AddPropertyRows(*this, rows, 5);
}

// Both ends are checked, so -1 and 4 each give null.
const char* KFbxMarkerProperties::LookName(int look) { return look >= 0 && look < 4 ? kLookNames[look] : nullptr; }

KFbxSkeletonProperties::KFbxSkeletonProperties() : AttributeSet(KClassIds::KFbxSkeletonProperties) {
    const detail::PropertyRow rows[] = {
        {&m_size, "Size", KProperty::kTypeDouble},
        {&m_limbLength, "LimbLength", KProperty::kTypeDouble},
        {&m_color, "Color", KProperty::kTypeColorRGB},
    };
    // The flag is set only once the rows have joined the set.
    if (detail::AddPropertyRows(*this, rows, 3)) {
        m_limbLength.SetFlag(1, true);
    }
}

// ---- marker ---------------------------------------------------------------------------------

KFbxMarker::KFbxMarker(KFbxManager* creator) : AttributeWithSet(creator) { Reset(); }

// Detaching must happen here: once this destructor ends, virtual calls no longer reach the
// marker's own RemoveChannels and GetChannels, and the property set is destroyed before the base
// destructor runs.
KFbxMarker::~KFbxMarker() { DetachFromNode(); }

// Replaces the base version because these channels are made from data types and bound to no
// property. Standard markers and FK effectors get none. A type that gains channels needs matching
// branches here, in RemoveChannels and in GetChannels.
void KFbxMarker::AddChannels(KFbxTakeNode* takeNode) {
    if (m_type == kOptical) {
        AddMarkerChannel(takeNode, KDataType::DTOcclusion(), 0);
    } else if (m_type == kIKEffector) {
        AddMarkerChannel(takeNode, KDataType::DTIKReachTranslation(), 1);
        AddMarkerChannel(takeNode, KDataType::DTIKReachRotation(), 1);
    }
}

void KFbxMarker::RemoveChannels(KFbxTakeNode* takeNode) {
    if (m_type == kOptical) {
        RemoveMarkerChannel(takeNode, KDataType::DTOcclusion());
    } else if (m_type == kIKEffector) {
        RemoveMarkerChannel(takeNode, KDataType::DTIKReachTranslation());
        RemoveMarkerChannel(takeNode, KDataType::DTIKReachRotation());
    }
}

int KFbxMarker::GetChannels(Channel* channels) const {
    // `first` is an offset into the table below: an optical marker reads entry 0, an IK effector
    // entries 1 and 2. For other types the count is 0 and the caller's array stays untouched.
    const int first = m_type == kOptical ? 0 : 1;
    const int count = m_type == kOptical ? 1 : m_type == kIKEffector ? 2 : 0;
    KDataType* const types[] = {KDataType::DTOcclusion(), KDataType::DTIKReachTranslation(), KDataType::DTIKReachRotation()};
    for (int i = 0; i < count; ++i) {
        channels[i] = Channel{nullptr, types[first + i]->GetName(), nullptr, 0, 0.0f, kChannelColor};
    }
    return count;
}

KString KFbxMarker::GetTypeName() const {
    // A type outside 0 to 3 is named like a standard marker.
    return KString(m_type >= 0 && m_type < 4 ? kMarkerTypeNames[m_type] : kMarkerTypeNames[0]);
}

KStringList KFbxMarker::GetTypeFlags() const { return detail::FlagList({"Marker"}); }

void KFbxMarker::Reset() {
    m_type = kStandard;
    Write(&KFbxMarkerProperties::m_look, 0);
    Write(&KFbxMarkerProperties::m_size, 100.0);
    Write(&KFbxMarkerProperties::m_color, KFbxVector4(1.0, 0.0, 0.0, 1.0));
    Write(&KFbxMarkerProperties::m_showLabel, false);
    Write(&KFbxMarkerProperties::m_ikPivot, KFbxVector4(0.0, 0.0, 0.0, 1.0));
}

void KFbxMarker::SetType(int type) {
    // Setting the same type again returns early, which spares the existing channels and their
    // values.
    if (type == m_type) {
        return;
    }
    // Held in a local because DisconnectNode clears the attribute's own pointer.
    KFbxNode* node = GetNode();
    if (node) {
        // The old type's channels go with the old type.
        DisconnectNode();
    }
    // Must come between the two calls: removal picks channels by the old type, and ConnectNode
    // adds or owes those of the new one.
    m_type = type;
    if (node) {
        ConnectNode(node);
    }
}

void KFbxMarker::SetColor(const KFbxColor& color) { Write(&KFbxMarkerProperties::m_color, ColorVector(color)); }

KFbxColor KFbxMarker::GetColor() const { return m_properties ? ColorOf(m_properties->m_color) : KFbxColor(); }

void KFbxMarker::SetIKPivot(const KFbxVector4& pivot) {
    // The fourth component is fixed at 1 here and again on reading: (2, 3, 4, 9) is stored and
    // returned as (2, 3, 4, 1).
    Write(&KFbxMarkerProperties::m_ikPivot, KFbxVector4(pivot[0], pivot[1], pivot[2], 1.0));
}

KFbxVector4 KFbxMarker::GetIKPivot() const {
    const KFbxVector4 value = Read(&KFbxMarkerProperties::m_ikPivot);
    return KFbxVector4(value[0], value[1], value[2], 1.0);
}

void KFbxMarker::SetDefaultIKReachTranslation(double value) { SetDefaultIKReach(true, value); }
void KFbxMarker::SetDefaultIKReachRotation(double value) { SetDefaultIKReach(false, value); }

void KFbxMarker::SetDefaultIKReach(bool translation, double value) {
    // Stays null unless the marker is an attached IK effector, which turns the rest of the method
    // into a no-op.
    KFbxTakeNode* takeNode = m_type == kIKEffector && GetNode() ? GetNode()->GetDefaultTakeNode() : nullptr;
    KFCurve* curve =
        !takeNode ? nullptr : translation ? takeNode->GetIKReachTranslation() : takeNode->GetIKReachRotation();
    if (curve) {
        curve->SetValue(static_cast<float>(value));
    }
}

// ---- skeleton -------------------------------------------------------------------------------

KFbxSkeleton::KFbxSkeleton(KFbxManager* creator) : AttributeWithSet(creator) { Reset(); }

KFbxSkeleton::~KFbxSkeleton() { DetachFromNode(); }

// Effectors share the name "Root", so the name alone cannot tell types 0 and 3 apart.
KString KFbxSkeleton::GetTypeName() const {
    switch (m_type) {
        case kRoot:
        case kEffector:
            return KString("Root");
        case kLimb:
            return KString("Limb");
        case kLimbNode:
            return KString("LimbNode");
        default:
            return KString("");
    }
}

KStringList KFbxSkeleton::GetTypeFlags() const {
    switch (m_type) {
        case kRoot:
        case kEffector:
            return detail::FlagList({"Null", "Skeleton", "Root"});
        case kLimb:
        case kLimbNode:
            return detail::FlagList({"Skeleton"});
        default:
            return KStringList();
    }
}

void KFbxSkeleton::Reset() {
    SetSkeletonType(kRoot);  // which keeps "Color" out of the positional block
    Write(&KFbxSkeletonProperties::m_color, ColorVector(GetDefaultLimbNodeColor()));
    Write(&KFbxSkeletonProperties::m_size, GetDefaultLimbNodeSize());
    Write(&KFbxSkeletonProperties::m_limbLength, GetDefaultLimbLength());
    // The flags are cleared last because SetSkeletonType above has just raised m_typeChanged;
    // clearing earlier would leave a reset skeleton marked as changed.
    m_limbLengthChanged = false;
    m_sizeChanged = false;
    m_colorChanged = false;
    m_typeChanged = false;
}

void KFbxSkeleton::SetSkeletonType(int type) {
    // Raised even when the type stays the same: it records that the setter was called, not that
    // the value differs.
    m_typeChanged = true;
    m_type = type;
    if (m_properties) {
        m_properties->m_color.SetFlag(KProperty::kFlagSkipPositional, type != kLimb && type != kLimbNode);
    }
}

bool KFbxSkeleton::SetLimbLength(double length) {
    // Limb nodes are refused as well, though they are accepted for colour.
    if (m_type != kLimb) {
        return false;
    }
    Write(&KFbxSkeletonProperties::m_limbLength, length);
    m_limbLengthChanged = true;
    return true;
}

double KFbxSkeleton::GetLimbLength() const {
    // Without a set the fallback is the default length 1, not the zero that Read would give.
    return m_properties ? m_properties->m_limbLength.GetCachedValue() : GetDefaultLimbLength();
}

bool KFbxSkeleton::SetLimbNodeSize(double size) {
    // Unlike length and colour, size is accepted for every skeleton type.
    Write(&KFbxSkeletonProperties::m_size, size);
    m_sizeChanged = true;
    return true;
}

double KFbxSkeleton::GetLimbNodeSize() const {
    return m_properties ? m_properties->m_size.GetCachedValue() : GetDefaultLimbNodeSize();
}

bool KFbxSkeleton::SetLimbNodeColor(const KFbxColor& color) {
    // A refused call leaves both the colour and its changed flag as they were.
    if (m_type != kLimb && m_type != kLimbNode) {
        return false;
    }
    // ColorVector stores alpha as 1, so the caller's alpha is dropped.
    Write(&KFbxSkeletonProperties::m_color, ColorVector(color));
    m_colorChanged = true;
    return true;
}

KFbxColor KFbxSkeleton::GetLimbNodeColor() const {
    return m_properties ? ColorOf(m_properties->m_color) : GetDefaultLimbNodeColor();
}
