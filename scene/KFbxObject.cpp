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
    if (m_group) {
        // The manager keeps the group, as it keeps the user properties: they answer as ones
        // whose property has died.
        m_group->EndObject();
    }
}

bool KFbxObject::ListInGroup(KFbxPropertyHandler* set, int from, bool told) {
    const int count = set->GetPropertyCount();
    bool listed = m_manager && m_userProperties.GetCount() == 0 && count > from &&
                  (from == 0 ? !m_group && m_groupCount == 0 : m_group && from == m_groupCount);
    listed = listed && set->VisitProperties<false>(from, count, [](int, const char* name, KProperty*) { return name != nullptr; });
    if (!listed || (from > 0 && !m_group->Grow(count - from))) {
        return false;
    }
    if (from == 0) {
        m_group = m_manager->CreateUserPropertyGroup(this, count, told ? count : 0);
        if (!m_group) {
            return true;
        }
    }
    m_groupCount = count;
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

void KFbxObject::ForgetUserPropertyGroup(const detail::KFbxUserPropertyGroup* group) {
    if (m_group == group) {
        m_group = nullptr;
    }
}

void KFbxObject::MakeGroupUserProperties() {
    if (m_group) {
        m_group->MakeAll();
    }
}

KFbxUserProperty* KFbxObject::GetUserProperty(int index) const {
    if (index >= m_groupCount) {
        return m_userProperties.GetAt(index - m_groupCount);
    }
    return index >= 0 && m_group ? m_group->Get(index) : nullptr;
}

KFbxUserPropertyView KFbxObject::ViewUserProperty(int index) const {
    if (index < m_groupCount && m_group) {
        return m_group->ViewAt(index);
    }
    const KFbxUserProperty* record = GetUserProperty(index);
    return record ? record->View() : KFbxUserPropertyView();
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

int KFbxObject::GetUserPropertyCountWithFlag(int flag) const {
    int count = m_group ? m_group->CountWithFlag(flag) : 0;
    for (int i = 0; i < m_userProperties.GetCount(); ++i) {
        count += m_userProperties[i]->GetFlag(flag) ? 1 : 0;
    }
    return count;
}

void KFbxObject::AddUserProperty(KFbxUserProperty* userProperty) {
    if (!userProperty || (m_group && userProperty->m_group == m_group)) {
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
    if (!property) {
        return nullptr;
    }
    if (m_group) {
        const int position = m_group->FindByProperty(property);
        if (position >= 0) {
            return m_group->Get(position);
        }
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
    // Nothing listed but an untouched group (or nothing at all): a group standing for the whole
    // set leaves none to add; otherwise a new group, or the group grown, stands for the rest.
    const bool untouched = (!m_group || m_group->IsUntouched()) && m_userProperties.GetCount() == 0 &&
                           !set->GetFlag(KObject::kFlagDestroying);
    if (manager == m_manager && untouched &&
        (m_groupCount == set->GetPropertyCount() || ListInGroup(set, m_groupCount, false))) {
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
    if (m_group) {
        m_group->MarkWrapped(*set, wrapped.data(), size);
    }
    for (int i = 0; i < m_userProperties.GetCount(); ++i) {
        const int slot = set->GetPropertyIndex(m_userProperties[i]->GetProperty());
        if (slot >= 0) {
            wrapped[static_cast<size_t>(slot)] = 1;
        }
    }
    return true;
}

KFbxUserProperty* KFbxObject::FindUserProperty(const char* name) const { return GetUserProperty(FindUserPropertyIndex(name)); }

int KFbxObject::FindUserPropertyIndex(const char* name) const {
    int from = 0;
    if (const int position = m_group && name ? m_group->FindByName(name) : -2; position != -2) {
        if (position >= 0) {
            return position;
        }
        from = m_groupCount;
    }
    for (int i = from; name && i < GetUserPropertyCount(); ++i) {
        const KFbxUserPropertyView view = ViewUserProperty(i);
        if (view.IsListed() && std::strcmp(view.GetName(), name) == 0) {
            return i;
        }
    }
    return -1;
}
