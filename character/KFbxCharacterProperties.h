// KFbxCharacterProperties: a character's settings, solving parameters and links as properties.
#pragma once

#include <cstdint>

#include "character/KFbxCharacterPropertyList.h"
#include "foundation/KFbxVector4.h"
#include "foundation/KProperty.h"
#include "foundation/KPropertyObjectList.h"
#include "foundation/KTypedProperty.h"
#include "scene/KFbxTakeNodeContainer.h"

class KFbxCharacter;

namespace detail {

struct CharacterPropertyRow;

/// The index of each typed property in the set, known at compile time:
/// `kCharacterPropertyWeight` is 2.
enum CharacterPropertyIndex : int {
#define VELMORA_CHARACTER_INDEX(name, ...) kCharacterProperty##name,
    VELMORA_CHARACTER_PROPERTIES(VELMORA_CHARACTER_INDEX)
#undef VELMORA_CHARACTER_INDEX
    kCharacterPropertyEnd
};

/// A "bool" property whose value is a byte, as files store it: the set's accessors keep any
/// byte (2 reads back 2); typed reads see non-zero as true and typed writes store 0 or 1.
class KPropertyByte : public KProperty {
public:
    using Setter = void (*)(KPlug* owner, const unsigned char& value);

    KPropertyByte() { SetDataTypeCode(kTypeBool); }

    using KProperty::PropertyInit;
    /// Binds the property to `owner` under a copy of `name`, writing through `setter` (null:
    /// into the store).
    void PropertyInit(const char* name, KPlug* owner, Setter setter) {
        KProperty::PropertyInit(name, owner);
        m_setter = setter;
    }
    /// Writes through `setter` from now on (null: into the store).
    void SetSetter(Setter setter) { m_setter = setter; }
    Setter GetSetter() const { return m_setter; }
    /// Keeps the value in `store` from now on, a cell of the owning set.
    void ShareStore(unsigned char* store) { m_store = store; }
    unsigned char GetCachedValue() const { return *m_store; }
    void SetCachedValue(unsigned char value) { *m_store = value; }

protected:
    ValueKind GetValueKind() const override { return ValueKind::kBool; }
    bool ReadValue(void* out) override;
    bool WriteValue(const void* in) override;

private:
    unsigned char m_value = 0;
    unsigned char* m_store = &m_value;
    Setter m_setter = nullptr;
};

/// A typed property whose setter is kept in the property itself (none: writes go to the store)
/// rather than in accessors allocated apart for each: a character has a hundred setters.
template <typename Base, typename T>
class KPropertyMirror : public Base {
public:
    using Setter = void (*)(KPlug* owner, const T& value);

    using Base::PropertyInit;
    /// Binds the property to `owner` under a copy of `name`, writing through `setter`.
    void PropertyInit(const char* name, KPlug* owner, Setter setter) {
        KProperty::PropertyInit(name, owner);
        m_setter = setter;
    }
    /// Writes through `setter` from now on (null: into the store).
    void SetSetter(Setter setter) { m_setter = setter; }

protected:
    bool WriteValue(const void* in) override {
        const T sent = *static_cast<const T*>(in);
        return this->NotifyWrite(&sent, &this->GetCachedValue(), [this, &sent](KPlug* owner) {
            if (m_setter && owner) {
                m_setter(owner, sent);
            } else {
                this->SetCachedValue(sent);
            }
        });
    }

private:
    Setter m_setter = nullptr;
};

/// The value cells of a character's typed properties, by kind, each kind's in index order.
struct KFbxCharacterValues {
    KPropertyVector3DValue m_vectors[2];
    KPropertyDoubleValue m_doubles[137];
    KPropertyIntValue m_enums[26];
    unsigned char m_bytes[26] = {};
};

}  // namespace detail

/// The property set of a character. It lists 383 properties: 191 typed ones (indices 0 to 190,
/// in the fixed order of files: "Active", "Lock", "Weight", then the solving parameters), the
/// 187 link lists "<link name>Link" by increasing link id (tag: the id), and the object lists
/// "SourceObject", "DestinationObject", "Actor", "Character", "ControlSet".
///
/// Properties that mirror a solving parameter pass what their setter is given on to the
/// character's parameters by row (limited where a range applies); at construction the set
/// pulls the character's values in once. Read-only properties have no setter; a typed write
/// still changes their value. Connecting a node's property set to a link list sets the link's
/// node, disconnecting it clears it; link lists refuse sets of other objects. Connecting a
/// control-set plug's set to "ControlSet" fills the character's control set.
///
/// Accessors go by name (GetWeight, SetWeight) or by typed-property index (FindTypedProperty,
/// detail::kCharacterPropertyWeight); an index of another kind, or of a read-only property
/// for the setters, answers 0 or false and changes nothing.
///
/// Every property is a row of the class (KObject::UseRows): a typed one keeps its value in a
/// cell of the set, and its property, made when first asked for (GetProperty, FindPropertyByName),
/// shares the cell and writes through its setter; a value a reader writes into a row not made
/// (SetPropertyValues) goes through the same setter. A list is made when first asked for, so a
/// character holds the link lists a file connects and no others.
class KFbxCharacterProperties : public detail::ContainerPropertyHandler, private detail::KFbxCharacterValues {
public:
    static constexpr int kTypedCount = 191;
    static constexpr int kLinkPropertyCount = 187;
    static constexpr int kListCount = 5;
    static constexpr int kPropertyCount = kTypedCount + kLinkPropertyCount + kListCount;
    static_assert(detail::kCharacterPropertyEnd == kTypedCount, "one index per typed property");
    /// The object lists, in order.
    enum ObjectList { kSourceObject, kDestinationObject, kActor, kCharacter, kControlSet };

    /// Builds the set for `owner` (whose parameters and links exist); without an owner the set
    /// is left empty (IsComplete false).
    explicit KFbxCharacterProperties(KFbxCharacter* owner);
    ~KFbxCharacterProperties() override;

    const KClassInfo* GetClassInfo() const override { return KClassId::GetClassInfo(KClassIds::KFbxCharacterProperties); }
    bool IsComplete() const;
    KFbxCharacter* GetCharacter() const { return m_character; }

    /// The index of the typed property named exactly `name`; -1 when none.
    static int FindTypedProperty(const char* name);
    /// The name of typed property `index`; null out of range.
    static const char* GetTypedPropertyName(int index);

    /// Values of bool, enumeration, double and vector properties (a vector's w is always 1.0).
    unsigned char GetByte(int index) const;
    int GetEnum(int index) const;
    double GetDouble(int index) const;
    KFbxVector4 GetVector(int index) const;
    /// Store the value (limited where the property has a range) and pass it on to the
    /// mirrored parameter. No value events: the property system's typed set raises those.
    bool SetByte(int index, unsigned char value);
    bool SetEnum(int index, int value);
    bool SetDouble(int index, double value);

    /// Get<Property> and Set<Property> for each typed property by name (for "Weight":
    /// GetWeight, SetWeight), onto the accessors above by the property's index. Values are
    /// as there: a "bool" is the byte stored, a vector's w is 1.0; setters limit and pass on
    /// alike. Read-only properties have no setter. On an incomplete set getters answer 0 (a
    /// vector (0, 0, 0, 1)) and setters change nothing.
#define VELMORA_CHARACTER_TYPE_Byte unsigned char
#define VELMORA_CHARACTER_TYPE_Enum int
#define VELMORA_CHARACTER_TYPE_Double double
#define VELMORA_CHARACTER_TYPE_Vector KFbxVector4
#define VELMORA_CHARACTER_SETTER_ReadOnly(name, kind)
#define VELMORA_CHARACTER_SETTER_Writable(name, kind)                                                      \
    void Set##name(VELMORA_CHARACTER_TYPE_##kind value) { Set##kind(detail::kCharacterProperty##name, value); }
#define VELMORA_CHARACTER_ACCESSORS(name, kind, access, ...)                                               \
    VELMORA_CHARACTER_TYPE_##kind Get##name() const { return Get##kind(detail::kCharacterProperty##name); } \
    VELMORA_CHARACTER_SETTER_##access(name, kind)
    VELMORA_CHARACTER_PROPERTIES(VELMORA_CHARACTER_ACCESSORS)
#undef VELMORA_CHARACTER_ACCESSORS
#undef VELMORA_CHARACTER_SETTER_Writable
#undef VELMORA_CHARACTER_SETTER_ReadOnly
#undef VELMORA_CHARACTER_TYPE_Vector
#undef VELMORA_CHARACTER_TYPE_Double
#undef VELMORA_CHARACTER_TYPE_Enum
#undef VELMORA_CHARACTER_TYPE_Byte

    /// The object list `list`, made when not made yet; null out of range or when memory runs out.
    KPropertyObjectList* GetObjectList(int list);
    /// The list of link `id`, made when not made yet; null for ids without a name, out of
    /// range, or when memory runs out.
    KPropertyObjectList* GetLinkList(int id) const;
    /// The same when it is made already (a list not made has no connection); null otherwise.
    KPropertyObjectList* GetMadeLinkList(int id) const;

    /// Copies the character's parameter values and modes into the mirroring properties.
    void UpdateFromCharacter();

    /// Link lists set and clear link nodes; "ControlSet" takes a plug in; then as the base.
    bool NotifyConnection(const KPlugChain* chain, int event, KPlug* plug, int index, KPlug* other,
                          uint32_t flags, KPlug* extra) override;

protected:
    /// A typed row's property shares its cell and writes through the set's setter.
    KProperty* NewRowProperty(int index) const override;
    /// A reader's value in a typed row's cell goes through the setter, as a made property's.
    void OnRowWritten(int index) override;

private:
    // The set's row of `index` when it is of `kind` (and settable with `settable`); else null.
    const detail::CharacterPropertyRow* RowOf(int index, int kind, bool settable) const;
    int LinkIdOf(const KPlug* plug) const;
    // The made list of property `index`, still the row's; null otherwise.
    KPropertyObjectList* MadeList(int index) const;

    KFbxCharacter* m_character;
    RowBits<kPropertyCount> m_rowBits;
};
