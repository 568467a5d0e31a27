// KFbxCharacterProperties: the table of the character's typed properties, their mirroring and the link lists.
#include "character/KFbxCharacterProperties.h"

#include <algorithm>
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

// Presents a character's parameters and links as one set of properties. A constant row per typed
// property names its cell, its parameter row and what to do when it is written or refreshed; Table
// joins these with the link and object lists. A typed write reaches SetByte, SetEnum or SetDouble
// through a setter thunk, which fills the cell and then updates the character, while
// UpdateFromCharacter carries values the other way. NotifyConnection turns connections on the
// lists into link nodes or a control set. Rows must be registered before properties are asked for.
enum class Kind { kByte, kEnum, kDouble, kVector };
// What a setter does after storing: nothing more, the value, the mode, the byte as mode 0 or
// 1, or the value limited first. Read-only properties have no setter.
enum class Push { kNone, kStore, kValue, kMode, kSwitch, kLimit };
// What the pull at construction copies in: into the member, or through the typed set
// (events, and the setter when there is one).
enum class Pull { kNone, kValue, kInteger, kMode, kSwitch, kValueTyped, kModeTyped, kVectorTyped };

// Row flags, named as the property list writes them.
constexpr int kFlagWritable = 0;
// The access and animation choices are separate bits, or-ed together in a row. Their zero-valued
// twins exist so that a row can spell out both choices.
constexpr int kFlagReadOnly = 1;
constexpr int kFlagNotAnimatable = 0;
constexpr int kFlagAnimatable = 2;

// Push and pull are chosen separately, so a property can follow the character without writing back
// to it, or the reverse.
struct CharacterPropertyRow {
    const char* m_name;
    Kind m_kind;
    int m_flags;
    // The mirrored parameter row (a vector: its x row); -1 for none.
    int m_row;
    // Read by the setters. A read-only row never gets that far, because RowOf refuses it for
    // writing.
    Push m_push;
    Pull m_pull;
    // The two limits take effect only with Push::kLimit; under any other push the value is stored
    // as given.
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

// The words in the list are pasted onto prefixes, so access must be Writable or ReadOnly and
// animation Animatable or NotAnimatable. The property's name becomes the string, which ties the
// text in files to the spelling in the list.
#define VELMORA_CHARACTER_ROW(name, kind, access, animation, row, push, pull, low, high, names)               \
    {#name, Kind::k##kind, kFlag##access | kFlag##animation, row, Push::k##push, Pull::k##pull, low, high, names},
// Registration order is the order files list the properties in.
constexpr CharacterPropertyRow kRows[] = {VELMORA_CHARACTER_PROPERTIES(VELMORA_CHARACTER_ROW)};
#undef VELMORA_CHARACTER_ROW
static_assert(sizeof(kRows) / sizeof(kRows[0]) == KFbxCharacterProperties::kTypedCount, "one row per property");

// Usable at compile time, so the assertions below can compare the rows with the storage.
constexpr int CountOf(Kind kind) {
    int count = 0;
    for (const CharacterPropertyRow& row : kRows) {
        count += row.m_kind == kind ? 1 : 0;
    }
    return count;
}

// Each kind's properties fill their cells exactly.
using Values = detail::KFbxCharacterValues;
// Slots are handed out by counting the rows of a kind, so a count above the array length would
// place a cell outside it. Adding a property means enlarging the matching array too.
static_assert(CountOf(Kind::kByte) == sizeof(Values::m_bytes) / sizeof(Values::m_bytes[0]), "bool cells");
static_assert(CountOf(Kind::kEnum) == sizeof(Values::m_enums) / sizeof(Values::m_enums[0]), "enumeration cells");
static_assert(CountOf(Kind::kDouble) == sizeof(Values::m_doubles) / sizeof(Values::m_doubles[0]), "double cells");
static_assert(CountOf(Kind::kVector) == sizeof(Values::m_vectors) / sizeof(Values::m_vectors[0]), "vector cells");

// The cell of each typed property among its kind's, by index.
constexpr std::array<int, KFbxCharacterProperties::kTypedCount> MakeSlots() {
    // Numbers the properties within each kind. Rows of kinds byte, double, byte, enum get the
    // slots 0, 0, 1, 0.
    std::array<int, KFbxCharacterProperties::kTypedCount> slots{};
    // One counter per Kind value, indexed by the enumerator's number; a further kind would need a
    // further counter.
    int counts[4] = {};
    for (std::size_t i = 0; i < slots.size(); ++i) {
        slots[i] = counts[static_cast<int>(kRows[i].m_kind)]++;
    }
    return slots;
}
constexpr std::array<int, KFbxCharacterProperties::kTypedCount> kSlots = MakeSlots();

constexpr int kListSetting = 1;
constexpr uint32_t kSyncModeFlag = 1;
// Indices run through the typed properties first, then the link lists, then the object lists.
// Table must fill its rows in this same order.
constexpr int kLinkListsAt = KFbxCharacterProperties::kTypedCount;
constexpr int kObjectListsAt = kLinkListsAt + KFbxCharacterProperties::kLinkPropertyCount;

// The link lists, and the object lists: name, sub-plug bit, directions.
constexpr KPropertyListRow kLinkList = {kListSetting, -1, 0, KPlug::kTakesSources | KPlug::kTakesDestinations};
// The position is the list number that GetObjectList adds to kObjectListsAt, so this array and the
// names below must stay in the same order.
constexpr KPropertyListRow kObjectLists[KFbxCharacterProperties::kListCount] = {
    {kListSetting, -1, KPlug::kSubPlug, KPlug::kTakesSources},
    {kListSetting, -1, KPlug::kSubPlug, KPlug::kTakesDestinations},
    {kListSetting, -1, 0, KPlug::kTakesSources},
    {kListSetting, -1, 0, KPlug::kTakesSources},
    {kListSetting, -1, 0, KPlug::kTakesSources},
};
constexpr const char* kObjectListNames[KFbxCharacterProperties::kListCount] = {
    "SourceObject", "DestinationObject", "Actor", "Character", "ControlSet"};

// The rows of the class in the set's order (typed properties, link lists by id, object lists),
// and the row of each link id's list (-1 for ids without a name).
struct CharacterRows {
    KPropertyRow m_rows[KFbxCharacterProperties::kPropertyCount];
    // Needed because unnamed link ids take no row, so a row cannot be computed from the id alone.
    int m_linkRow[KFbxCharacter::kLinkCount];
};

// Built on first use and shared by all sets. Its name pointers also serve as identity: the list
// look-ups compare a property's name pointer with the one stored here.
const CharacterRows& Table() {
    static const CharacterRows table = [] {
        CharacterRows made{};
        for (int i = 0; i < KFbxCharacterProperties::kTypedCount; ++i) {
            const CharacterPropertyRow& row = kRows[i];
            const std::size_t slot = static_cast<std::size_t>(kSlots[static_cast<std::size_t>(i)]);
            // Indexed by Kind, so the codes must follow the enumerators' order, as must the
            // offsets below.
            static constexpr int kCodes[] = {KProperty::kTypeBool, KProperty::kTypeEnum, KProperty::kTypeDouble,
                                             KProperty::kTypeVector3D};
            // Where the cell lies inside KFbxCharacterValues, worked out for all four kinds and
            // then picked by the row's own. An enum in slot 3 lies three KPropertyIntValue sizes
            // after the start of m_enums; bytes need no factor.
            const std::size_t offsets[] = {offsetof(Values, m_bytes) + slot,
                                           offsetof(Values, m_enums) + slot * sizeof(KPropertyIntValue),
                                           offsetof(Values, m_doubles) + slot * sizeof(KPropertyDoubleValue),
                                           offsetof(Values, m_vectors) + slot * sizeof(KPropertyVector3DValue)};
            const int kind = static_cast<int>(row.m_kind);
            // Files mark "SyncMode"; nothing here reads the mark.
            const uint32_t flagWord = (row.m_flags & kFlagReadOnly ? KProperty::kFlagReadOnly : 0) |
                                      (std::strcmp(row.m_name, "SyncMode") == 0 ? kSyncModeFlag : 0);
            made.m_rows[i] = {row.m_name, kCodes[kind], flagWord, offsets[kind], row.m_names, 0,
                              row.m_flags & kFlagAnimatable ? KPropertyDef::kAnimatable : 0u};
        }
        int at = kLinkListsAt;
        // If id 2 had no name, ids 0, 1 and 3 would get three consecutive rows and id 2 would get
        // -1.
        for (int id = 0; id < KFbxCharacter::kLinkCount; ++id) {
            const char* name = CharacterLinkListName(id);
            made.m_linkRow[id] = name ? at : -1;
            // The id is stored in the row as well, and LinkIdOf reads it back from the plug's tag.
            if (name) {
                // As a dynamic list of the set: destroyed with its removal, its name the table's.
                made.m_rows[at++] = {name, KProperty::kTypeObject, 0, 0, nullptr, static_cast<uint32_t>(id),
                                     KPropertyDef::kNameCopy | KPropertyDef::kDynamic, &kLinkList};
            }
        }
        // These must start at kObjectListsAt, which holds only if exactly kLinkPropertyCount ids
        // had a name.
        for (int k = 0; k < KFbxCharacterProperties::kListCount; ++k) {
            made.m_rows[at++] = {kObjectListNames[k], KProperty::kTypeObject, 0, 0, nullptr, 0, 0, &kObjectLists[k]};
        }
        return made;
    }();
    return table;
}

// Setter thunks: the property system calls them with the owning set; the index says which
// property it is.
void Apply(KFbxCharacterProperties* set, int index, const unsigned char& value) { set->SetByte(index, value); }
// The value's type selects the overload, so the one thunk template serves all three kinds.
void Apply(KFbxCharacterProperties* set, int index, const int& value) { set->SetEnum(index, value); }
void Apply(KFbxCharacterProperties* set, int index, const double& value) { set->SetDouble(index, value); }

// A setter is a plain function pointer that receives only the owner and the value. The property's
// index is therefore compiled into the function, one instance per index.
template <typename T, std::size_t kIndex>
void SetterAt(KPlug* owner, const T& value) {
    // The cast is unchecked: the thunk must be installed only on properties owned by a
    // KFbxCharacterProperties.
    Apply(static_cast<KFbxCharacterProperties*>(owner), static_cast<int>(kIndex), value);
}

template <typename T, std::size_t... kIndices>
constexpr std::array<void (*)(KPlug*, const T&), sizeof...(kIndices)> MakeSetters(std::index_sequence<kIndices...>) {
    return {{&SetterAt<T, kIndices>...}};
}

// Takes an index and returns a pointer to a setter. Each value type has a table covering all typed
// indices, including those of other kinds; a call through such an entry would be turned away by
// RowOf.
template <typename T>
void (*SetterOf(int index))(KPlug*, const T&) {
    static constexpr auto setters = MakeSetters<T>(std::make_index_sequence<KFbxCharacterProperties::kTypedCount>());
    return setters[static_cast<std::size_t>(index)];
}

// A new property of class `Property` keeping its value in `cell`, writing through `setter`.
template <typename Property, typename Cell, typename Setter>
KProperty* NewSharing(void* cell, Setter setter) {
    // The allocation gives null instead of throwing, and the null is passed on to the caller.
    Property* property = new (std::nothrow) Property;
    if (property) {
        // The property works on the set's own cell, so a value stored by SetByte or its siblings
        // is at once what the property reads.
        property->ShareStore(static_cast<Cell*>(cell));
        property->SetSetter(setter);
    }
    return property;
}

// 130 with limits 0 and 100 gives 100. A NaN fails both comparisons and passes through unchanged.
double Limit(double value, double low, double high) { return value < low ? low : value > high ? high : value; }

// The node whose property set is `plug`; null for anything else.
KFbxNode* NodeOfPlug(const KPlug* plug) {
    // The type is checked before the cast, since objects other than nodes own plugs too.
    KFbxObject* owner = detail::OwnerOfPlug(plug);
    return owner && owner->GetType() == KFbxObject::kTypeNode ? static_cast<KFbxNode*>(owner) : nullptr;
}

}  // namespace

// ---- byte property ------------------------------------------------------------------------------

namespace detail {

// The cell is an unsigned char but callers exchange a bool, so any non-zero byte reads as true.
bool KPropertyByte::ReadValue(void* out) {
    *static_cast<bool*>(out) = *m_store != 0;
    return true;
}

bool KPropertyByte::WriteValue(const void* in) {
    // Reduced to 0 or 1, so a typed write never leaves another number in the cell.
    const unsigned char sent = *static_cast<const bool*>(in) ? 1 : 0;
    // The store is done inside the callback, which leaves it to NotifyWrite whether and when it
    // happens.
    return NotifyWrite(&sent, m_store, [this, &sent](KPlug* owner) {
        // With a setter, SetByte fills the shared cell itself and also updates the character.
        // Without one, or without an owner, the byte is written directly.
        if (m_setter && owner) {
            m_setter(owner, sent);
        } else {
            *m_store = sent;
        }
    });
}

}  // namespace detail

// ---- construction -------------------------------------------------------------------------------

KFbxCharacterProperties::KFbxCharacterProperties(KFbxCharacter* owner)
    : ContainerPropertyHandler(owner), m_character(owner) {
    if (!m_character) {
        return;  // an empty set, incomplete
    }
    // The offsets in the rows count from the KFbxCharacterValues base, so that base's address is
    // passed, not the start of the whole object.
    UseRows(Table().m_rows, static_cast<detail::KFbxCharacterValues*>(this), m_rowBits);
    AddRows(0, kPropertyCount);
    // The defaults go through the setters, as a typed write would; then the pull.
    SetByte(detail::kCharacterPropertyActive, 1);
    SetByte(detail::kCharacterPropertyLock, 0);
    SetDouble(detail::kCharacterPropertyWeight, 100.0);
    // Comes after the defaults, so a property with a pull ends up with the character's own value.
    UpdateFromCharacter();
    // The two sub-plug lists hear the set's own connections as they are made (and count them):
    // they are there from the start.
    GetObjectList(kSourceObject);
    GetObjectList(kDestinationObject);
}

KFbxCharacterProperties::~KFbxCharacterProperties() = default;

// A set that lost or gained a property also counts as incomplete, because the count has to match
// exactly.
bool KFbxCharacterProperties::IsComplete() const { return m_character && GetPropertyCount() == kPropertyCount; }

KProperty* KFbxCharacterProperties::NewRowProperty(int index) const {
    // Lists have no cell and no entry in kRows, so the base class makes them; this test must come
    // before kRows is indexed.
    if (index >= kTypedCount) {
        return ContainerPropertyHandler::NewRowProperty(index);
    }
    // A read-only property gets a null setter, because the typed setters would refuse the write
    // anyway.
    const bool settable = !(kRows[index].m_flags & kFlagReadOnly);
    void* cell = RowCell(index);
    switch (kRows[index].m_kind) {
        case Kind::kByte:
            return NewSharing<detail::KPropertyByte, unsigned char>(cell, settable ? SetterOf<unsigned char>(index) : nullptr);
        case Kind::kEnum:
            return NewSharing<detail::KPropertyMirror<KPropertyInt, int>, int>(cell, settable ? SetterOf<int>(index) : nullptr);
        case Kind::kDouble:
            return NewSharing<detail::KPropertyMirror<KPropertyDouble, double>, double>(
                cell, settable ? SetterOf<double>(index) : nullptr);
        // Leaves the switch for the code below, which makes a vector on its cell without a setter.
        case Kind::kVector:
            break;
    }
    KPropertyVector3D* vector = new (std::nothrow) KPropertyVector3D;
    if (vector) {
        vector->ShareStore(static_cast<KFbxVector4*>(cell));
    }
    return vector;
}

// Handles a value that was put straight into the cell. Sending it through the setter applies the
// limit and updates the character: a cell holding 130 with limits 0 to 100 becomes 100, as does
// the parameter.
void KFbxCharacterProperties::OnRowWritten(int index) {
    if (index >= kTypedCount || (kRows[index].m_flags & kFlagReadOnly)) {
        return;  // no setter: the cell holds what was written
    }
    const std::size_t slot = static_cast<std::size_t>(kSlots[static_cast<std::size_t>(index)]);
    switch (kRows[index].m_kind) {
        case Kind::kByte:
            SetByte(index, m_bytes[slot]);
            break;
        case Kind::kEnum:
            SetEnum(index, m_enums[slot].GetCachedValue());
            break;
        case Kind::kDouble:
            SetDouble(index, m_doubles[slot].GetCachedValue());
            break;
        case Kind::kVector:
            break;
    }
}

// ---- accessors ----------------------------------------------------------------------------------

int KFbxCharacterProperties::FindTypedProperty(const char* name) {
    // Searches typed properties only, so the name of a link or object list gives -1. A null name
    // matches no row.
    const auto* row = std::find_if(kRows, kRows + kTypedCount, [name](const CharacterPropertyRow& typed) {
        return name && std::strcmp(typed.m_name, name) == 0;
    });
    return row == kRows + kTypedCount ? -1 : static_cast<int>(row - kRows);
}

const char* KFbxCharacterProperties::GetTypedPropertyName(int index) {
    return index >= 0 && index < kTypedCount ? kRows[index].m_name : nullptr;
}

// The common gate of the typed accessors: it returns null without a character, outside the typed
// range, for a different kind, or for a write to a read-only row.
const CharacterPropertyRow* KFbxCharacterProperties::RowOf(int index, int kind, bool settable) const {
    // The kind must match because slots are counted per kind; the slot of a double used on the
    // vector cells could lie past their end.
    if (!m_character || index < 0 || index >= kTypedCount || static_cast<int>(kRows[index].m_kind) != kind) {
        return nullptr;
    }
    if (settable && (kRows[index].m_flags & kFlagReadOnly)) {
        return nullptr;
    }
    return &kRows[index];
}

// The cell of typed property `index` among its kind's.
#define VELMORA_CELL(cells, index) cells[static_cast<std::size_t>(kSlots[static_cast<std::size_t>(index)])]

unsigned char KFbxCharacterProperties::GetByte(int index) const {
    return RowOf(index, static_cast<int>(Kind::kByte), false) ? VELMORA_CELL(m_bytes, index) : 0;
}

int KFbxCharacterProperties::GetEnum(int index) const {
    return RowOf(index, static_cast<int>(Kind::kEnum), false) ? VELMORA_CELL(m_enums, index).GetCachedValue() : 0;
}

double KFbxCharacterProperties::GetDouble(int index) const {
    return RowOf(index, static_cast<int>(Kind::kDouble), false) ? VELMORA_CELL(m_doubles, index).GetCachedValue() : 0.0;
}

// A wrong index gives the origin with a fourth component of 1.
KFbxVector4 KFbxCharacterProperties::GetVector(int index) const {
    if (!RowOf(index, static_cast<int>(Kind::kVector), false)) {
        return KFbxVector4(0.0, 0.0, 0.0, 1.0);
    }
    const KFbxVector4& value = VELMORA_CELL(m_vectors, index).GetCachedValue();
    // The fourth component is set to 1 whatever the cell holds.
    return KFbxVector4(value[0], value[1], value[2], 1.0);
}

// True means that the property accepted the value, not that the character changed.
bool KFbxCharacterProperties::SetByte(int index, unsigned char value) {
    const CharacterPropertyRow* row = RowOf(index, static_cast<int>(Kind::kByte), true);
    if (!row) {
        return false;
    }
    // Kept as given, while the parameter sees only off or on: 7 stays 7 in the cell and becomes
    // mode 1.
    VELMORA_CELL(m_bytes, index) = value;
    if (row->m_push == Push::kSwitch) {
        m_character->GetParameters().SetMode(row->m_row, value != 0 ? 1 : 0);
    }
    return true;
}

// An enumeration can drive either half of a parameter entry: its value, stored as a double, or its
// mode. SetMode ignores a mode that the row's kind lacks.
bool KFbxCharacterProperties::SetEnum(int index, int value) {
    const CharacterPropertyRow* row = RowOf(index, static_cast<int>(Kind::kEnum), true);
    if (!row) {
        return false;
    }
    VELMORA_CELL(m_enums, index).SetCachedValue(value);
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
    // Limiting comes before both stores, so the cell and the parameter receive the same number.
    if (row->m_push == Push::kLimit) {
        value = Limit(value, row->m_low, row->m_high);
    }
    VELMORA_CELL(m_doubles, index).SetCachedValue(value);
    if (row->m_push == Push::kLimit || row->m_push == Push::kValue) {
        m_character->GetParameters().SetValue(row->m_row, value);
    }
    return true;
}

// Finds a list without creating it, which suits code that only asks whether a plug is that list.
KPropertyObjectList* KFbxCharacterProperties::MadeList(int index) const {
    KProperty* made = GetPropertyIfMade(index);
    // Pointers are compared, not text. A property at this index with the same wording but another
    // string is not the table's list, and the cast would not be justified.
    return made && made->GetName() == Table().m_rows[index].m_name ? static_cast<KPropertyObjectList*>(made) : nullptr;
}

KPropertyObjectList* KFbxCharacterProperties::GetObjectList(int list) {
    const int index = kObjectListsAt + list;
    // The range of the list number is tested first, so the table is not indexed with a bad number.
    const bool row = list >= 0 && list < kListCount && GetPropertyName(index) == Table().m_rows[index].m_name;
    return row ? static_cast<KPropertyObjectList*>(GetProperty(index)) : nullptr;
}

// Unlike GetMadeLinkList this goes through GetProperty, not the look-up limited to lists already
// made.
KPropertyObjectList* KFbxCharacterProperties::GetLinkList(int id) const {
    const int index = id >= 0 && id < KFbxCharacter::kLinkCount ? Table().m_linkRow[id] : -1;
    const bool row = index >= 0 && GetPropertyName(index) == Table().m_rows[index].m_name;
    return row ? static_cast<KPropertyObjectList*>(GetProperty(index)) : nullptr;
}

KPropertyObjectList* KFbxCharacterProperties::GetMadeLinkList(int id) const {
    const int index = id >= 0 && id < KFbxCharacter::kLinkCount ? Table().m_linkRow[id] : -1;
    return index >= 0 ? MadeList(index) : nullptr;
}

// Refreshes the typed properties from the character's parameters. It uses the character without a
// null test, so the set must have one.
void KFbxCharacterProperties::UpdateFromCharacter() {
    const KFbxCharacterParameters& parameters = m_character->GetParameters();
    for (int i = 0; i < kTypedCount; ++i) {
        const CharacterPropertyRow& row = kRows[i];
        const bool settable = !(row.m_flags & kFlagReadOnly);
        // A property without a parameter row has -1 here, which reads as value 0 and mode 0; its
        // pull decides whether that is used.
        const double value = parameters.GetValue(row.m_row);
        const int mode = parameters.GetMode(row.m_row);
        // Into the cell, or through the setter as a typed write would (a read-only one has none).
        switch (row.m_pull) {
            case Pull::kNone:
                break;
            // This and the next three pulls fill the cell directly, so nothing is limited or sent
            // back to the character.
            case Pull::kValue:
                VELMORA_CELL(m_doubles, i).SetCachedValue(value);
                break;
            case Pull::kInteger:
                // The conversion drops the fraction: 2.9 becomes 2.
                VELMORA_CELL(m_enums, i).SetCachedValue(static_cast<int>(value));
                break;
            case Pull::kMode:
                VELMORA_CELL(m_enums, i).SetCachedValue(mode);
                break;
            case Pull::kSwitch:
                VELMORA_CELL(m_bytes, i) = mode != 0 ? 1 : 0;
                break;
            case Pull::kValueTyped:
                // Going through SetDouble can write back: with limits 0 to 100, a parameter of 130
                // leaves both sides at 100. The bool result is cast to void so that both arms of
                // the conditional agree in type.
                settable ? void(SetDouble(i, value)) : VELMORA_CELL(m_doubles, i).SetCachedValue(value);
                break;
            case Pull::kModeTyped:
                settable ? void(SetEnum(i, mode)) : VELMORA_CELL(m_enums, i).SetCachedValue(mode);
                break;
            case Pull::kVectorTyped:
                // A vector occupies three consecutive parameter rows starting with x; a first row
                // of 38 would read 38, 39 and 40.
                VELMORA_CELL(m_vectors, i).SetCachedValue(
                    KFbxVector4(value, parameters.GetValue(row.m_row + 1), parameters.GetValue(row.m_row + 2), 1.0));
                break;
        }
    }
}

#undef VELMORA_CELL

// ---- connections --------------------------------------------------------------------------------

int KFbxCharacterProperties::LinkIdOf(const KPlug* plug) const {
    const int id = plug ? static_cast<int>(plug->GetTag()) : -1;
    // A plug of another sort may carry a tag within the range, so the tag is believed only when
    // that id's list is this very plug. The look-up creates no list.
    return id >= 0 && id < KFbxCharacter::kLinkCount && GetMadeLinkList(id) == plug ? id : -1;
}

// Watches the set's lists and passes whatever it does not settle itself to the base class.
bool KFbxCharacterProperties::NotifyConnection(const KPlugChain* chain, int event, KPlug* plug, int index,
                                               KPlug* other, uint32_t flags, KPlug* extra) {
    // Events on the set itself are left to the base class.
    if (m_character && plug && plug != this) {
        if (plug == MadeList(kObjectListsAt + kControlSet)) {
            // The class is checked before the cast to the plug's properties, and the owner's type
            // before the cast to the control set plug. If either check fails, the event goes on to
            // the base class.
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
                    // An accepted node still goes to the base class, which has the final answer.
                    break;
                case kEventSourceAdded:
                case kEventRemovingSource:
                    // Adding a source makes its node the link's node; removing one clears the
                    // link. Both stop here without reaching the base class.
                    m_character->SetLinkNode(id, event == kEventSourceAdded ? NodeOfPlug(other) : nullptr);
                    return false;
                default:
                    break;
            }
        }
    }
    return ContainerPropertyHandler::NotifyConnection(chain, event, plug, index, other, flags, extra);
}
