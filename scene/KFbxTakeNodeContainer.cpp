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
#include "scene/KFbxTakeNode.h"
#include "scene/KFbxUserProperty.h"

namespace {

const char* const kDefaultTakeName = "Default";
const char* const kComponentNames[] = {"X", "Y", "Z", "toto"};

// The first room of an object's owed user channels.
constexpr size_t kOwedUserRoom = 16;

// An owed name's hash, letter case folded.
uint64_t OwedHash(std::string_view name) { return KPropertyDef::HashName(name.data(), name.size(), true); }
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

KFbxTakeNode* KFbxTakeNodeContainer::CreateLateDefaultTakeNode(detail::AnimatableFirstChannels& maker) {
    if (m_takeNodes.GetCount() > 0 || !maker.Read()) {
        return nullptr;
    }
    m_namedByProperties = true;
    return CreateLateDefaultTakeNode(static_cast<KFbxLateChannels*>(&maker));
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
    double values[3] = {0.0, 0.0, 0.0};
    if (!property || property->GetOwner() != GetPropertyHandler() ||
        (name != property->GetName() && std::strcmp(name, property->GetName()) != 0) || std::strchr(name, '/')) {
        return false;
    }
    const bool vectorLike = UserDefaults(view, values) == 3;
    try {
        if (!m_owedUser) {
            m_owedUser = std::make_unique<OwedUserChannels>();
            // Blocks owe them by the dozen: a few steps of growth, not one a name.
            m_owedUser->m_list.reserve(kOwedUserRoom);
        }
        OwedUserChannels& owed = *m_owedUser;
        owed.m_list.push_back({KPlugHandle(property), vectorLike, 0, {values[0], values[1], values[2]}});
        try {
            int& last = owed.m_lastOfHash[OwedHash(name)];
            owed.m_list.back().m_sameHash = static_cast<unsigned>(last) & 0x7FFFFFFFu;
            last = static_cast<int>(owed.m_list.size());
        } catch (const std::bad_alloc&) {
            owed.m_list.pop_back();
            throw;
        }
    } catch (const std::bad_alloc&) {
        return false;  // made now instead
    }
    return true;
}

bool KFbxTakeNodeContainer::MayFindOwedUserChannel(const char* path) const {
    if (!m_owedUser) {
        return false;
    }
    const std::string_view name(path, std::strcspn(path, "/"));
    const int* last = m_owedUser->m_lastOfHash.Find(OwedHash(name));
    for (int at = last ? *last : 0; at != 0; at = static_cast<int>(m_owedUser->m_list[static_cast<size_t>(at - 1)].m_sameHash)) {
        const KProperty* property = m_owedUser->m_list[static_cast<size_t>(at - 1)].Property();
        const char* owed = property ? property->GetName() : nullptr;
        // Compared as strncasecmp compares in the C locale: ASCII letters in either case.
        if (owed && std::strlen(owed) == name.size() && strncasecmp(owed, name.data(), name.size()) == 0) {
            return true;
        }
    }
    return false;
}

bool KFbxTakeNodeContainer::OwesUserChannelOf(const KPlug* plug) const {
    return m_owedUser && std::any_of(m_owedUser->m_list.begin(), m_owedUser->m_list.end(),
                                     [&](const OwedUserChannel& user) { return user.m_property.GetPlug() == plug; });
}

void KFbxTakeNodeContainer::MakeOwedUserChannels(KFbxTakeNode* takeNode) {
    const bool own = takeNode == GetDefaultTakeNode();  // else a copy of its tree: unbound, still owed
    for (size_t i = 0; m_owedUser && i < m_owedUser->m_list.size(); ++i) {
        const OwedUserChannel& user = m_owedUser->m_list[i];
        // A property that ended unheard has no name to give a channel, nor a value to take.
        KProperty* property = user.Property();
        if (!property) {
            continue;
        }
        KFCurveNode* root = takeNode->GetRootCurveNode();
        WriteDefaults(NewUserChannel(root, property->GetName(), property, user.m_vectorLike, own), user.m_values,
                      user.m_vectorLike ? 3 : 1);
    }
    m_owedUser = own ? nullptr : std::move(m_owedUser);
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
    // property) is made a property only for a channel of its name found.
    auto push = [&](const KObject* set) {
        return !set || set->VisitProperties(0, INT32_MAX, [&](int row, const char* name, KProperty* property) {
            const char* channelName = name ? ChannelOf(name) : nullptr;
            if (!name || PushedBeforeMade(defaultTake, property, channelName)) {
                return true;
            }
            KFCurveNode* root = defaultTake->GetRootCurveNode();
            KFCurveNode* channel = root ? root->Find(channelName) : nullptr;
            SetChannelDefaultsFromProperty(channel, channel && !property ? set->GetProperty(row) : property);
            return root != nullptr;
        });
    };
    // The attached set is asked for once the handler's are pushed.
    if (push(GetPropertyHandler())) {
        push(GetAttachedProperties());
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

void KFbxTakeNodeContainer::AddChannelBinding(KProperty* property, int component, KFCurve* curve) {
    if (!property || !curve || component < 0 || component >= kMaxComponents) {
        return;
    }
    KFbxChannelBinding* binding =
        new (std::nothrow) KFbxChannelBinding{{}, KPlugHandle(property), component, curve, this};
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

// ---- first channels of the animatable properties, made late -----------------------------------

namespace {

// The values objects made alike start from, one per kind met: objects of a class are made with
// the same properties and values, and share them rather than each keeping its own.
std::mutex s_sharedMutex;
std::vector<std::shared_ptr<const detail::AnimatableFirstChannels::Values>> s_shared;
constexpr size_t kSharedKinds = 16;

// Whether `name` is a component channel's name, `length` bytes, ASCII case ignored.
bool IsComponentName(const char* name, size_t length) {
    return std::any_of(std::begin(kComponentNames), std::end(kComponentNames), [&](const char* component) {
        return KFbxTakeNodeContainer::IsFirstSegment(component, name, length);
    });
}

}  // namespace

bool detail::AnimatableFirstChannels::Values::operator==(const Values& other) const {
    auto sameEntry = [](const Entry& a, const Entry& b) {
        return a.m_index == b.m_index && a.m_at == b.m_at && a.m_count == b.m_count;
    };
    // Compared as bits: a -0 or a NaN is its own value.
    return m_entries.size() == other.m_entries.size() && m_values.size() == other.m_values.size() &&
           std::equal(m_entries.begin(), m_entries.end(), other.m_entries.begin(), sameEntry) &&
           (m_values.empty() || std::memcmp(m_values.data(), other.m_values.data(), m_values.size() * sizeof(float)) == 0);
}

bool detail::AnimatableFirstChannels::Read() {
    const KFbxPropertyHandler* handler = m_owner->GetPropertyHandler();
    // Read into the thread's own room, kept from one object to the next: most objects then find
    // values to share without an allocation.
    thread_local Values read;
    read.m_entries.clear();
    read.m_values.clear();
    try {
        // Read by their flags and values, making no row a property.
        const auto visit = [&](int i, const char* name, KProperty*) {
            if (name && (handler->GetPropertyDefFlags(i) & KPropertyDef::kAnimatable) != 0) {
                double values[kMaxComponents] = {};
                const int count = handler->GetPropertyValues(i, values, kMaxComponents);
                read.m_entries.push_back({i, static_cast<int>(read.m_values.size()), count});
                for (int k = 0; k < count; ++k) {
                    read.m_values.push_back(static_cast<float>(values[k]));
                }
            }
            return true;
        };
        if (handler) {
            handler->VisitProperties(0, INT32_MAX, visit);
        }
        const std::lock_guard<std::mutex> lock(s_sharedMutex);
        for (const auto& shared : s_shared) {
            if (*shared == read) {
                m_values = shared;
                return true;
            }
        }
        m_values = std::make_shared<const Values>(read);
        if (s_shared.size() < kSharedKinds) {
            s_shared.push_back(m_values);
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

int detail::AnimatableFirstChannels::Landing(const char* path, size_t length) const {
    const KFbxPropertyHandler* handler = m_owner->GetPropertyHandler();
    const bool component = IsComponentName(path, length);
    for (size_t k = 0; handler && m_values && k < m_values->m_entries.size(); ++k) {
        const Entry& entry = m_values->m_entries[k];
        const char* name = handler->GetPropertyName(entry.m_index);
        if (name && KFbxTakeNodeContainer::IsFirstSegment(name, path, length)) {
            return static_cast<int>(k);
        }
        // A search looks below each channel before the next: components of a vector may answer.
        if (component) {
            return -2;
        }
    }
    return -1;
}

bool detail::AnimatableFirstChannels::FollowFirstChannel(const KProperty* property, const char* channel) {
    const int k = std::strchr(channel, '/') ? -1 : Landing(channel, std::strlen(channel));
    const Entry* entry = k >= 0 ? &m_values->m_entries[static_cast<size_t>(k)] : nullptr;
    if (!entry || m_owner->GetPropertyHandler()->GetPropertyIfMade(entry->m_index) != property ||
        std::strcmp(channel, property->GetName()) != 0) {
        return false;
    }
    double values[kMaxComponents] = {};
    const int count = std::min(entry->m_count, m_owner->GetPropertyHandler()->GetPropertyValues(entry->m_index, values, kMaxComponents));
    try {
        // The channel's values are this object's own from now on.
        auto own = std::make_shared<Values>(*m_values);
        for (int i = 0; i < count; ++i) {
            own->m_values[static_cast<size_t>(entry->m_at + i)] = static_cast<float>(values[i]);
        }
        m_values = std::move(own);
    } catch (const std::bad_alloc&) {
        return false;  // made now, then pushed
    }
    return true;
}

bool detail::AnimatableFirstChannels::MayFindFirstChannel(const char* path) const {
    return path && Landing(path, std::strcspn(path, "/")) != -1;
}

void detail::AnimatableFirstChannels::CreateFirstChannels(KFbxTakeNode* takeNode) {
    const bool own = takeNode == m_owner->GetDefaultTakeNode();  // else a copy of its tree: unbound
    KFbxPropertyHandler* handler = m_owner->GetPropertyHandler();
    for (size_t k = 0; handler && m_values && k < m_values->m_entries.size(); ++k) {
        const Entry& entry = m_values->m_entries[k];
        m_owner->CreatePropertyChannels(handler->GetProperty(entry.m_index), takeNode,
                                        m_values->m_values.data() + entry.m_at, entry.m_count, own);
    }
    if (own) {
        m_values.reset();
    }
}
