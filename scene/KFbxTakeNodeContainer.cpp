// KFbxTakeNodeContainer: the base of animatable scene objects: one take node per take.
#include "scene/KFbxTakeNodeContainer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <mutex>
#include <new>

#include "animation/KFCurve.h"
#include "animation/KFCurveNode.h"
#include "foundation/KDataType.h"
#include "foundation/KError.h"
#include "foundation/KProperty.h"
#include "foundation/KPropertyDef.h"
#include "foundation/KSlabAllocator.h"
#include "scene/KFbxManager.h"
#include "scene/KFbxPropertyRows.h"
#include "scene/KFbxTakeNode.h"
#include "scene/KFbxUserProperty.h"

namespace {

const char* const kDefaultTakeName = "Default";
const char* const kComponentNames[] = {"X", "Y", "Z", "toto"};
const float kScalarColor[3] = {0.75f, 0.0f, 0.0f};

constexpr int kMaxComponents = 4;

// Values, by data-type code, that a property holds as an array of components.
int ComponentCountOfCode(int code) {
    switch (code) {
        case KProperty::kTypeVector3D:
        case KProperty::kTypeColorRGB:
            return 3;
        case KProperty::kTypeVector4D:
        case KProperty::kTypeColorRGBA:
            return 4;
        default:
            return 1;
    }
}

// The number of channels a property gets: its data type's component count, or by code.
int ChannelCountOf(const KProperty* property) {
    const KDataType* dataType = property->GetDataType();
    return dataType ? dataType->GetComponentCount() : ComponentCountOfCode(property->GetDataTypeCode());
}

// Writes a default with the curve's callbacks held, so the write never comes back to a
// binding as a change.
void WriteCurveDefault(KFCurve* curve, double value) {
    if (!curve) {
        return;
    }
    curve->EnableCallbacks(false);
    curve->SetValue(static_cast<float>(value));
    curve->ClearChange();
    curve->EnableCallbacks(true);
}

// Child `i` of a vector or colour channel, made with a curve under its component's name when
// missing; null only when memory runs out.
KFCurveNode* ComponentChannel(KFCurveNode* channel, int i) {
    KFCurveNode* child = channel->Get(i);
    return child ? child : channel->FindOrCreate(kComponentNames[i], true);
}

// The channel's curve, made when it has none; null only when memory runs out.
KFCurve* CurveOf(KFCurveNode* channel) {
    if (!channel->GetCurve()) {
        channel->SetCurve(KFCurve::Create(), false);
    }
    return channel->GetCurve();
}

bool IsVectorLike(int type) { return type == KFbxUserProperty::kVector || type == KFbxUserProperty::kColor; }

// A user property's value as its channel's defaults: 3 for a vector or colour, else 1.
int UserDefaults(const KFbxUserPropertyView& view, double* values) {
    if (IsVectorLike(view.GetType())) {
        view.GetDefaultVector(values[0], values[1], values[2]);
        return 3;
    }
    view.GetDefaultReal(values[0]);
    return 1;
}

// The first `valueCount` of a property's values into the channel's curve defaults, as its kind
// takes them: a single value into the channel's own curve, 3 or 4 components into the existing
// children's curves.
void WriteChannelDefaults(KFCurveNode* channel, const KProperty* property, const double* values, int valueCount) {
    int count = ComponentCountOfCode(property->GetDataTypeCode());
    if (const KDataType* dataType = property->GetDataType()) {
        count = dataType->GetComponentCount();
        if (count != 3 && count != 4) {
            count = 1;
        }
    }
    for (int i = 0; i < count && i < valueCount; ++i) {
        if (KFCurveNode* child = count == 1 ? channel : channel->Get(i)) {
            WriteCurveDefault(child->GetCurve(), values[i]);
        }
    }
}

// `count` defaults into the channel's curve (1) or its components' (3), made when missing.
void WriteDefaults(KFCurveNode* channel, const double* values, int count) {
    for (int i = 0; channel && i < count; ++i) {
        if (KFCurveNode* child = count == 3 ? ComponentChannel(channel, i) : channel) {
            WriteCurveDefault(CurveOf(child), values[i]);
        }
    }
}

// A user property's value into the channel's curve defaults (see SetChannelDefaultsFromUserProperty).
void WriteUserDefaults(KFCurveNode* channel, const KFbxUserPropertyView& view) {
    double values[3] = {0.0, 0.0, 0.0};
    WriteDefaults(channel, values, UserDefaults(view, values));
}

// The transform channel a local transform property's values go to; null for other names.
const char* TransformChannelOf(const char* name) {
    static const char* const kLocal[][2] = {{"Lcl Translation", "T"}, {"Lcl Rotation", "R"}, {"Lcl Scaling", "S"}};
    for (int i = 0; name[0] == 'L' && i < 3; ++i) {  // most names: no comparison at all
        if (std::strcmp(name, kLocal[i][0]) == 0) {
            return kLocal[i][1];
        }
    }
    return nullptr;
}

// The channel a property's value goes to: its transform channel, else the channel of its name.
const char* ChannelOf(const char* name) {
    const char* transform = TransformChannelOf(name);
    return transform ? transform : name;
}

// A new channel `name` below `root`, whose search for it missed: no child of the root has that
// name, so it is appended without the search FindOrCreate makes. A path goes to FindOrCreate
// (a child may have the whole path as its name). Null when memory runs out or for a null name.
KFCurveNode* CreateMissingChannel(KFCurveNode* root, const char* name, bool withCurve) {
    if (!name || std::strchr(name, '/')) {
        return root->FindOrCreate(name, withCurve);
    }
    KFCurveNode* child = KFCurveNode::Create(name, nullptr, 0, 0);
    if (!child || root->Add(child) < 0) {
        delete child;
        return nullptr;
    }
    if (withCurve) {
        child->SetCurve(KFCurve::Create(), false);
    }
    return child;
}

// The maker of a take whose first channels are all owed by its container.
class NoLateChannels final : public KFbxLateChannels {
public:
    void CreateFirstChannels(KFbxTakeNode*) override {}
    bool FollowFirstChannel(const KProperty*, const char*) override { return false; }
    bool MayFindFirstChannel(const char*) const override { return false; }
    bool FirstChannelValue(const char*, const char*, const char*, float&) const override { return false; }
};

KFbxLateChannels& NoFirstChannels() {
    static NoLateChannels none;
    return none;
}

// A name's hash, ASCII case folded.
uint32_t NameHash(const char* name, size_t length) { return static_cast<uint32_t>(KPropertyDef::HashName(name, length, true)); }

// Whether `name` is a component channel's name, `length` bytes, ASCII case ignored.
bool IsComponentName(const char* name, size_t length) {
    return std::any_of(std::begin(kComponentNames), std::end(kComponentNames), [&](const char* component) {
        return KFbxTakeNodeContainer::IsFirstSegment(component, name, length);
    });
}

}  // namespace

KFbxTakeNodeContainer::KFbxTakeNodeContainer(KFbxManager* manager, const char* name, KError* error)
    : KFbxObject(manager, name), m_current(-1), m_error(error) {
    m_takeNodes.UseRoom(&m_takeNodeRoom, 1);
}

KFbxTakeNodeContainer::~KFbxTakeNodeContainer() {
    m_takeIndex.reset();
    // The bindings are taken off their curves first: the curves then end with no one to tell.
    RemoveAllChannelBindings();
    KFbxTakeNode* defaultTake = m_takeNodes.Take(0);  // ended last, as the list would have
    m_takeNodes.DisposeAllLastFirst();
    Drop(defaultTake);
    m_current = -1;
}

void KFbxTakeNodeContainer::Fail(const char* message) {
    if (m_error) {
        m_error->SetErrorCodeAndMessage(0, message, true);  // each a literal
    }
}

void KFbxTakeNodeContainer::AppendProperties(KArray<KProperty*>& properties) {
    AppendPropertiesOf(GetPropertyHandler(), properties);
    AppendPropertiesOf(GetAttachedProperties(), properties);
}

void KFbxTakeNodeContainer::AppendPropertiesOf(const KObject* set, KArray<KProperty*>& properties) {
    for (int i = 0; set && i < set->GetPropertyCount(); ++i) {
        if (KProperty* property = set->GetProperty(i)) {
            properties.Add(property);
        }
    }
}

KFbxUserProperty* KFbxTakeNodeContainer::NewUserProperty(KProperty* property) {
    KFbxManager* manager = GetManager();
    return manager ? manager->CreateUserPropertyFromProperty(property) : nullptr;
}

// ---- take nodes ----------------------------------------------------------------------------

KFbxTakeNode* KFbxTakeNodeContainer::CreateDefaultTakeNode() {
    KFbxTakeNode* takeNode = AddTakeNode(kDefaultTakeName);
    if (takeNode) {
        m_current = 0;
    }
    return takeNode;
}

KFbxTakeNode* KFbxTakeNodeContainer::CreateLateDefaultTakeNode(KFbxLateChannels* maker) {
    if (m_takeNodes.GetCount() > 0) {
        return nullptr;  // made only as the first
    }
    AppendTakeNode(new (m_defaultRoom) KFbxTakeNode(kDefaultTakeName, maker));  // into the list's own room
    m_current = 0;
    return DefaultRoom();
}

KFbxTakeNode* KFbxTakeNodeContainer::CreateLateAnimatableTakeNode(int end) {
    // Read by their flags and values, making no row a property.
    const KFbxPropertyHandler* handler = GetPropertyHandler();
    const bool owed = !handler || handler->VisitProperties(0, end, [&](int i, const char* name, KProperty* property) {
        double values[kMaxComponents] = {};
        return !name || (handler->GetPropertyDefFlags(i) & KPropertyDef::kAnimatable) == 0 ||
               OweChannel(OwedKey(i, false), name, property, values, handler->GetPropertyValues(i, values, kMaxComponents), false) != nullptr;
    });
    if (m_takeNodes.GetCount() > 0 || !owed) {
        m_owed.reset();
        return nullptr;
    }
    if (m_owed) {
        m_owed->m_slots.ShrinkToFit();  // kept as long as the object, most often
    }
    m_namedByProperties = true;
    return CreateLateOwedTakeNode();
}

KFbxTakeNode* KFbxTakeNodeContainer::CreateLateOwedTakeNode() { return CreateLateDefaultTakeNode(&NoFirstChannels()); }

bool KFbxTakeNodeContainer::OweValueChannel(int index, const char* channel, const double* values, int count, bool bound) {
    const KFbxPropertyHandler* handler = GetPropertyHandler();
    OwedChannel* owed = handler ? OweChannel(OwedKey(index, false), channel, handler->GetPropertyIfMade(index), values, count, false, channel) : nullptr;
    if (owed) {
        owed->m_bound = bound;
    }
    return owed != nullptr;
}

double KFbxTakeNodeContainer::GetValueChannel(int index, const char* channel, const char* component, int i) const {
    const KFbxTakeNode* take = GetDefaultTakeNode();
    if (take && !take->IsMade()) {
        const OwedChannel* owed = m_owed ? m_owed->m_slots.Find(OwedKey(index, false)) : nullptr;
        return owed && i < owed->m_count ? owed->m_values[i] : 0.0;
    }
    const KFCurve* curve = detail::ChannelCurve(take, channel, component);
    return curve ? curve->GetValue() : 0.0;
}

void KFbxTakeNodeContainer::SetValueChannel(int index, const char* channel, const char* component, int i, double value) {
    const KFbxTakeNode* take = GetDefaultTakeNode();
    if (!take || take->IsMade()) {
        if (KFCurve* curve = detail::ChannelCurve(take, channel, component)) {
            curve->SetValue(static_cast<float>(value));
        }
        return;
    }
    OwedChannel* owed = m_owed ? m_owed->m_slots.Find(OwedKey(index, false)) : nullptr;
    if (owed && i < owed->m_count) {
        owed->m_values[i] = static_cast<float>(value);
        if (owed->m_bound) {  // as the curve's binding would
            WriteBoundComponent(OwedProperty(index, *owed, false), owed->m_component + i, owed->m_values[i]);
        }
    }
}

void KFbxTakeNodeContainer::MakeDefaultChannels() const {
    if (const KFbxTakeNode* defaultTake = GetDefaultTakeNode()) {
        defaultTake->GetRootCurveNode();
    }
}

bool KFbxTakeNodeContainer::PushedBeforeMade(KFbxTakeNode* takeNode, const KProperty* property, const char* channel) {
    if (takeNode->MissesUnmade(channel) || takeNode->FollowsUnmade(property, channel)) {
        return true;
    }
    takeNode->GetRootCurveNode();
    return false;
}

KFbxTakeNode* KFbxTakeNodeContainer::AddTakeNode(const char* name) {
    if (FindTakeNode(name ? name : "") >= 0) {
        Fail("Take node already exists");
        return nullptr;
    }
    KFbxTakeNode* defaultTake = GetDefaultTakeNode();
    KFbxTakeNode* takeNode =
        defaultTake ? new (std::nothrow) KFbxTakeNode(*defaultTake) : new (m_defaultRoom) KFbxTakeNode(name);
    if (takeNode && !takeNode->GetRootCurveNode()) {
        Drop(takeNode);  // a copy or a root that memory did not allow: no take node without its root is kept
        return nullptr;
    }
    // Named before it is listed: the index takes it under its own name.
    if (takeNode && defaultTake) {
        takeNode->SetName(name);
    }
    if (!AppendTakeNode(takeNode)) {
        return nullptr;  // disposed of by the list
    }
    if (!defaultTake) {
        CreateTakeNodeChannels(takeNode);
    }
    return takeNode;
}

bool KFbxTakeNodeContainer::AppendTakeNode(KFbxTakeNode* takeNode) {
    if (!m_takeNodes.Add(takeNode)) {
        return false;
    }
    takeNode->m_owner = this;
    const int count = m_takeNodes.GetCount();
    if (!m_takeIndex) {
        IndexTakeNodes();
        return true;
    }
    try {
        m_takeIndex->emplace(takeNode->GetName(), count - 1);  // a name listed before keeps its first place
    } catch (const std::bad_alloc&) {
        m_takeIndex.reset();  // the list is read through until it grows again
    }
    return true;
}

void KFbxTakeNodeContainer::IndexTakeNodes() {
    const int count = m_takeNodes.GetCount();
    if (count < kIndexedTakeNodes) {
        m_takeIndex.reset();
        return;
    }
    m_takeIndex.reset();
    try {
        auto index = std::make_unique<std::unordered_map<std::string_view, int>>();
        index->reserve(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            index->emplace(m_takeNodes.Get(i)->GetName(), i);
        }
        m_takeIndex = std::move(index);
    } catch (const std::bad_alloc&) {
        // Without memory for it the list is read through.
    }
}

int KFbxTakeNodeContainer::FindTakeNode(const char* name) const {
    if (!name) {
        return -1;
    }
    if (m_takeIndex) {
        const auto found = m_takeIndex->find(name);
        return found != m_takeIndex->end() ? found->second : -1;
    }
    for (int i = 0; i < m_takeNodes.GetCount(); ++i) {
        if (std::strcmp(m_takeNodes.Get(i)->GetName(), name) == 0) {
            return i;
        }
    }
    return -1;
}

bool KFbxTakeNodeContainer::RemoveTakeNode(int index) {
    if (index == 0) {
        Fail("Cannot remove default take node");
        return false;
    }
    if (index < 0 || index >= m_takeNodes.GetCount()) {
        Fail("Index out of range");
        return false;
    }
    // The current take stays the one it was: removing it selects the one before it, removing
    // one before it moves its index down with it.
    if (index <= m_current) {
        --m_current;
    }
    m_takeNodes.DisposeAt(index);
    if (m_takeIndex) {
        IndexTakeNodes();  // the places after it have moved
    }
    return true;
}

KFbxTakeNode* KFbxTakeNodeContainer::GetTakeNode(int index) {
    KFbxTakeNode* takeNode = m_takeNodes.Get(index);
    if (!takeNode) {
        Fail("Take node does not exist");
    }
    return takeNode;
}

const char* KFbxTakeNodeContainer::GetTakeNodeName(int index) {
    KFbxTakeNode* takeNode = GetTakeNode(index);
    return takeNode ? takeNode->GetName() : nullptr;
}

KFbxTakeNode* KFbxTakeNodeContainer::GetCurrentTakeNode() { return GetTakeNode(m_current); }

bool KFbxTakeNodeContainer::SetCurrentTakeNode(const char* name) {
    const int index = FindTakeNode(name);
    if (index >= 0) {
        m_current = index;
        return true;
    }
    Fail("Unknown take node name");
    m_current = 0;
    return false;
}

bool KFbxTakeNodeContainer::SetCurrentTakeNodeByIndex(int index) {
    if (index < 0 || index >= m_takeNodes.GetCount()) {
        Fail("Index out of range");
        m_current = 0;
        return false;
    }
    m_current = index;
    return true;
}

bool KFbxTakeNodeContainer::GetAnimationInterval(KTime& start, KTime& stop) {
    KFbxTakeNode* takeNode = GetCurrentTakeNode();
    KTime localStart = KTime::PlusInfinity();
    KTime localStop = KTime::MinusInfinity();
    // First channels not made yet have no keys.
    if (!takeNode || !takeNode->IsMade() || !takeNode->GetRootCurveNode() ||
        !takeNode->GetRootCurveNode()->GetKeyTimeSpan(localStart, localStop)) {
        return false;
    }
    WidenInterval(start, stop, localStart, localStop);
    return true;
}

void KFbxTakeNodeContainer::WidenInterval(KTime& start, KTime& stop, const KTime& localStart,
                                          const KTime& localStop) {
    if (localStart.Get() < start.Get()) {
        start = localStart;
    }
    if (localStop.Get() > stop.Get()) {
        stop = localStop;
    }
}

// ---- channel look-ups ------------------------------------------------------------------------

KFCurveNode* KFbxTakeNodeContainer::FindChannel(KFbxTakeNode* takeNode, const char* name) {
    if (!takeNode || takeNode->MissesUnmade(name)) {
        return nullptr;
    }
    KFCurveNode* root = takeNode->GetRootCurveNode();
    return root ? root->Find(name) : nullptr;
}

// ---- channels of properties and user properties ----------------------------------------------

void KFbxTakeNodeContainer::CreateUserProperties() {
    KFbxPropertyHandler* handler = GetPropertyHandler();
    // A new object's set is listed as its first user properties, made when first asked for.
    if (!handler || ListViews(handler, 0)) {
        return;
    }
    AddUnwrappedUserProperties(GetManager(), handler);
}

void KFbxTakeNodeContainer::CreatePropertyChannels(KProperty* property, KFbxTakeNode* takeNode) {
    SetChannelDefaultsFromProperty(NewPropertyChannel(property, takeNode, takeNode && takeNode->IsDefaultTake()), property);
}

void KFbxTakeNodeContainer::CreatePropertyChannels(KProperty* property, KFbxTakeNode* takeNode, const float* values,
                                                   int count, bool bind) {
    double read[kMaxComponents] = {};
    for (int i = 0; i < count && i < kMaxComponents; ++i) {
        read[i] = values[i];
    }
    KFCurveNode* channel = NewPropertyChannel(property, takeNode, bind);
    if (channel) {
        WriteChannelDefaults(channel, property, read, count);
    }
}

KFCurveNode* KFbxTakeNodeContainer::NewPropertyChannel(KProperty* property, KFbxTakeNode* takeNode, bool bind) {
    KFCurveNode* root = takeNode ? takeNode->GetRootCurveNode() : nullptr;
    if (!property || !root || root->Find(property->GetName())) {
        return nullptr;
    }
    const int count = ChannelCountOf(property);
    KFCurveNode* channel = CreateMissingChannel(root, property->GetName(), count < 2);
    if (!channel) {
        return nullptr;
    }
    // A single value is the channel's own curve, a vector's components its children's.
    for (int i = 0; i < std::max(count, 1) && i < kMaxComponents; ++i) {
        KFCurveNode* child = count < 2 ? channel : ComponentChannel(channel, i);
        if (child && bind) {
            AddChannelBinding(property, i, child->GetCurve());
        }
    }
    return channel;
}

void KFbxTakeNodeContainer::OnUserPropertyAdded(KFbxUserProperty* userProperty) {
    if (!userProperty) {
        return;
    }
    KProperty* property = userProperty->GetProperty();
    if (!property) {
        KFbxPropertyHandler* handler = GetPropertyHandler();
        if (handler && handler->CreateUserProperty(userProperty)) {
            property = userProperty->GetProperty();
        }
    }
    if (property ? KFbxUserProperty::PropertyHasFlag(property, KFbxUserProperty::kAnimatable)
                 : userProperty->GetFlag(KFbxUserProperty::kAnimatable)) {
        AddUserPropertyChannels(property, KFbxUserPropertyView(property, userProperty));
    }
}

void KFbxTakeNodeContainer::AddUserPropertyChannels(KProperty* property, const KFbxUserPropertyView& view) {
    if (property) {
        property->SetFlag(KProperty::kFlagMarked, true);
    }
    // Read in place once: adding channels changes neither the name nor the value.
    const char* name = view.GetName() ? view.GetName() : "";
    const char* transformChannel = TransformChannelOf(name);
    for (int i = 0; i < m_takeNodes.GetCount(); ++i) {
        KFbxTakeNode* takeNode = m_takeNodes.Get(i);
        if (takeNode->FollowsUnmade(property, transformChannel ? transformChannel : name) ||
            (!transformChannel && takeNode->MissesUnmade(name) && OweUserChannel(property, name, view))) {
            continue;
        }
        KFCurveNode* root = takeNode->GetRootCurveNode();
        if (!root) {
            continue;
        }
        // The node's own transform channels get their defaults only.
        KFCurveNode* channel = root->Find(transformChannel ? transformChannel : name);
        if (!channel && !transformChannel) {
            channel = NewUserChannel(root, name, property, IsVectorLike(view.GetType()), i == 0);  // rarely asked
        }
        WriteUserDefaults(channel, view);
    }
}

KFCurveNode* KFbxTakeNodeContainer::NewUserChannel(KFCurveNode* root, const char* name, KProperty* property,
                                                   bool vectorLike, bool bind) {
    KFCurveNode* channel = CreateMissingChannel(root, name, !vectorLike);
    // A new channel of a plain name has no children yet: its components are appended without a search.
    const bool fresh = !std::strchr(name, '/');
    for (int j = 0; channel && vectorLike && j < 3; ++j) {
        KFCurveNode* child = fresh ? CreateMissingChannel(channel, kComponentNames[j], true) : ComponentChannel(channel, j);
        if (child && bind) {
            AddChannelBinding(property, j, CurveOf(child));
        }
    }
    if (channel && !vectorLike && bind) {
        AddChannelBinding(property, 0, channel->GetCurve());
    }
    return channel;
}

bool KFbxTakeNodeContainer::OweUserChannel(KProperty* property, const char* name, const KFbxUserPropertyView& view) {
    // Only a property of the object's own set under its own plain name: a rename or its slot
    // leaving makes the channels first, so both hold until then.
    const KFbxPropertyHandler* handler = GetPropertyHandler();
    if (!property || property->GetOwner() != handler ||
        (name != property->GetName() && std::strcmp(name, property->GetName()) != 0) || std::strchr(name, '/')) {
        return false;
    }
    // Most often the property just added, at the end.
    const int last = handler->GetPropertyCount() - 1;
    const int index = handler->GetPropertyIfMade(last) == property ? last : handler->GetPropertyIndex(property);
    double values[3] = {0.0, 0.0, 0.0};
    const int count = UserDefaults(view, values);
    return index >= 0 && OweChannel(OwedKey(index, true), name, property, values, count, true) != nullptr;
}

KFbxTakeNodeContainer::OwedChannel* KFbxTakeNodeContainer::OweChannel(int key, const char* name, const KProperty* property,
                                                                       const double* values, int count, bool user,
                                                                       const char* channel) {
    if (!m_owed && name) {
        m_owed.reset(new (std::nothrow) Owed);
    }
    // Only a hashed record keeps the entry's hash, and an index to keep in step with it.
    const bool hashed = m_owed && m_owed->m_hashed;
    const OwedChannel* held = hashed && name ? m_owed->m_slots.Find(key) : nullptr;
    const uint32_t heldHash = held ? held->m_nameHash : 0;
    OwedChannel* owed = m_owed && name ? m_owed->m_slots.Hold(key) : nullptr;
    if (!owed) {
        return nullptr;  // made now instead
    }
    owed->m_property.Set(property);
    owed->m_nameHash = hashed ? NameHash(name, std::strlen(name)) : 0;
    if (hashed) {
        IndexOwed(held && heldHash == owed->m_nameHash ? -1 : key);
    }
    for (int i = 0; i < kMaxComponents; ++i) {
        owed->m_values[i] = i < count ? static_cast<float>(values[i]) : 0.0f;
    }
    owed->m_count = static_cast<unsigned char>(std::min(std::max(count, 0), kMaxComponents));
    owed->m_component = 0;
    owed->m_user = user;
    owed->m_bound = false;
    owed->m_kept = false;
    owed->m_channel = channel;
    m_owed->m_first = m_owed->m_first || !user;
    return owed;
}

const char* KFbxTakeNodeContainer::OwedName(int index, const OwedChannel& owed) const {
    const KFbxPropertyHandler* handler = const_cast<KFbxTakeNodeContainer*>(this)->GetPropertyHandler();
    return owed.m_channel ? owed.m_channel : handler ? handler->GetPropertyName(index) : nullptr;
}

KProperty* KFbxTakeNodeContainer::OwedProperty(int index, const OwedChannel& owed, bool make) const {
    if (owed.m_kept || owed.m_property.GetEntry() != KPlugHandle::kNoEntry) {
        return static_cast<KProperty*>(owed.m_property.GetPlug());
    }
    const KFbxPropertyHandler* handler = const_cast<KFbxTakeNodeContainer*>(this)->GetPropertyHandler();
    return !handler ? nullptr : make ? handler->GetProperty(index) : handler->GetPropertyIfMade(index);
}

bool KFbxTakeNodeContainer::KeepChannelValues(int index, int slot, const KProperty* property,
                                             int component, const double* values, int count) {
    const KFbxPropertyHandler* handler = GetPropertyHandler();
    OwedChannel* kept = OweChannel(KeptKey(index, slot), handler ? handler->GetPropertyName(index) : nullptr, property,
                                   values, count, false);
    if (kept) {
        kept->m_component = static_cast<unsigned char>(component);
        kept->m_bound = property != nullptr;
        kept->m_kept = true;
    }
    return kept != nullptr;
}

bool KFbxTakeNodeContainer::ReadKeptValues(int index, int slot, float* values, KPlugHandle* property) const {
    const OwedChannel* kept = m_owed ? m_owed->m_slots.Find(KeptKey(index, slot)) : nullptr;
    if (!kept || !kept->m_kept) {
        return false;
    }
    std::copy(kept->m_values, kept->m_values + kept->m_count, values);
    if (property) {
        *property = kept->m_property;
    }
    return true;
}

void KFbxTakeNodeContainer::DropKeptValues(int index, int slot) {
    if (m_owed) {
        // A long record's hash entry is passed over; an emptied record is kept for the next value
        // kept (a node placed again and again), and owes nothing.
        m_owed->m_slots.Drop(KeptKey(index, slot));
    }
}

void KFbxTakeNodeContainer::IndexOwed(int key) {
    const auto& slots = m_owed->m_slots;
    try {
        if (!m_owed->m_byHash && std::distance(slots.begin(), slots.end()) >= kHashedOwed) {
            m_owed->m_byHash = std::make_unique<std::unordered_multimap<uint32_t, int>>();
            for (const auto& slot : slots) {
                m_owed->m_byHash->emplace(slot.m_value.m_nameHash, slot.m_index);
            }
        } else if (m_owed->m_byHash && key >= 0) {
            m_owed->m_byHash->emplace(m_owed->m_slots.Find(key)->m_nameHash, key);
        }
    } catch (const std::bad_alloc&) {
        m_owed->m_byHash.reset();  // the record is read through instead
    }
}

void KFbxTakeNodeContainer::HashOwed() const {
    if (m_owed->m_hashed) {
        return;
    }
    for (const auto& slot : m_owed->m_slots) {
        // A property that ended unheard has no name: no search lands on it.
        const char* name = slot.m_value.m_channel || OwedProperty(OwedIndex(slot.m_index), slot.m_value, false)
                               ? OwedName(OwedIndex(slot.m_index), slot.m_value)
                               : nullptr;
        const_cast<OwedChannel&>(slot.m_value).m_nameHash = name ? NameHash(name, std::strlen(name)) : 0;
    }
    m_owed->m_hashed = true;
    const_cast<KFbxTakeNodeContainer*>(this)->IndexOwed(-1);
}

const KSparseSlots<KFbxTakeNodeContainer::OwedChannel>::Slot* KFbxTakeNodeContainer::FindOwed(const char* segment,
                                                                                             size_t length) const {
    using Slot = KSparseSlots<OwedChannel>::Slot;
    const KFbxPropertyHandler* handler = m_owed ? const_cast<KFbxTakeNodeContainer*>(this)->GetPropertyHandler() : nullptr;
    if (handler) {
        HashOwed();
    }
    const uint32_t hash = handler ? NameHash(segment, length) : 0;
    const auto lands = [&](const Slot& slot) {
        // A property that ended unheard has no name to give a channel. Names compared as strncasecmp
        // compares in the C locale: ASCII letters in either case.
        const OwedChannel& owed = slot.m_value;
        const char* name = owed.m_nameHash != hash || (!owed.m_channel && (owed.m_kept || !OwedProperty(OwedIndex(slot.m_index), owed, false)))
                               ? nullptr
                               : OwedName(OwedIndex(slot.m_index), owed);
        return name && IsFirstSegment(name, segment, length);
    };
    if (!handler) {
        return nullptr;
    }
    const auto& slots = m_owed->m_slots;
    if (!m_owed->m_byHash) {
        const auto found = std::find_if(slots.begin(), slots.end(), lands);
        return found == slots.end() ? nullptr : &*found;
    }
    // The first entry in the record's order of those the hash names.
    const Slot* first = nullptr;
    const auto [from, to] = m_owed->m_byHash->equal_range(hash);
    for (auto it = from; it != to; ++it) {
        const auto at = std::lower_bound(slots.begin(), slots.end(), it->second,
                                         [](const Slot& slot, int key) { return slot.m_index < key; });
        if (at != slots.end() && at->m_index == it->second && (!first || at->m_index < first->m_index) && lands(*at)) {
            first = &*at;
        }
    }
    return first;
}

bool KFbxTakeNodeContainer::MayFindOwedChannel(const char* path) const {
    const size_t length = m_owed ? std::strcspn(path, "/") : 0;
    // A search looks below each first channel before the next: components of a vector may answer.
    return m_owed && ((m_owed->m_first && IsComponentName(path, length)) || FindOwed(path, length));
}

bool KFbxTakeNodeContainer::OwesOwnChannels() const {
    return m_owed && std::any_of(m_owed->m_slots.begin(), m_owed->m_slots.end(), [](const auto& slot) { return !slot.m_value.m_kept; });
}

bool KFbxTakeNodeContainer::OwesChannelOf(const KPlug* plug) const {
    // A property being made is not in the set yet: no channel is owed to it.
    const KFbxPropertyHandler* handler = m_owed && plug ? const_cast<KFbxTakeNodeContainer*>(this)->GetPropertyHandler() : nullptr;
    const int index = handler && plug->GetOwner() == handler && plug != handler
                          ? handler->GetPropertyIndex(static_cast<const KProperty*>(plug))
                          : -1;
    for (const bool user : {false, true}) {
        const OwedChannel* owed = index >= 0 ? m_owed->m_slots.Find(OwedKey(index, user)) : nullptr;
        if (owed && OwedProperty(index, *owed, false) == plug) {
            return true;
        }
    }
    return false;
}

bool KFbxTakeNodeContainer::FollowOwedChannel(const KProperty* property, const char* channel) {
    // The channel a search by its name lands on: the first owed one of that name. A user property's
    // is made for a push: with none but those owed, nothing follows.
    const size_t length = m_owed && m_owed->m_first && !std::strchr(channel, '/') ? std::strlen(channel) : 0;
    const auto* slot = length > 0 && !IsComponentName(channel, length) ? FindOwed(channel, length) : nullptr;
    if (!slot || slot->m_value.m_user || OwedProperty(OwedIndex(slot->m_index), slot->m_value, false) != property ||
        std::strcmp(channel, OwedName(OwedIndex(slot->m_index), slot->m_value)) != 0) {
        return false;
    }
    // The channel's values are the property's from now on (components kept one a slot, a colour's
    // "X", "Y", "Z", each its own).
    double values[kMaxComponents] = {};
    const int count = const_cast<KProperty*>(property)->GetValues(values, kMaxComponents);
    auto& owed = const_cast<OwedChannel&>(slot->m_value);
    for (int i = 0; i < owed.m_count && owed.m_component + i < count; ++i) {
        owed.m_values[i] = static_cast<float>(values[owed.m_component + i]);
    }
    return true;
}

bool KFbxTakeNodeContainer::ReadOwedValue(const char* name, float& value) const {
    const size_t length = m_owed && !std::strchr(name, '/') ? std::strlen(name) : 0;
    const auto* slot = length > 0 && !(m_owed->m_first && IsComponentName(name, length)) ? FindOwed(name, length) : nullptr;
    if (!slot || !slot->m_value.m_user || slot->m_value.m_count != 1) {
        return false;
    }
    value = slot->m_value.m_values[0];
    return true;
}

void KFbxTakeNodeContainer::MakeValueChannel(KFbxTakeNode* takeNode, const char* name, const float* values, int count,
                                             KProperty* bound) {
    const bool vector = count == 3;
    KFCurveNode* root = takeNode->GetRootCurveNode();
    KFCurveNode* channel = root ? root->FindOrCreate(name, !vector) : nullptr;
    for (int i = 0; channel && i < (vector ? 3 : 1); ++i) {
        KFCurveNode* component = vector ? channel->FindOrCreate(detail::kComponents[i], true) : channel;
        KFCurve* curve = component ? component->GetCurve() : nullptr;
        if (!curve) {
            continue;
        }
        curve->SetValue(values[i]);
        curve->SetColor(vector ? detail::kComponentColors[i] : kScalarColor);
        if (bound) {
            AddChannelBinding(bound, i, curve);
        }
    }
}

void KFbxTakeNodeContainer::MakeOwedChannels(KFbxTakeNode* takeNode) {
    const bool own = takeNode == GetDefaultTakeNode();  // else a copy of its tree: unbound, still owed
    std::unique_ptr<Owed> owed = own ? std::move(m_owed) : nullptr;
    const Owed* record = own ? owed.get() : m_owed.get();
    for (auto slot = record ? record->m_slots.begin() : decltype(record->m_slots.begin())(); record && slot != record->m_slots.end(); ++slot) {
        const OwedChannel& channel = slot->m_value;
        // A property that ended unheard has no name to give a channel, nor a value to take.
        if (channel.m_kept) {
            continue;  // made by its maker, or by the attached set's owner
        }
        KProperty* property = OwedProperty(OwedIndex(slot->m_index), channel, true);
        if (channel.m_channel) {
            MakeValueChannel(takeNode, channel.m_channel, channel.m_values, channel.m_count, channel.m_bound && own ? property : nullptr);
            continue;
        }
        if (!property) {
            continue;
        }
        if (channel.m_user) {
            const bool vectorLike = channel.m_count == 3;
            double values[3] = {channel.m_values[0], channel.m_values[1], channel.m_values[2]};
            WriteDefaults(NewUserChannel(takeNode->GetRootCurveNode(), property->GetName(), property, vectorLike, own), values,
                          vectorLike ? 3 : 1);
        } else {
            CreatePropertyChannels(property, takeNode, channel.m_values, channel.m_count, own);
        }
    }
}

void KFbxTakeNodeContainer::OnUserPropertyRemoved(KFbxUserProperty* userProperty) {
    if (!userProperty) {
        return;
    }
    const KString name = userProperty->GetName();
    for (int i = 0; i < m_takeNodes.GetCount(); ++i) {
        KFCurveNode* channel = FindChannel(m_takeNodes.Get(i), name.Buffer());
        if (channel && channel->GetParent()) {
            // Deleted rather than only detached, which would lose it: its curves' ends take
            // their bindings with them.
            channel->GetParent()->DeleteChild(channel);
        }
    }
    if (KFbxPropertyHandler* handler = GetPropertyHandler()) {
        handler->RemoveUserProperty(userProperty);
    }
}

void KFbxTakeNodeContainer::PushUserPropertyToChannels(KFbxUserProperty* userProperty) {
    if (!userProperty || !userProperty->GetFlag(KFbxUserProperty::kAnimatable)) {
        return;
    }
    KFbxTakeNode* current = m_takeNodes.Get(m_current);
    if (!current) {
        return;
    }
    const KString channelName = ChannelNameOfProperty(userProperty->GetName().Buffer());
    auto push = [&](KFbxTakeNode* takeNode) {
        if (!PushedBeforeMade(takeNode, userProperty->GetProperty(), channelName.Buffer())) {
            SetChannelDefaultsFromUserProperty(FindChannel(takeNode, channelName.Buffer()), userProperty);
        }
    };
    push(current);
    KFbxTakeNode* defaultTake = GetDefaultTakeNode();
    if (defaultTake != current) {
        push(defaultTake);
    }
}

void KFbxTakeNodeContainer::PushPropertiesToDefaultChannels() {
    KFbxTakeNode* defaultTake = GetDefaultTakeNode();
    if (!defaultTake) {
        return;
    }
    // Channels not made yet hold their properties' values already, and a row of a set (without a
    // property) is made a property only for a channel of its name found. While only first channels
    // are owed, the rows their maker names plain find none.
    const int plain = !defaultTake->IsMade() && !OwesChannels() ? defaultTake->m_maker->PlainRows() : 0;
    auto push = [&](const KObject* set, int plainRows) {
        const auto each = [&](int row, const char* name, KProperty* property) {
            const char* channelName = name ? ChannelOf(name) : nullptr;
            if (!name || PushedBeforeMade(defaultTake, property, channelName)) {
                return true;
            }
            KFCurveNode* root = defaultTake->GetRootCurveNode();
            KFCurveNode* channel = root ? root->Find(channelName) : nullptr;
            SetChannelDefaultsFromProperty(channel, channel && !property ? set->GetProperty(row) : property);
            return root != nullptr;
        };
        // The plain rows only where made properties (which may have been renamed).
        return !set || (set->VisitProperties<false>(0, plainRows, each) && set->VisitProperties(plainRows, INT32_MAX, each));
    };
    // The attached set is asked for once the handler's are pushed.
    if (push(GetPropertyHandler(), plain)) {
        push(GetAttachedProperties(), 0);
    }
}

void KFbxTakeNodeContainer::PushPropertyToDefaultChannel(const char* channelName, KProperty* property) {
    KFbxTakeNode* defaultTake = GetDefaultTakeNode();
    if (defaultTake && property && !PushedBeforeMade(defaultTake, property, channelName)) {
        SetChannelDefaultsFromProperty(FindChannel(defaultTake, channelName), property);
    }
}

void KFbxTakeNodeContainer::SetChannelDefaultsFromUserProperty(KFCurveNode* channel,
                                                               KFbxUserProperty* userProperty) {
    if (userProperty) {
        WriteUserDefaults(channel, userProperty->View());
    }
}

void KFbxTakeNodeContainer::SetChannelDefaultsFromProperty(KFCurveNode* channel, KProperty* property) {
    if (!channel || !property) {
        return;
    }
    double values[kMaxComponents] = {};
    WriteChannelDefaults(channel, property, values, property->GetValues(values, kMaxComponents));
}

KString KFbxTakeNodeContainer::ChannelNameOfProperty(const char* name) {
    return KString(name ? ChannelOf(name) : name);
}

// ---- bindings --------------------------------------------------------------------------------

void KFbxTakeNodeContainer::AddChannelBinding(const KPlugHandle& property, int component, KFCurve* curve) {
    if (!curve || component < 0 || component >= kMaxComponents) {
        return;
    }
    KFbxChannelBinding* binding = new (std::nothrow) KFbxChannelBinding{{}, property, component, curve, this};
    if (!m_bindings.Add(binding)) {
        return;  // out of memory: no binding made, or disposed of by the list
    }
    if (!curve->AddCallback(&OnCurveChanged, binding)) {
        m_bindings.Dispose(binding);
    }
}

void KFbxTakeNodeContainer::RemoveChannelBinding(KFbxChannelBinding*& binding) {
    // By address: a long list finds it without a walk, and without closing up the places that
    // earlier removals left.
    if (!m_bindings.Contains(binding)) {
        return;
    }
    binding->m_curve->RemoveCallback(&OnCurveChanged, binding);
    m_bindings.Dispose(binding);
    binding = nullptr;
}

void KFbxTakeNodeContainer::RemoveAllChannelBindings() {
    // Taking a callback off a curve calls nothing, so the list stays as it is until emptied at once.
    for (int i = 0; i < m_bindings.GetCount(); ++i) {
        m_bindings.Get(i)->m_curve->RemoveCallback(&OnCurveChanged, m_bindings.Get(i));
    }
    m_bindings.DisposeAll();
}

void KFbxTakeNodeContainer::WriteBoundComponent(KProperty* property, int component, double value) {
    const int code = property ? property->GetDataTypeCode() : -1;
    switch (code) {
        case KProperty::kTypeInt:
        case KProperty::kTypeBool:
        case KProperty::kTypeEnum:
        case KProperty::kTypeFloat:
        case KProperty::kTypeDouble:
            if (component == 0) {
                property->SetAsDouble(value);
            }
            return;
        default:
            break;
    }
    double values[kMaxComponents] = {};
    const int count = ComponentCountOfCode(code) < 2 ? 0 : property->GetValues(values, kMaxComponents);
    if (component >= count) {
        return;
    }
    values[component] = value;
    property->SetFromValues(values, count);
}

void KFbxTakeNodeContainer::OnCurveChanged(KFCurve* curve, KFCurveChange* change, void* user) {
    auto* binding = static_cast<KFbxChannelBinding*>(user);
    if (!curve || !change || !binding) {
        return;
    }
    auto* property = static_cast<KProperty*>(binding->m_property.GetPlug());
    const unsigned int mask = change->m_eventMask;
    if (property && (mask & KFCurve::kEventValue) != 0) {
        WriteBoundComponent(property, binding->m_component, curve->GetValue());
    }
    if (!property || (mask & KFCurve::kEventDestroy) != 0) {
        // The property or the curve has died: the binding goes with it.
        binding->m_container->RemoveChannelBinding(binding);
    }
}

void KFbxTakeNodeContainer::CreateAnimatableChannels(KFbxTakeNode* takeNode) {
    KFbxPropertyHandler* handler = GetPropertyHandler();
    if (!handler) {
        return;
    }
    // Read by their flags: a row of the set is made only when it is animatable, for its channels to bind to.
    handler->VisitProperties(0, INT32_MAX, [&](int i, const char* name, KProperty* property) {
        if (name && (handler->GetPropertyDefFlags(i) & KPropertyDef::kAnimatable) != 0) {
            CreatePropertyChannels(property ? property : handler->GetProperty(i), takeNode);
        }
        return true;
    });
}
