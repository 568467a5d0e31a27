// KFbxControlSetPlug: the plug object and its property set of link and effector lists.
#include "character/KFbxControlSetPlug.h"

#include <cstddef>
#include <new>

#include "character/KFbxCharacter.h"
#include "foundation/KClassId.h"

namespace {

const char* const kPlugMessages[] = {"Error"};
// How files mark link and effector lists; nothing here reads it.
constexpr int kLinkListSetting = 1;
constexpr int kEffectorListSetting = 15;

// The control-set type is an enumeration whose values have no names.
const char* NoName(int) { return nullptr; }

constexpr uint32_t kBothWays = KPlug::kTakesSources | KPlug::kTakesDestinations;
constexpr KPropertyListRow kLinkList = {kLinkListSetting, -1, 0, kBothWays};
constexpr KPropertyListRow kEffectorList = {kEffectorListSetting, -1, 0, kBothWays};
// As a dynamic list of the set: destroyed with its removal, its name the table's.
constexpr uint32_t kListFlags = KPropertyDef::kNameCopy | KPropertyDef::kDynamic;

// The rows of the class, in order: the two values, the link lists by id, the effector lists.
struct PlugRows {
    KPropertyRow m_rows[KFbxControlSetPlugProperties::kOwnCount];
};

const PlugRows& Rows() {
    static const PlugRows rows = [] {
        using Values = detail::KFbxControlSetPlugValues;
        PlugRows made{};
        made.m_rows[0] = {"UseAxis", KProperty::kTypeBool, 0, offsetof(Values, m_useAxis)};
        made.m_rows[1] = {"ControlSetType", KProperty::kTypeEnum, 0, offsetof(Values, m_type), &NoName};
        int at = 2;
        for (int id = 0; id < KFbxCharacter::kLinkCount; ++id) {
            if (const char* name = CharacterLinkName(id)) {
                made.m_rows[at++] = {name, KProperty::kTypeObject, 0, 0, nullptr, static_cast<uint32_t>(id), kListFlags, &kLinkList};
            }
        }
        for (int number = 0; number < KFbxControlSetPlugProperties::kEffectorListCount; ++number) {
            made.m_rows[at++] = {GetEffectorName(number), KProperty::kTypeObject, 0, 0, nullptr, static_cast<uint32_t>(number),
                                 kListFlags, &kEffectorList};
        }
        return made;
    }();
    return rows;
}

}  // namespace

// ---- property set ---------------------------------------------------------------------------

KFbxControlSetPlugProperties::KFbxControlSetPlugProperties(KFbxControlSetPlug* owner)
    : ContainerPropertyHandler(owner) {
    m_useAxis.SetCachedValue(true);
    UseRows(Rows().m_rows, static_cast<detail::KFbxControlSetPlugValues*>(this), m_rowBits);
    AddRows(0, kOwnCount);
}

bool KFbxControlSetPlugProperties::IsComplete() const {
    // Properties a file adds come after the set's own, which keep their rows' names.
    return GetPropertyCount() >= kOwnCount && GetPropertyName(kOwnCount - 1) == Rows().m_rows[kOwnCount - 1].m_name;
}

void KFbxControlSetPlugProperties::SetControlSetType(int type) { m_type.SetCachedValue(type); }
int KFbxControlSetPlugProperties::GetControlSetType() const { return m_type.GetCachedValue(); }
void KFbxControlSetPlugProperties::SetUseAxis(bool useAxis) { m_useAxis.SetCachedValue(useAxis); }
bool KFbxControlSetPlugProperties::GetUseAxis() const { return m_useAxis.GetCachedValue(); }

KPropertyObjectList* KFbxControlSetPlugProperties::MadeList(int index) const {
    KProperty* made = IsComplete() ? GetPropertyIfMade(index) : nullptr;
    return made && made->GetName() == Rows().m_rows[index].m_name ? static_cast<KPropertyObjectList*>(made) : nullptr;
}

KPropertyObjectList* KFbxControlSetPlugProperties::GetLinkList(int index) const {
    return index >= 0 && index < kLinkListCount ? MadeList(2 + index) : nullptr;
}

KPropertyObjectList* KFbxControlSetPlugProperties::GetEffectorList(int index) const {
    return index >= 0 && index < kEffectorListCount ? MadeList(2 + kLinkListCount + index) : nullptr;
}

int KFbxControlSetPlugProperties::GetLinkListId(int index) {
    return index >= 0 && index < kLinkListCount ? static_cast<int>(Rows().m_rows[2 + index].m_tag) : -1;
}

// ---- plug -----------------------------------------------------------------------------------

KFbxControlSetPlug::KFbxControlSetPlug(KFbxManager* manager, const char* name)
    : KFbxTakeNodeContainer(manager, name, &m_error),
      m_error(kPlugMessages, 1),
      m_properties(new (std::nothrow) KFbxControlSetPlugProperties(this)) {
    if (m_properties && m_properties->IsComplete()) {
        CreateLateAnimatableTakeNode();
    }
}

KFbxControlSetPlug::~KFbxControlSetPlug() { m_properties.reset(); }

bool KFbxControlSetPlug::IsComplete() const {
    return m_properties && m_properties->IsComplete() && GetDefaultTakeNode();
}

void KFbxControlSetPlug::CreateTakeNodeChannels(KFbxTakeNode* takeNode) { CreateAnimatableChannels(takeNode); }
