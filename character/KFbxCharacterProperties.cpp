// KFbxCharacterProperties: the table of the character's typed properties, their mirroring and the link lists.
#include "character/KFbxCharacterProperties.h"

#include <array>
#include <cstring>
#include <utility>

#include "character/KFbxCharacter.h"
#include "character/KFbxCharacterPropertyList.h"
#include "character/KFbxControlSetPlug.h"
#include "foundation/KClassId.h"
#include "scene/KFbxNode.h"
#include "scene/KFbxPropertyRows.h"

namespace detail {

enum class Kind { kByte, kEnum, kDouble, kVector };
// What a setter does after storing: nothing more, the value, the mode, the byte as mode 0 or
// 1, or the value limited first. Read-only properties have no setter.
enum class Push { kNone, kStore, kValue, kMode, kSwitch, kLimit };
// What the pull at construction copies in: into the member, or through the typed set
// (events, and the setter when there is one).
enum class Pull { kNone, kValue, kInteger, kMode, kSwitch, kValueTyped, kModeTyped, kVectorTyped };

// Row flags, named as the property list writes them.
constexpr int kFlagWritable = 0;
constexpr int kFlagReadOnly = 1;
constexpr int kFlagNotAnimatable = 0;
constexpr int kFlagAnimatable = 2;

struct CharacterPropertyRow {
    const char* m_name;
    Kind m_kind;
    int m_flags;
    // The mirrored parameter row (a vector: its x row); -1 for none.
    int m_row;
    Push m_push;
    Pull m_pull;
    double m_low;
    double m_high;
    KPropertyDef::EnumNameFunction m_names;
};

}  // namespace detail

namespace {

using detail::CharacterPropertyRow;
using detail::Kind;
using detail::kFlagAnimatable;
using detail::kFlagNotAnimatable;
using detail::kFlagReadOnly;
using detail::kFlagWritable;
using detail::Pull;
using detail::Push;

#define VELMORA_CHARACTER_ROW(name, kind, access, animation, row, push, pull, low, high, names)               \
    {#name, Kind::k##kind, kFlag##access | kFlag##animation, row, Push::k##push, Pull::k##pull, low, high, names},
// Registration order is the order files list the properties in.
constexpr CharacterPropertyRow kRows[] = {VELMORA_CHARACTER_PROPERTIES(VELMORA_CHARACTER_ROW)};
#undef VELMORA_CHARACTER_ROW
static_assert(sizeof(kRows) / sizeof(kRows[0]) == KFbxCharacterProperties::kTypedCount, "one row per property");

constexpr int CountOf(Kind kind) {
    int count = 0;
    for (const CharacterPropertyRow& row : kRows) {
        count += row.m_kind == kind ? 1 : 0;
    }
    return count;
}

// The object lists: name, sub-plug bit, directions.
struct ListRow {
    const char* m_name;
    uint32_t m_subPlug;
    uint32_t m_directions;
};
constexpr ListRow kListRows[KFbxCharacterProperties::kListCount] = {
    {"SourceObject", KPlug::kSubPlug, KPlug::kTakesSources},
    {"DestinationObject", KPlug::kSubPlug, KPlug::kTakesDestinations},
    {"Actor", 0, KPlug::kTakesSources},
    {"Character", 0, KPlug::kTakesSources},
    {"ControlSet", 0, KPlug::kTakesSources},
};

constexpr int kListSetting = 1;
constexpr uint32_t kSyncModeFlag = 1;

// Setter thunks: the property system calls them with the owning set; the index says which
// property it is.
void Apply(KFbxCharacterProperties* set, int index, const unsigned char& value) { set->SetByte(index, value); }
void Apply(KFbxCharacterProperties* set, int index, const int& value) { set->SetEnum(index, value); }
void Apply(KFbxCharacterProperties* set, int index, const double& value) { set->SetDouble(index, value); }

template <typename T, std::size_t kIndex>
void SetterAt(KPlug* owner, const T& value) {
    Apply(static_cast<KFbxCharacterProperties*>(owner), static_cast<int>(kIndex), value);
}

template <typename T, std::size_t... kIndices>
constexpr std::array<void (*)(KPlug*, const T&), sizeof...(kIndices)> MakeSetters(std::index_sequence<kIndices...>) {
    return {{&SetterAt<T, kIndices>...}};
}

template <typename T>
void (*SetterOf(int index))(KPlug*, const T&) {
    static constexpr auto setters = MakeSetters<T>(std::make_index_sequence<KFbxCharacterProperties::kTypedCount>());
    return setters[static_cast<std::size_t>(index)];
}

// The object lists' forwarding accessors.
template <int kList>
KObject* ListGetter(KPlug* owner, int index) {
    KPropertyObjectList* list = static_cast<KFbxCharacterProperties*>(owner)->GetObjectList(kList);
    return list ? list->GetObjectAt(index) : nullptr;
}

template <int kList>
void ListSetter(KPlug* owner, int index, KObject* object) {
    if (KPropertyObjectList* list = static_cast<KFbxCharacterProperties*>(owner)->GetObjectList(kList)) {
        list->SetObjectAt(index, object);
    }
}

template <std::size_t... kLists>
constexpr std::array<std::pair<KPropertyObjectList::ObjectGetter, KPropertyObjectList::ObjectSetter>, sizeof...(kLists)>
MakeListAccessors(std::index_sequence<kLists...>) {
    return {{{&ListGetter<static_cast<int>(kLists)>, &ListSetter<static_cast<int>(kLists)>}...}};
}

constexpr auto kListAccessors = MakeListAccessors(std::make_index_sequence<KFbxCharacterProperties::kListCount>());

double Limit(double value, double low, double high) { return value < low ? low : value > high ? high : value; }

// The node whose property set is `plug`; null for anything else.
KFbxNode* NodeOfPlug(const KPlug* plug) {
    KFbxObject* owner = detail::OwnerOfPlug(plug);
    return owner && owner->GetType() == KFbxObject::kTypeNode ? static_cast<KFbxNode*>(owner) : nullptr;
}

}  // namespace

// ---- byte property ------------------------------------------------------------------------------

namespace detail {

bool KPropertyByte::ReadValue(void* out) {
    *static_cast<bool*>(out) = m_value != 0;
    return true;
}

bool KPropertyByte::WriteValue(const void* in) {
    const unsigned char sent = *static_cast<const bool*>(in) ? 1 : 0;
    return NotifyWrite(&sent, &m_value, [this, &sent](KPlug* owner) {
        if (m_setter && owner) {
            m_setter(owner, sent);
        } else {
            m_value = sent;
        }
    });
}

}  // namespace detail

// ---- construction -------------------------------------------------------------------------------

KFbxCharacterProperties::KFbxCharacterProperties(KFbxCharacter* owner)
    : ContainerPropertyHandler(owner), m_character(owner) {
    m_complete = m_character && Build();
    // All or nothing: an incomplete set counts as none, and no link keeps a list that goes.
    if (!m_complete) {
        for (int id = 0; m_character && id < KFbxCharacter::kLinkCount; ++id) {
            m_character->SetLinkProperty(id, nullptr);
        }
        RemoveAllProperties();
    }
}

KFbxCharacterProperties::~KFbxCharacterProperties() = default;

const KClassInfo* KFbxCharacterProperties::GetClassInfo() const {
    return KClassId::GetClassInfo(KClassIds::KFbxCharacterProperties);
}

bool KFbxCharacterProperties::IsComplete() const { return m_complete && GetPropertyCount() == kPropertyCount; }

bool KFbxCharacterProperties::Build() {
    if (!AddTyped()) {
        return false;
    }
    m_bytes[m_slot[FindTypedProperty("Active")]].Set(true);
    m_bytes[m_slot[FindTypedProperty("Lock")]].Set(false);
    m_doubles[m_slot[FindTypedProperty("Weight")]].Set(100.0);
    for (int i = 0; i < kTypedCount; ++i) {
        if (kRows[i].m_flags & kFlagAnimatable) {
            m_typed[i]->GetDef().SetFlag(KPropertyDef::kAnimatable, true);
        }
    }
    UpdateFromCharacter();
    return AddLinkLists() && AddObjectLists();
}

bool KFbxCharacterProperties::AddTyped() {
    // Each kind's properties fill their member array exactly.
    static_assert(CountOf(Kind::kByte) == sizeof(m_bytes) / sizeof(m_bytes[0]), "bool members");
    static_assert(CountOf(Kind::kEnum) == sizeof(m_enums) / sizeof(m_enums[0]), "enumeration members");
    static_assert(CountOf(Kind::kDouble) == sizeof(m_doubles) / sizeof(m_doubles[0]), "double members");
    static_assert(CountOf(Kind::kVector) == sizeof(m_vectors) / sizeof(m_vectors[0]), "vector members");
    int counts[4] = {};
    for (int i = 0; i < kTypedCount; ++i) {
        const CharacterPropertyRow& row = kRows[i];
        const bool settable = !(row.m_flags & kFlagReadOnly);
        const int slot = counts[static_cast<int>(row.m_kind)]++;
        m_slot[i] = slot;
        switch (row.m_kind) {
            case Kind::kByte:
                m_typed[i] = &m_bytes[slot];
                break;
            case Kind::kEnum:
                m_typed[i] = &m_enums[slot];
                break;
            case Kind::kDouble:
                m_typed[i] = &m_doubles[slot];
                break;
            case Kind::kVector:
                m_typed[i] = &m_vectors[slot];
                break;
        }
        KProperty* property = m_typed[i];
        if (AddProperty(property) < 0) {
            return false;
        }
        // The names are the table's, which lasts: kept, not copied (binding under "" copies nothing).
        switch (row.m_kind) {
            case Kind::kByte:
                m_bytes[slot].PropertyInit("", this, settable ? SetterOf<unsigned char>(i) : nullptr);
                break;
            case Kind::kEnum:
                m_enums[slot].SetDataTypeCode(KProperty::kTypeEnum);
                m_enums[slot].PropertyInit("", this, settable ? SetterOf<int>(i) : nullptr);
                m_enums[slot].GetDef().SetEnumNameFunction(row.m_names);
                break;
            case Kind::kDouble:
                m_doubles[slot].PropertyInit("", this, settable ? SetterOf<double>(i) : nullptr);
                break;
            case Kind::kVector:
                m_vectors[slot].PropertyInit("", this, nullptr, nullptr);
                break;
        }
        property->GetDef().SetStaticName(row.m_name);
        if (!settable) {
            property->SetReadOnly(true);
        }
    }
    // Files mark "SyncMode"; nothing here reads the mark.
    m_typed[FindTypedProperty("SyncMode")]->SetFlag(kSyncModeFlag, true);
    return true;
}

bool KFbxCharacterProperties::AddLinkLists() {
    for (int id = 0; id < KFbxCharacter::kLinkCount; ++id) {
        m_character->SetLinkProperty(id, nullptr);
        const char* name = CharacterLinkListName(id);
        if (!name) {
            continue;
        }
        KPropertyObjectList* list =
            KPropertyObjectList::Create(this, name, 0, KClassId(-1), kListSetting,
                                        KPlug::kTakesSources | KPlug::kTakesDestinations, 0, true);
        if (!list) {
            return false;
        }
        list->SetTag(static_cast<uint32_t>(id));
        m_character->SetLinkProperty(id, list);
    }
    return true;
}

bool KFbxCharacterProperties::AddObjectLists() {
    for (int k = 0; k < kListCount; ++k) {
        KPropertyObjectList& list = m_lists[k];
        if (AddProperty(&list) < 0) {
            return false;
        }
        list.InitFlags();
        list.PropertyInit("", this, kListAccessors[static_cast<std::size_t>(k)].first,
                          kListAccessors[static_cast<std::size_t>(k)].second);
        list.GetDef().SetStaticName(kListRows[k].m_name);
        list.SetTypeById(KClassId(-1), kListRows[k].m_subPlug);
        list.SetDataTypeCode(KProperty::kTypeObject);
        list.SetFilter(kListSetting, KClassId(-1));
        list.SetDirectionFlags(kListRows[k].m_directions);
    }
    return true;
}

// ---- accessors ----------------------------------------------------------------------------------

int KFbxCharacterProperties::FindTypedProperty(const char* name) {
    for (int i = 0; name && i < kTypedCount; ++i) {
        if (std::strcmp(kRows[i].m_name, name) == 0) {
            return i;
        }
    }
    return -1;
}

const char* KFbxCharacterProperties::GetTypedPropertyName(int index) {
    return index >= 0 && index < kTypedCount ? kRows[index].m_name : nullptr;
}

const CharacterPropertyRow* KFbxCharacterProperties::RowOf(int index, int kind, bool settable) const {
    if (index < 0 || index >= kTypedCount || static_cast<int>(kRows[index].m_kind) != kind || !m_typed[index]) {
        return nullptr;
    }
    if (settable && (kRows[index].m_flags & kFlagReadOnly)) {
        return nullptr;
    }
    return &kRows[index];
}

unsigned char KFbxCharacterProperties::GetByte(int index) const {
    return RowOf(index, static_cast<int>(Kind::kByte), false) ? m_bytes[m_slot[index]].GetCachedValue() : 0;
}

int KFbxCharacterProperties::GetEnum(int index) const {
    return RowOf(index, static_cast<int>(Kind::kEnum), false) ? m_enums[m_slot[index]].GetCachedValue() : 0;
}

double KFbxCharacterProperties::GetDouble(int index) const {
    return RowOf(index, static_cast<int>(Kind::kDouble), false) ? m_doubles[m_slot[index]].GetCachedValue() : 0.0;
}

KFbxVector4 KFbxCharacterProperties::GetVector(int index) const {
    if (!RowOf(index, static_cast<int>(Kind::kVector), false)) {
        return KFbxVector4(0.0, 0.0, 0.0, 1.0);
    }
    const KFbxVector4& value = m_vectors[m_slot[index]].GetCachedValue();
    return KFbxVector4(value[0], value[1], value[2], 1.0);
}

bool KFbxCharacterProperties::SetByte(int index, unsigned char value) {
    const CharacterPropertyRow* row = RowOf(index, static_cast<int>(Kind::kByte), true);
    if (!row) {
        return false;
    }
    m_bytes[m_slot[index]].SetCachedValue(value);
    if (row->m_push == Push::kSwitch) {
        m_character->GetParameters().SetMode(row->m_row, value != 0 ? 1 : 0);
    }
    return true;
}

bool KFbxCharacterProperties::SetEnum(int index, int value) {
    const CharacterPropertyRow* row = RowOf(index, static_cast<int>(Kind::kEnum), true);
    if (!row) {
        return false;
    }
    m_enums[m_slot[index]].SetCachedValue(value);
    if (row->m_push == Push::kValue) {
        m_character->GetParameters().SetValue(row->m_row, static_cast<double>(value));
    } else if (row->m_push == Push::kMode) {
        m_character->GetParameters().SetMode(row->m_row, value);
    }
    return true;
}

bool KFbxCharacterProperties::SetDouble(int index, double value) {
    const CharacterPropertyRow* row = RowOf(index, static_cast<int>(Kind::kDouble), true);
    if (!row) {
        return false;
    }
    if (row->m_push == Push::kLimit) {
        value = Limit(value, row->m_low, row->m_high);
    }
    m_doubles[m_slot[index]].SetCachedValue(value);
    if (row->m_push == Push::kLimit || row->m_push == Push::kValue) {
        m_character->GetParameters().SetValue(row->m_row, value);
    }
    return true;
}

KPropertyObjectList* KFbxCharacterProperties::GetObjectList(int list) {
    return list >= 0 && list < kListCount ? &m_lists[list] : nullptr;
}

void KFbxCharacterProperties::UpdateFromCharacter() {
    const KFbxCharacterParameters& parameters = m_character->GetParameters();
    for (int i = 0; i < kTypedCount; ++i) {
        const CharacterPropertyRow& row = kRows[i];
        const int slot = m_slot[i];
        const double value = parameters.GetValue(row.m_row);
        const int mode = parameters.GetMode(row.m_row);
        switch (row.m_pull) {
            case Pull::kNone:
                break;
            case Pull::kValue:
                m_doubles[slot].SetCachedValue(value);
                break;
            case Pull::kInteger:
                m_enums[slot].SetCachedValue(static_cast<int>(value));
                break;
            case Pull::kMode:
                m_enums[slot].SetCachedValue(mode);
                break;
            case Pull::kSwitch:
                m_bytes[slot].SetCachedValue(mode != 0 ? 1 : 0);
                break;
            case Pull::kValueTyped:
                m_doubles[slot].Set(value);
                break;
            case Pull::kModeTyped:
                m_enums[slot].Set(mode);
                break;
            case Pull::kVectorTyped:
                m_vectors[slot].Set(KFbxVector4(value, parameters.GetValue(row.m_row + 1),
                                                parameters.GetValue(row.m_row + 2), 1.0));
                break;
        }
    }
}

// ---- connections --------------------------------------------------------------------------------

int KFbxCharacterProperties::LinkIdOf(const KPlug* plug) const {
    const int id = plug ? static_cast<int>(plug->GetTag()) : -1;
    return id >= 0 && id < KFbxCharacter::kLinkCount && m_character->GetLinkProperty(id) == plug ? id : -1;
}

bool KFbxCharacterProperties::NotifyConnection(const KPlugChain* chain, int event, KPlug* plug, int index,
                                               KPlug* other, uint32_t flags, KPlug* extra) {
    if (m_character && plug && plug != this) {
        if (plug == &m_lists[kControlSet]) {
            if (event == kEventSourceAdded && other && other->IsA(KClassIds::KFbxControlSetPlugProperties)) {
                KFbxObject* owner = static_cast<KFbxControlSetPlugProperties*>(other)->GetOwner();
                if (owner && owner->GetType() == KFbxObject::kTypeControlSetPlug) {
                    m_character->GetControlSet().SetFromPlug(static_cast<KFbxControlSetPlug*>(owner));
                    return false;
                }
            }
        } else if (const int id = LinkIdOf(plug); id >= 0) {
            switch (event) {
                case kEventRequestSource:
                    // A link is played by a node: only a node's property set may connect.
                    if (!NodeOfPlug(other)) {
                        return false;
                    }
                    break;
                case kEventSourceAdded:
                case kEventRemovingSource:
                    m_character->SetLinkNode(id, event == kEventSourceAdded ? NodeOfPlug(other) : nullptr);
                    return false;
                default:
                    break;
            }
        }
    }
    return ContainerPropertyHandler::NotifyConnection(chain, event, plug, index, other, flags, extra);
}
