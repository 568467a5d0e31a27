// KFbxObject: the base of named scene objects: type, prefixed full name, user properties.
#include "scene/KFbxObject.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "foundation/KFbxPropertyHandler.h"
#include "foundation/KFlatMap.h"
#include "foundation/KProperty.h"
#include "foundation/KPropertyRowTable.h"
#include "scene/KFbxManager.h"
#include "scene/KFbxTakeNodeContainer.h"
#include "scene/KFbxUserProperty.h"

namespace {

// Lists of user properties from this length on keep a set of their entries, made when an
// addition first asks whether the list holds one.
constexpr int kListedIndexFrom = 64;

}  // namespace

KStringList detail::FlagList(std::initializer_list<const char*> items) {
    KStringList list;
    for (const char* item : items) {
        list.Add(item, 0);
    }
    return list;
}

KFbxObject::KFbxObject(KFbxManager* manager, const char* name)
    : m_userProperties(16), m_manager(manager) {
    m_names.SetBoth(name);
}

KFbxObject::~KFbxObject() {
    if (m_viewEntry >= 0 && m_manager) {
        // The manager keeps the first user properties: they answer as ones whose property has died.
        m_manager->m_userProperties.EndRunsOf(*this, m_viewEntry);
    }
}

bool KFbxObject::ListViews(KFbxPropertyHandler* set, int from, bool told) {
    const int count = set->GetPropertyCount();
    bool listed = m_manager && m_userProperties.GetCount() == 0 && count > from && from == m_viewCount &&
                  (from == 0 || ViewsInStep(*set));
    listed = listed && set->VisitProperties<false>(from, count, [](int, const char* name, KProperty*) { return name != nullptr; });
    const int entry = listed ? m_manager->m_userProperties.AddRun(this, from, count - from) : -1;
    if (entry < 0) {
        return false;
    }
    if (from == 0) {
        m_viewEntry = entry;
        m_toldViews = told ? count : 0;
        m_viewsFollow = true;
    }
    m_viewCount = count;
    // Adding the user property of an animatable property marks it and sets its channels (others:
    // nothing); done now, in order, read from the property as its user property would answer.
    KFbxTakeNodeContainer* container = AsTakeNodeContainer();
    // A class's row is not animatable; a file's may be, and is made here for its mark.
    const KPropertyRowTable* fileRows = set->GetFileRows();
    const int files = fileRows && fileRows->GetAnimatableCount() > 0 ? std::max(from, std::min(count, set->GetFileRowsFrom())) : count;
    const auto add = [&](int i, const char* name, KProperty* property) {
        property = property || !name || !(set->GetPropertyDefFlags(i) & KPropertyDef::kAnimatable) ? property : set->GetProperty(i);
        if (property && property->IsAnimatable() && container) {  // the user property's animatable flag
            container->AddUserPropertyChannels(property, KFbxUserPropertyView(property, nullptr));
        } else if (property && property->IsAnimatable()) {
            KFbxUserProperty stand(m_manager, property);
            OnUserPropertyAdded(&stand);
        }
        return true;
    };
    set->VisitProperties<false>(from, files, add);
    set->VisitProperties(files, count, add);  // nothing past the count
    return true;
}

bool KFbxObject::ViewsInStep(KFbxPropertyHandler& set) const {
    if (!m_viewsFollow || m_userProperties.GetCount() > 0 || set.GetFlag(KObject::kFlagDestroying)) {
        return false;
    }
    for (const auto& made : m_madeViews) {
        if (!made.m_value || !made.m_value->IsProperty(set.GetPropertyIfMade(made.m_index))) {
            return false;
        }
    }
    return true;
}

KFbxPropertyHandler* KFbxObject::ViewedSet() const {
    KFbxPropertyHandler* set = const_cast<KFbxObject*>(this)->GetPropertyHandler();
    return set && !set->GetFlag(KObject::kFlagDestroying) ? set : nullptr;
}

KFbxUserProperty* KFbxObject::MakeView(int position) const {
    if (!m_viewsFollow) {
        return nullptr;  // it holds nothing
    }
    KFbxPropertyHandler* set = ViewedSet();
    KProperty* property = set ? set->GetProperty(position) : nullptr;
    if (!property && set && set->GetPropertyName(position)) {
        return nullptr;  // a row memory refused to make a property: asked again later
    }
    // Made through the manager's New, as the object would have made it; one whose property has
    // died wraps none.
    KFbxUserProperty* made = property ? m_manager->NewUserPropertyFromProperty(property)
                                      : new (std::nothrow) KFbxUserProperty(m_manager, nullptr);
    if (!made || !m_manager->m_userProperties.KeepRoom()) {
        delete made;
        return nullptr;
    }
    KFbxUserProperty** held = m_madeViews.Hold(position);
    if (!held) {
        m_manager->m_userProperties.ForgetRoom(1);
        delete made;
        return nullptr;
    }
    made->SetOwner(property && position < m_toldViews ? set : nullptr);
    *held = made;
    return made;
}

void KFbxObject::Destroy() {}

KFbxPropertyHandler* KFbxObject::GetPropertyHandler() { return nullptr; }

void KFbxObject::AppendProperties(KArray<KProperty*>&) {}

KString KFbxObject::GetTypeName() const { return KString(); }

KStringList KFbxObject::GetTypeFlags() const { return KStringList(); }

void KFbxObject::OnUserPropertyAdded(KFbxUserProperty*) {}

void KFbxObject::OnUserPropertyRemoved(KFbxUserProperty*) {}

namespace {

std::atomic<uint64_t> g_renameCount{0};

}  // namespace

void KFbxObject::SetName(const char* name) {
    const int type = GetType();
    m_names.SetCurrent(KFbxManager::MakeObjectName(TypePrefixOf(type).Buffer(), name));
    if (type != kTypeNode) {
        g_renameCount.fetch_add(1, std::memory_order_relaxed);
    }
}

void KFbxObject::SetNames(const char* name) {
    m_names.SetBoth(name);
    g_renameCount.fetch_add(1, std::memory_order_relaxed);
}

uint64_t KFbxObject::GetRenameCount() { return g_renameCount.load(std::memory_order_relaxed); }

KString KFbxObject::GetNameWithoutPrefix() const {
    const KString name(GetName());
    const KString prefix = GetTypePrefix();
    if (std::strncmp(name.Buffer(), prefix.Buffer(), static_cast<size_t>(prefix.GetLen())) == 0) {
        // An empty prefix (type 10) matches every name, which so stays whole.
        return name.Mid(prefix.GetLen());
    }
    const int separator = name.Find("::");
    return separator >= 0 ? name.Mid(separator + 2) : name;
}

KString KFbxObject::GetTypePrefix() const { return TypePrefixOf(GetType()); }

KString KFbxObject::TypePrefixOf(int type) {
    switch (type) {
        case kTypeNode:
            return KString("Model::");
        case kTypeTexture:
            return KString("Texture::");
        case kTypeMaterial:
            return KString("Material::");
        case 4:
        case kTypeVideo:
            return KString("Video::");
        case 6:
        case kTypeCharacter:
            return KString("Constraint::");
        case 7:
            return KString("MarkerSet::");
        case kTypeCharacterPose:
        case kTypePose:
            return KString("Pose::");
        case kTypeControlSetPlug:
            return KString("ControlSetPlug::");
        default:
            return KString();
    }
}

KFbxUserProperty* KFbxObject::GetUserProperty(int index) const {
    if (index >= m_viewCount) {
        return m_userProperties.GetAt(index - m_viewCount);
    }
    if (index < 0) {
        return nullptr;
    }
    KFbxUserProperty* const* held = m_madeViews.Find(index);
    return held ? *held : MakeView(index);
}

KFbxUserPropertyView KFbxObject::ViewUserProperty(int index) const {
    const KFbxUserProperty* record = nullptr;
    if (index >= 0 && index < m_viewCount) {
        const KFbxUserProperty* const* held = m_madeViews.Find(index);
        if (!held) {
            return m_viewsFollow ? KFbxUserPropertyView(ViewedSet(), index) : KFbxUserPropertyView();
        }
        record = *held;
    } else {
        record = GetUserProperty(index);
    }
    return record ? record->View() : KFbxUserPropertyView();
}

void KFbxObject::MakeViewedUserProperties() {
    for (int i = 0; m_viewsFollow && i < m_viewCount; ++i) {
        GetUserProperty(i);
    }
    m_viewsFollow = false;
}

int KFbxObject::FindMadeView(const KFbxUserProperty* userProperty) const {
    for (const auto& made : m_madeViews) {
        if (made.m_value == userProperty) {
            return made.m_index;
        }
    }
    return -1;
}

void KFbxObject::EndViews() {
    for (const auto& made : m_madeViews) {
        delete made.m_value;
    }
    m_madeViews.Clear();
    m_viewEntry = -1;
    m_viewsFollow = false;
}

int KFbxObject::GetUserPropertyCountWithFlag(int flag) const {
    // A position not made answers as its view: a row by the flags its property will have.
    KFbxPropertyHandler* set = m_viewsFollow ? ViewedSet() : nullptr;
    int count = 0;
    for (int i = 0; set && i < m_viewCount; ++i) {
        count += !m_madeViews.Find(i) && KFbxUserPropertyView(set, i).GetFlag(flag) ? 1 : 0;
    }
    for (const auto& made : m_madeViews) {
        count += made.m_value && made.m_value->GetFlag(flag) ? 1 : 0;
    }
    for (int i = 0; i < m_userProperties.GetCount(); ++i) {
        count += m_userProperties[i]->GetFlag(flag) ? 1 : 0;
    }
    return count;
}

void KFbxObject::AddUserProperty(KFbxUserProperty* userProperty) {
    if (!userProperty || FindMadeView(userProperty) >= 0) {
        return;
    }
    if (!m_listed && m_userProperties.GetCount() >= kListedIndexFrom) {
        try {
            auto listed = std::make_unique<KFlatMap<const KFbxUserProperty*, int>>();
            for (int i = 0; i < m_userProperties.GetCount(); ++i) {
                listed->Insert(m_userProperties[i], 0);
            }
            m_listed = std::move(listed);
        } catch (const std::bad_alloc&) {
            // The list is searched.
        }
    }
    if (m_listed ? m_listed->Find(userProperty) != nullptr : m_userProperties.Find(userProperty) >= 0) {
        return;
    }
    AddNewUserProperty(userProperty);
}

void KFbxObject::AddNewUserProperty(KFbxUserProperty* userProperty) {
    // A long list grows by half at once rather than 16 entries at a time.
    if (!userProperty || detail::AppendGrowing(m_userProperties, userProperty) < 0) {
        return;
    }
    try {
        if (m_listed) {
            m_listed->Insert(userProperty, 0);
        }
    } catch (const std::bad_alloc&) {
        m_listed.reset();  // the list is searched
    }
    OnUserPropertyAdded(userProperty);
}

KFbxUserProperty* KFbxObject::FindUserPropertyByProperty(const KProperty* property) const {
    if (!property || property->GetHandle().GetSerial() == 0) {
        return nullptr;
    }
    // One not made wraps the set's property of its position: only the property's own index can
    // hold it, and a made one before it.
    KFbxPropertyHandler* set = m_viewsFollow ? ViewedSet() : nullptr;
    int found = set ? set->GetPropertyIndex(property) : -1;
    found = found < m_viewCount && !m_madeViews.Find(found) ? found : -1;
    for (const auto& made : m_madeViews) {
        if (found >= 0 && made.m_index > found) {
            break;
        }
        if (made.m_value && made.m_value->IsProperty(property)) {
            return made.m_value;
        }
    }
    if (found >= 0) {
        return GetUserProperty(found);
    }
    for (int i = 0; i < m_userProperties.GetCount(); ++i) {
        if (m_userProperties[i]->IsProperty(property)) {
            return m_userProperties[i];
        }
    }
    return nullptr;
}

void KFbxObject::AddReferenceUserProperties(KFbxManager* manager) {
    KFbxPropertyHandler* set = GetPropertyHandler();
    if (!set || !manager) {
        return;
    }
    // The first user properties stand for the whole set already, or follow on for the rest.
    const bool first = m_viewCount == 0 && m_userProperties.GetCount() == 0 && !set->GetFlag(KObject::kFlagDestroying);
    if (manager == m_manager && (first || ViewsInStep(*set)) &&
        (m_viewCount == set->GetPropertyCount() || ListViews(set, m_viewCount, false))) {
        return;
    }
    AddUnwrappedUserProperties(manager, nullptr);
}

void KFbxObject::AddUnwrappedUserProperties(KFbxManager* manager, KFbxPropertyHandler* owner) {
    KFbxPropertyHandler* set = GetPropertyHandler();
    // The properties wrapped already are marked once, so only the others are looked at; without
    // the marks each is searched for.
    std::vector<char> wrapped;
    const bool marked = MarkWrappedProperties(wrapped);
    for (int i = 0; manager && set && i < set->GetPropertyCount(); ++i) {
        if (marked && static_cast<size_t>(i) < wrapped.size() && wrapped[static_cast<size_t>(i)] != 0) {
            continue;
        }
        KProperty* property = set->GetProperty(i);
        if (property && (marked || !FindUserPropertyByProperty(property))) {
            if (KFbxUserProperty* user = manager->CreateUserPropertyFromProperty(property)) {
                AddNewUserProperty(user);
                user->SetOwner(owner);
            }
        }
    }
}

bool KFbxObject::MarkWrappedProperties(std::vector<char>& wrapped) {
    wrapped.clear();
    KFbxPropertyHandler* set = GetPropertyHandler();
    if (!set) {
        return false;
    }
    const int size = set->GetPropertyCount();
    try {
        wrapped.assign(static_cast<size_t>(size), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    auto mark = [&](const KProperty* property, int likely) {
        const int slot = property && set->GetPropertyIfMade(likely) == property ? likely : set->GetPropertyIndex(property);
        if (slot >= 0) {
            wrapped[static_cast<size_t>(slot)] = 1;
        }
    };
    // One not made wraps the property of its own index, until the set is being destroyed.
    const bool follow = m_viewsFollow && !set->GetFlag(KObject::kFlagDestroying);
    for (int i = 0; follow && i < m_viewCount && i < size; ++i) {
        wrapped[static_cast<size_t>(i)] = 1;
    }
    for (const auto& made : m_madeViews) {
        if (follow && made.m_index < size) {
            wrapped[static_cast<size_t>(made.m_index)] = 0;
        }
    }
    for (const auto& made : m_madeViews) {
        mark(made.m_value ? made.m_value->GetProperty() : nullptr, made.m_index);
    }
    for (int i = 0; i < m_userProperties.GetCount(); ++i) {
        mark(m_userProperties[i]->GetProperty(), -1);
    }
    return true;
}

KFbxUserProperty* KFbxObject::FindUserProperty(const char* name) const { return GetUserProperty(FindUserPropertyIndex(name)); }

int KFbxObject::FindViewPosition(const char* name) const {
    KFbxPropertyHandler* set = m_viewsFollow && *name ? ViewedSet() : nullptr;
    if (!set) {
        return -2;
    }
    // The set's own look-up names the one not made that can answer. A made one answers for
    // itself, unless it still wraps its slot's property, whose name the look-up has weighed.
    int slot = set->FindPropertyIndex(name);
    slot = slot < m_viewCount ? slot : -1;
    for (const auto& made : m_madeViews) {
        if (slot >= 0 && made.m_index > slot) {
            break;
        }
        const bool named = made.m_value && (made.m_value->IsProperty(set->GetPropertyIfMade(made.m_index))
                                                ? made.m_index == slot
                                                : std::strcmp(made.m_value->View().GetName(), name) == 0);
        if (named || made.m_index == slot) {
            return named ? made.m_index : -2;  // one made at the slot answers otherwise: a walk tells
        }
    }
    return slot;
}

int KFbxObject::FindUserPropertyIndex(const char* name) const {
    int from = 0;
    if (const int position = name ? FindViewPosition(name) : -2; position != -2) {
        if (position >= 0) {
            return position;
        }
        from = m_viewCount;
    }
    for (int i = from; name && i < GetUserPropertyCount(); ++i) {
        const KFbxUserPropertyView view = ViewUserProperty(i);
        if (view.IsListed() && std::strcmp(view.GetName(), name) == 0) {
            return i;
        }
    }
    return -1;
}
