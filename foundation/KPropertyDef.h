// KPropertyDef: a property's definition: name, label, flags, data type, range, enum names.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/KString.h"

class KDataType;
class KStringList;

/// The descriptive half of a property. Texts are owned copies: a definition never keeps a
/// caller's pointer. The enumeration names come from a naming function or from an owned
/// string list; the two are kept apart, so asking for the list of a property that names its
/// values through a function gives a list of its own.
class KPropertyDef {
public:
    /// Definition flags.
    static constexpr uint32_t kDynamic = 1;          ///< destroyed, not disconnected, on removal
    static constexpr uint32_t kAnimatable = 2;
    static constexpr uint32_t kObjectList4 = 4;      ///< set with kObjectList8 on object lists
    static constexpr uint32_t kObjectList8 = 8;
    static constexpr uint32_t kEntity = 0x10;        ///< takes an index in entity lists
    static constexpr uint32_t kNameCopy = 32;        ///< named through SetNameCopy
    static constexpr uint32_t kUser = 64;
    static constexpr uint32_t kTemporary = 128;      ///< user flag 4, or read without "U"
    static constexpr uint32_t kNamedReference = 256; ///< reference made under a given name
    static constexpr uint32_t kEnumFunction = 512;   ///< a naming function is set

    /// The range of a definition that holds none of its own.
    static constexpr double kDefaultMinimum = 0.0;
    static constexpr double kDefaultMaximum = 100.0;

    /// Maps an enumeration value to its name; null when the value has none.
    using EnumNameFunction = const char* (*)(int value);

    /// Flags 0, empty name, no label, no data type, range 0 to 100, code 0, no enum names,
    /// entity index -1. Inline: every property, made or created, starts with one.
    KPropertyDef()
        : m_flags(0), m_dataTypeCode(0), m_name(""), m_extras(nullptr), m_entityIndex(-1), m_dataTypeIndex(0),
          m_ownsName(false), m_indexed(false), m_bound(false), m_functionOnly(false) {}
    /// Frees the texts and the enumeration-name list.
    ~KPropertyDef();

    KPropertyDef(const KPropertyDef&) = delete;
    KPropertyDef& operator=(const KPropertyDef&) = delete;

    void SetFlag(uint32_t mask, bool on) { m_flags = on ? (m_flags | mask) : (m_flags & ~mask); }
    bool GetFlag(uint32_t mask) const { return (m_flags & mask) != 0; }
    uint32_t GetFlags() const { return m_flags; }

    /// The name; never null.
    const char* GetName() const { return m_name; }
    /// Stores a copy of `text` (null counts as empty) as the name, as it is, in a block of its
    /// own; the empty name when memory runs out. Each of the three name setters counts a change
    /// of an indexed definition's name (GetIndexedRenames).
    void SetName(const char* text);
    /// Keeps `text` itself as the name, uncopied: only for texts that outlive the definition
    /// (literals and static tables, as the built-in property sets name their properties, or the
    /// room after a property in its own block).
    void SetStaticName(const char* text);
    /// Stores a copy of `text` with every double quote removed and sets kNameCopy; the empty
    /// name when memory runs out.
    void SetNameCopy(const char* text);
    /// `text` (null counts as empty) with every double quote removed, the form names are
    /// stored in; an invalid text when memory runs out.
    static KString WithoutQuotes(const char* text);

    /// The label; the empty text when there is none.
    const char* GetLabel() const;
    /// Stores a copy of `text`; an empty or null text removes the label, as does a lack of
    /// memory for the copy.
    void SetLabel(const char* text);

    KDataType* GetDataType() const;
    /// A type that is none of the static ones is lost (null) when memory runs out.
    void SetDataType(KDataType* dataType);

    int GetDataTypeCode() const { return m_dataTypeCode; }
    void SetDataTypeCode(int code) { m_dataTypeCode = code; }

    double GetMinimum() const;
    double GetMaximum() const;
    void SetRange(double minimum, double maximum);

    /// Stores the naming function; kEnumFunction is set when it is present, cleared for null.
    void SetEnumNameFunction(EnumNameFunction function);
    EnumNameFunction GetEnumNameFunction() const;
    /// The enumeration-name list; with `create`, an empty one is made when there is none.
    /// Null without one (or when memory runs out).
    KStringList* GetEnumList(bool create);
    /// The name of enumeration value `value`: the naming function's answer when one is set,
    /// else item `value` of the list; null when there is none.
    const char* GetEnumName(int value) const;

    /// A 64-bit hash of the `length` bytes at `name` for indexes of names: property names as
    /// they are, or, with `foldCase`, channel names, which compare ignoring the case of ASCII
    /// letters. The process's own seed keeps names chosen to crowd one place of an index in one
    /// run from crowding it in another.
    static uint64_t HashName(const char* name, size_t length, bool foldCase);

    /// Marks the definition as held by an object's index of property names (`KObject`): a
    /// change of its name is then counted by GetIndexedRenames. Never cleared; a mark left on a
    /// definition no index holds any more only costs indexes a rebuild.
    void SetIndexed() { m_indexed = true; }
    /// How many times the name of a definition marked SetIndexed changed since the program
    /// started: an index of names compares it with the count it was made at to know it still
    /// holds.
    static uint64_t GetIndexedRenames() { return s_indexedRenames; }

    /// The index that an entity list gave the property; -1 when none.
    int GetEntityIndex() const { return m_entityIndex; }
    /// Stores an entity index; values outside 0 to 32767 are stored as -1.
    void SetEntityIndex(int index);

private:
    // What few definitions hold: a label, a range other than 0 to 100, enumeration names.
    struct Extras;

    // Keeps `name` (owned: a block of our own, freed with the definition or the next name).
    void AdoptName(const char* name, bool owned);
    // Counts the rename of an indexed definition.
    void CountRename() const {
        if (m_indexed) {
            ++s_indexedRenames;
        }
    }

    static inline uint64_t s_indexedRenames = 0;
    // The extras, made when absent (taking a function kept alone in); null when memory runs out.
    Extras* MakeExtras();
    // The extras; null when there are none, or only a naming function.
    Extras* GetExtras() const { return m_functionOnly ? nullptr : m_extras; }

    // A node holds dozens of definitions and few have a label, a range of their own or
    // enumeration names: those are made when set, the small fields share words, the data type is
    // the place of a static one (others live in the extras), and the name is a pointer (a literal
    // of the built-in sets, or a copy of exactly its length) instead of a string with inline room.
    uint32_t m_flags;
    int m_dataTypeCode;
    const char* m_name;
    // The extras, or the naming function alone (m_functionOnly): most definitions with an extra
    // have only that one (the built-in enumerations), and keep it without a block.
    union {
        Extras* m_extras;
        EnumNameFunction m_function;
    };
    int16_t m_entityIndex;
    uint8_t m_dataTypeIndex;  // 0 none; else 1 + its index among the static types, or kOtherType
    bool m_ownsName : 1;
    bool m_indexed : 1;
    bool m_bound : 1;  // the typed property keeps accessors (KTypedProperty)
    bool m_functionOnly : 1;
    // The flag word of the property holding the definition, in the room left at its end.
    uint32_t m_flagWord = 0;
    friend class KProperty;
};
