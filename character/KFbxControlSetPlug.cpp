// KFbxControlSetPlug: the plug object and its property set of link and effector lists.
#include "character/KFbxControlSetPlug.h"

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

KPropertyObjectList* MakeList(KObject* owner, const char* name, int listSetting, int tag) {
    KPropertyObjectList* list = KPropertyObjectList::Create(owner, name, 0, KClassId(-1), listSetting,
                                                            KPlug::kTakesSources | KPlug::kTakesDestinations, 0, true);
    if (list) {
        list->SetTag(static_cast<uint32_t>(tag));
    }
    return list;
}

}  // namespace

// ---- property set ---------------------------------------------------------------------------

KFbxControlSetPlugProperties::KFbxControlSetPlugProperties(KFbxControlSetPlug* owner)
    : ContainerPropertyHandler(owner) {
    bool complete = AddProperty(&m_useAxisProperty) >= 0;
    if (complete) {
        m_useAxisProperty.PropertyInit<&KFbxControlSetPlugProperties::GetUseAxis,
                                       &KFbxControlSetPlugProperties::SetUseAxis>("UseAxis", this);
        complete = AddProperty(&m_typeProperty) >= 0;
    }
    if (complete) {
        m_typeProperty.SetDataTypeCode(KProperty::kTypeEnum);
        m_typeProperty.PropertyInit<&KFbxControlSetPlugProperties::GetControlSetType,
                                    &KFbxControlSetPlugProperties::SetControlSetType>("ControlSetType", this);
        m_typeProperty.GetDef().SetEnumNameFunction(&NoName);
    }
    int made = 0;
    for (int id = 0; complete && id < KFbxCharacter::kLinkCount; ++id) {
        if (const char* name = CharacterLinkName(id)) {
            m_linkLists[made] = MakeList(this, name, kLinkListSetting, id);
            complete = m_linkLists[made++] != nullptr;
        }
    }
    for (int number = 0; complete && number < kEffectorListCount; ++number) {
        m_effectorLists[number] = MakeList(this, GetEffectorName(number), kEffectorListSetting, number);
        complete = m_effectorLists[number] != nullptr;
    }
    // All or nothing: an incomplete set counts as none.
    if (!complete) {
        RemoveAllProperties();
    }
    m_complete = complete;
}

const KClassInfo* KFbxControlSetPlugProperties::GetClassInfo() const {
    return KClassId::GetClassInfo(KClassIds::KFbxControlSetPlugProperties);
}

bool KFbxControlSetPlugProperties::IsComplete() const {
    // Properties a file adds come after the set's own; removing properties (at destruction)
    // takes the lists away.
    constexpr int kOwnCount = 2 + kLinkListCount + kEffectorListCount;
    return m_complete && GetPropertyCount() >= kOwnCount &&
           GetProperty(kOwnCount - 1) == m_effectorLists[kEffectorListCount - 1];
}

void KFbxControlSetPlugProperties::SetControlSetType(int type) { m_type = type; }
int KFbxControlSetPlugProperties::GetControlSetType() const { return m_type; }
void KFbxControlSetPlugProperties::SetUseAxis(bool useAxis) { m_useAxis = useAxis; }
bool KFbxControlSetPlugProperties::GetUseAxis() const { return m_useAxis; }

KPropertyObjectList* KFbxControlSetPlugProperties::GetLinkList(int index) const {
    return index >= 0 && index < kLinkListCount && IsComplete() ? m_linkLists[index] : nullptr;
}

KPropertyObjectList* KFbxControlSetPlugProperties::GetEffectorList(int index) const {
    return index >= 0 && index < kEffectorListCount && IsComplete() ? m_effectorLists[index] : nullptr;
}

// ---- plug -----------------------------------------------------------------------------------

KFbxControlSetPlug::KFbxControlSetPlug(KFbxManager* manager, const char* name)
    : KFbxTakeNodeContainer(manager, name, &m_error),
      m_error(kPlugMessages, 1),
      m_properties(new (std::nothrow) KFbxControlSetPlugProperties(this)) {
    if (m_properties && m_properties->IsComplete()) {
        CreateDefaultTakeNode();
    }
}

KFbxControlSetPlug::~KFbxControlSetPlug() { m_properties.reset(); }

bool KFbxControlSetPlug::IsComplete() const {
    return m_properties && m_properties->IsComplete() && GetDefaultTakeNode();
}

void KFbxControlSetPlug::Destroy() {
    if (m_properties && !m_properties->GetFlag(KObject::kFlagDestroying)) {
        m_properties->PrepareDestroy();
    }
}

KString KFbxControlSetPlug::GetTypeName() const { return KString("ControlSetPlug"); }

KStringList KFbxControlSetPlug::GetTypeFlags() const {
    KStringList flags;
    flags.Add("ControlSetPlug", 0);
    return flags;
}

void KFbxControlSetPlug::CreateTakeNodeChannels(KFbxTakeNode* takeNode) { CreateAnimatableChannels(takeNode); }
