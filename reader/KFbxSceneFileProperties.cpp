// KFbxSceneFile, property blocks: "Properties60" entries and version-5 "Properties" fields into an object's properties.
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>

#include "reader/KFbxSceneFile.h"
#include "foundation/KDataType.h"
#include "foundation/KFbxVector4.h"
#include "foundation/KObject.h"
#include "foundation/KProperty.h"
#include "foundation/KPropertyDef.h"
#include "foundation/KPropertyRowTable.h"
#include "foundation/KStringList.h"
#include "foundation/KTime.h"

int KFbxSceneFile::GetEntryTypeCode(const char* typeName) {
    if (!typeName) {
        return KProperty::kTypeUnknown;
    }
    // Files write single-precision values under both spellings; the property keeps a double.
    if ((typeName[0] == 'f' || typeName[0] == 'F') && std::strcmp(typeName + 1, "loat") == 0) {
        return KProperty::kTypeDouble;
    }
    if (typeName[0] == 'R' && std::strcmp(typeName, "ReferenceProperty") == 0) {
        return KProperty::kTypeReference;
    }
    return KProperty::GetTypeCodeByName(typeName);
}

namespace {

// Asked for once per object: made once, not hashed at each call.
constexpr KFbxFieldName kPropertiesField{"Properties"};
constexpr KFbxFieldName kProperties60Field{"Properties60"};
constexpr KFbxFieldName kPropertyField{"Property"};

}  // namespace

namespace detail {

// The rows a read gives its sets beyond their classes' (KObject::BeginFileRows): the table being
// built, and one table of each layout settled, which the sets of the read share.
class KFileRows {
public:
    ~KFileRows() {
        for (auto& [hash, table] : m_shared) {
            table->Release();
        }
        m_building ? m_building->Release() : void();
    }

    /// The table to build, empty, with room for the cells of `entries` rows; null when memory runs out.
    KPropertyRowTable* Building(int entries) {
        m_building = m_building ? m_building : KPropertyRowTable::New();
        return m_building && m_building->ReserveRows(entries) ? m_building : nullptr;
    }

    /// Ends the rows `set` was given: it takes the table of their layout (made now when new).
    void Settle(KObject* set);

private:
    KPropertyRowTable* m_building = nullptr;
    std::unordered_multimap<uint64_t, KPropertyRowTable*> m_shared;
};

// Out of line, as what follows: the entry reader's own steps stay inlined in it.
[[gnu::noinline]] void KFileRows::Settle(KObject* set) {
    KPropertyRowTable* shared = nullptr;
    const auto [from, to] = m_shared.equal_range(m_building->GetHash());
    for (auto it = from; it != to && !shared; ++it) {
        shared = it->second->SameRows(*m_building) ? it->second : nullptr;
    }
    if (!shared && (shared = m_building->Copy())) {
        try {
            m_shared.emplace(shared->GetHash(), shared);
        } catch (const std::bad_alloc&) {
            shared->Release();
            shared = nullptr;
        }
    }
    if (set->SettleFileRows(shared)) {
        m_building->Clear();
    } else {
        m_building->Release();  // the set holds it, its cells in its room
        m_building = nullptr;
    }
}

// Finds an entry's property as a search of the sets would: the first of the owner's set named so,
// else the first of the attached set. Each is asked through its own look-up, which compares the
// hashes its slots keep and makes no row.
class KPropertyNameIndex {
public:
    KPropertyNameIndex(KObject* properties, KObject* attached) : m_properties(properties), m_attached(attached) {}
    ~KPropertyNameIndex() {
        if (m_begun) {
            m_rows->Settle(m_properties);
        }
    }

    /// Entries new to the owner's set become rows of it (`rows`, for a block of `entries` entries).
    void TakeRows(KFileRows* rows, int entries) {
        m_rows = rows;
        m_entries = entries;
    }
    /// The property of an entry new to the sets, of `tag` (KObject::HashName), made in `owner`; or,
    /// for a plain (`asked`) entry, null and `row` the index of the row `owner` was given for it.
    KProperty* Create(KObject* owner, const char* name, size_t length, uint32_t tag, int code, KDataType* dataType,
                      bool animatable, bool user, bool asked, int& row);

    /// The owner's set, asked first.
    KObject* GetProperties() const { return m_properties; }
    /// The attached set, asked next; null without one.
    KObject* GetAttached() const { return m_attached; }

    /// FindPropertyIndex of the owner's set for `name` (no zero byte in its `length`), tried
    /// first at the slot after the last found; `tag` becomes HashName's, or 0 when not needed.
    int FindOwn(const char* name, size_t length, uint32_t& tag) {
        tag = 0;
        int slot = m_next;
        if (!m_properties->IsFirstSlotOf(name, slot)) {
            tag = KObject::HashName(name, length);
            slot = m_properties->FindPropertyIndex(name, tag);
        }
        m_next = slot >= 0 ? slot + 1 : m_next;
        return slot;
    }

    /// The property of `name`, of tag `tag` (KObject::HashName), made when it is a row.
    KProperty* Find(const char* name, uint32_t tag) const {
        KProperty* property = nullptr;
        for (KObject* set : {m_properties, m_attached}) {
            property = property || !set ? property : set->GetProperty(set->FindPropertyIndex(name, tag));
        }
        return property;
    }

private:
    KObject* m_properties;
    KObject* m_attached;
    int m_next = 0;  // the owner's slot after the last found
    KFileRows* m_rows = nullptr;
    int m_entries = 0;
    bool m_begun = false;
    bool m_refused = false;
};

// Out of line: the entry reader's own steps stay inlined in it.
[[gnu::noinline]] KProperty* KPropertyNameIndex::Create(KObject* owner, const char* name, size_t length, uint32_t tag,
                                                        int code, KDataType* dataType, bool animatable, bool user,
                                                        bool asked, int& row) {
    // A row of the owner's set, its name its own there (one with quotes would be stored without).
    const bool rows = asked && owner == m_properties && m_rows && !m_refused && KPropertyRowTable::HoldsCode(code) &&
                      !std::memchr(name, '"', length);
    if (rows && !m_begun) {
        KPropertyRowTable* building = m_rows->Building(m_entries);
        m_begun = building && owner->BeginFileRows(building, m_entries);
        m_refused = !m_begun;
    }
    // The definition flags CreateProperty and the reader would have given the property.
    const uint32_t flags = KPropertyDef::kDynamic | KPropertyDef::kNameCopy | KPropertyDef::kTemporary |
                           (animatable ? KPropertyDef::kAnimatable : 0);
    row = rows && m_begun ? owner->AddFileRow(name, length, tag, code, dataType, flags) : -1;
    if (row >= 0) {
        return nullptr;
    }
    KProperty* property = owner->CreateProperty(name, code, dataType, animatable, user, nullptr, tag);
    if (!property && animatable) {
        property = owner->CreateProperty(name, code, dataType, false, user, nullptr, tag);
    }
    if (property && !user) {
        property->GetDef().SetFlag(KPropertyDef::kTemporary, true);
    }
    // The rows stand beside it, or end before it.
    if (property && m_begun && owner == m_properties && !owner->AddFileGap()) {
        m_rows->Settle(m_properties);
        m_begun = false;
        m_refused = true;
    }
    return property;
}

}  // namespace detail

namespace {

// Whether the first and the last `Word` of `kept` and `text` (at least one `Word` long) agree.
template <typename Word>
bool SameEnds(const char* kept, const char* text, size_t length) {
    Word keptEnds[2];
    Word textEnds[2];
    std::memcpy(&keptEnds[0], kept, sizeof(Word));
    std::memcpy(&keptEnds[1], kept + length - sizeof(Word), sizeof(Word));
    std::memcpy(&textEnds[0], text, sizeof(Word));
    std::memcpy(&textEnds[1], text + length - sizeof(Word), sizeof(Word));
    return keptEnds[0] == textEnds[0] && keptEnds[1] == textEnds[1];
}

// Whether the kept name `kept` is `text`, of `length` 1 or more: loads from each end compare
// a short name without a call.
bool SameShortName(const char* kept, const char* text, size_t length) {
    if (length >= 8) {
        // A name longer than 16 has a middle the ends do not cover.
        return SameEnds<uint64_t>(kept, text, length) &&
               (length <= 16 || std::memcmp(kept + 8, text + 8, length - 16) == 0);
    }
    if (length >= 4) {
        return SameEnds<uint32_t>(kept, text, length);
    }
    return kept[0] == text[0] && kept[length / 2] == text[length / 2] && kept[length - 1] == text[length - 1];
}

}  // namespace

static_assert(KProperty::kTypeCodeCount <= 256, "an entry type keeps its codes in a byte");

KFbxSceneFile::EntryType KFbxSceneFile::s_types[kTypeSlots];
unsigned KFbxSceneFile::s_typesGeneration = 0;

inline const KFbxSceneFile::EntryType& KFbxSceneFile::ResolveEntryType(std::string_view typeName) {
    if (s_typesGeneration != KDataType::GetRegistryGeneration()) {
        for (EntryType& slot : s_types) {
            slot.m_used = false;
        }
        s_typesGeneration = KDataType::GetRegistryGeneration();
    }
    const size_t length = typeName.size();
    const bool kept = length < sizeof(EntryType::m_name);
    const size_t at = kept && length > 0 ? (length * 8 + static_cast<unsigned char>(typeName[0]) +
                                            static_cast<unsigned char>(typeName[length - 1]) * 2 +
                                            static_cast<unsigned char>(typeName[length / 2])) %
                                               kTypeSlots
                                         : 0;
    const EntryType& slot = s_types[at];
    if (kept && slot.m_used && slot.m_length == length &&
        (length == 0 || SameShortName(slot.m_name, typeName.data(), length))) {
        return slot;
    }
    return ResolveNewEntryType(typeName, kept, at);
}

const KFbxSceneFile::EntryType& KFbxSceneFile::ResolveNewEntryType(std::string_view typeName, bool kept, size_t at) {
    EntryType& slot = s_types[at];
    const size_t length = typeName.size();
    // The look-ups take a terminated name: the slot's copy, or one of its own when it is long.
    std::string longName;
    const char* name = kept ? slot.m_name : (longName = typeName).c_str();
    if (kept) {
        std::memcpy(slot.m_name, typeName.data(), length);
        slot.m_name[length] = '\0';
        slot.m_length = static_cast<uint8_t>(length);
    }
    slot.m_dataType = KDataType::FindByName(name);
    slot.m_dataTypeCode = static_cast<uint8_t>(KDataType::GetPropertyTypeCode(slot.m_dataType));
    slot.m_entryCode = static_cast<uint8_t>(KFbxSceneFile::GetEntryTypeCode(name));
    slot.m_used = kept;
    return slot;
}

void KFbxSceneFile::ReadPropertyEntry(detail::KPropertyNameIndex& lookup, KObject* owner, const char* entryName,
                                     bool named) {
    // The texts are read as views, which stay valid until the next text read: the name, needed
    // after the type and the flags, is copied (and terminated), onto the stack when it is short.
    // It is measured once, and hashed at most once for every set it is sought in.
    char nameRoom[64];
    const char* name = entryName;
    size_t length = 0;
    if (named) {
        const std::string_view text = FieldReadSView();
        length = text.size();
        if (length < sizeof(nameRoom)) {
            std::memcpy(nameRoom, text.data(), length);
            nameRoom[length] = '\0';
            name = nameRoom;
        } else {
            m_longName = text;
            name = m_longName.c_str();
        }
    } else {
        length = std::strlen(entryName);
    }
    const EntryType& type = ResolveEntryType(FieldReadSView());
    KDataType* dataType = type.m_dataType;
    const int dataTypeCode = type.m_dataTypeCode;
    // The data-type look-up knows no "Float", "KString" or "Reference": the type-name table
    // decides for those, so that such entries keep their values, and for every entry that is
    // not animatable.
    const int entryCode = type.m_entryCode;
    bool animatable = false;
    bool user = false;
    bool marked = false;
    for (const char flag : FieldReadSView()) {
        animatable = animatable || flag == 'A';
        user = user || flag == 'U';
        marked = marked || flag == '+';
    }
    const int code = animatable && dataTypeCode != 0 ? dataTypeCode : entryCode;

    // A plain entry naming a row of a set (the owner's, else the attached one) that is not made
    // yet writes the row's cell: the row stays unmade (a flag or the user's limits make it).
    KObject* rows = lookup.GetProperties();
    const bool asked = rows && !user && !marked;
    uint32_t tag = 0;
    int row = asked ? lookup.FindOwn(name, length, tag) : -1;
    // Past a row found, the tag is wanted: made once for every set the name is sought in.
    tag = row < 0 && !tag ? KObject::HashName(name, length) : tag;
    if (asked && row < 0 && (rows = lookup.GetAttached())) {
        row = rows->FindPropertyIndex(name, tag);
    }
    KProperty* property = row >= 0 ? rows->GetPropertyIfMade(row) : asked ? nullptr : lookup.Find(name, tag);
    auto made = [&] { return property = property ? property : row >= 0 ? rows->GetProperty(row) : nullptr; };
    // A plain entry new to the set becomes a row of it, which answers as the property created here
    // would, and is made that property when asked for.
    bool fresh = false;  // a row the owner was just given
    if (!property && row < 0 && owner) {
        property = lookup.Create(owner, name, length, tag, code, dataType, animatable, user, asked, row);
        fresh = row >= 0;
        rows = fresh ? owner : rows;
    }
    if (!property && row < 0) {
        return;
    }
    if (marked) {
        property->SetFlag(KProperty::kFlagMarked, true);
    }

    double values[4] = {0.0, 0.0, 0.0, 0.0};
    int count = 0;
    switch (code) {
    case KProperty::kTypeInt:
    case KProperty::kTypeEnum:
    case KProperty::kTypeBool:
    case KProperty::kTypeAction:
    case KProperty::kTypeFloat:
    case KProperty::kTypeDouble:
        count = 1;
        break;
    case KProperty::kTypeCharPtr:
    case KProperty::kTypeString:
        if (fresh) {
            rows->SetPropertyText(row, FieldReadS());
        } else if (made()) {
            property->SetString(FieldReadS());
        }
        break;
    case KProperty::kTypeTime:
        if (fresh) {
            rows->SetPropertyTime(row, FieldReadT());
        } else if (made()) {
            property->Set(FieldReadT());
        }
        break;
    case KProperty::kTypeVector3D:
    case KProperty::kTypeColorRGB:
        count = 3;
        break;
    case KProperty::kTypeColorRGBA:
        count = 4;
        break;
    default:
        // Objects and references carry no value here; the other codes hold none we keep.
        break;
    }
    FieldReadNumbers(values, count);
    if (code == KProperty::kTypeBool || code == KProperty::kTypeAction) {
        values[0] = values[0] != 0.0 ? 1.0 : 0.0;
    }
    if (count > 0 && !property) {
        rows->SetPropertyValues(row, values, count);
    } else if (count > 0) {
        if (property->IsAnimatable()) {
            property->SetFromValues(values, 4);
        } else if (count == 1) {
            property->SetAsDouble(values[0]);
        } else {
            property->SetFromValues(values, count);
        }
    }

    if (user) {
        if (property->GetDataTypeCode() == KProperty::kTypeEnum || property->GetDataType() == KDataType::DTEnum()) {
            if (FieldReadGetRemain() >= 1) {
                if (KStringList* list = property->GetEnumList(true)) {
                    list->SetText(FieldReadS());
                }
            }
        } else if (FieldReadGetRemain() >= 2) {
            // Only number entries carry limits; others would lose their default maximum.
            const double minimum = FieldReadNumber();
            const double maximum = FieldReadNumber();
            property->SetMinMax(minimum, maximum);
        }
    }
}

bool KFbxSceneFile::ReadProperties(KObject* properties, KObject* owner, KObject* attached) {
    if (IsLayout5()) {
        FieldReadBlock(kPropertiesField, [&] {
            if (FieldReadIByName("Version", 0) > 99 && properties) {
                for (int i = 0; i < properties->GetPropertyCount(); ++i) {
                    KProperty* property = properties->GetProperty(i);
                    if (property && !property->GetFlag(KProperty::kFlagSkipPositional)) {
                        FieldReadProperty(property);
                    }
                }
            }
        });
        return true;
    }
    if (!FieldReadBegin(kProperties60Field)) {
        return true;
    }
    if (FieldReadBlockBegin()) {
        detail::KPropertyNameIndex lookup(properties, attached);
        const int entries = FieldGetInstanceCount(kPropertyField);
        if (!m_fileRows) {
            m_fileRows.reset(new (std::nothrow) detail::KFileRows);
        }
        lookup.TakeRows(m_fileRows.get(), entries > 0 ? entries : FieldGetCount());
        if (properties) {
            // Room at once for the entries that will become new properties.
            properties->ExpectEntries(entries, attached ? attached->GetPropertyCount() : 0);
        }
        const int field = FieldFind(kPropertyField);
        if (entries > 0) {
            // Opening an entry moves the field's counter to it: closing the last one read leaves
            // the counter where closing each would.
            bool read = false;
            for (int i = 0; i < entries; ++i) {
                if (FieldReadBeginInstanceOf(field, i)) {
                    ReadPropertyEntry(lookup, owner, nullptr, true);
                    read = true;
                }
            }
            if (read) {
                FieldReadEnd();
            }
        } else {
            // An older form: each field of the block is one property, named by the field.
            const int fields = FieldGetCount();
            for (int f = 0; f < fields; ++f) {
                const KString name(FieldGetName(f));
                if (FieldReadBeginByIndex(f, 0)) {
                    ReadPropertyEntry(lookup, owner, name.Buffer(), false);
                    FieldReadEnd();
                }
            }
        }
        FieldReadBlockEnd();
    }
    FieldReadEnd();
    return true;
}

bool KFbxSceneFile::FieldReadProperty(KProperty* property) {
    if (!property || property->GetFlag(KProperty::kFlagSkipPositional) || property->IsAnimatable()) {
        return false;
    }
    const KString name(property->GetName());
    if (!FieldReadBegin(name.Buffer())) {
        return false;
    }
    bool supported = true;
    double values[4] = {0.0, 0.0, 0.0, 0.0};
    switch (property->GetDataTypeCode()) {
    case KProperty::kTypeInt:
    case KProperty::kTypeBool:
    case KProperty::kTypeEnum:
        property->SetAsInt(FieldReadGetRemain() > 0 ? FieldReadI() : property->GetAsInt());
        break;
    case KProperty::kTypeDouble:
        property->SetAsDouble(FieldReadGetRemain() > 0 ? FieldReadNumber() : property->GetAsDouble());
        break;
    case KProperty::kTypeTime:
        property->Set(FieldReadT());
        break;
    case KProperty::kTypeString: {
        KString text;
        property->Get(text);
        if (FieldReadGetRemain() > 0) {
            text = FieldReadS();
        }
        property->Set(text);
        break;
    }
    case KProperty::kTypeVector4D:
    case KProperty::kTypeColorRGBA:
    case KProperty::kTypeVector3D:
    case KProperty::kTypeColorRGB: {
        const int count = property->GetValues(values, 4);
        const int wanted = property->GetDataTypeCode() == KProperty::kTypeVector3D ||
                                   property->GetDataTypeCode() == KProperty::kTypeColorRGB
                               ? 3
                               : 4;
        for (int i = 0; i < wanted && FieldReadGetRemain() > 0; ++i) {
            values[i] = FieldReadNumber();
        }
        property->SetFromValues(values, count > 0 ? count : wanted);
        break;
    }
    case KProperty::kTypeObject:
    case KProperty::kTypeReference:
        break;
    default:
        supported = false;
        break;
    }
    FieldReadEnd();
    return supported;
}

void KFbxSceneFile::FileRowsEnd::operator()(detail::KFileRows* rows) const { delete rows; }
