// KProperty: a named, typed value of an object, bound to its owner's accessors or free.
#pragma once

#include <cstdint>

#include "foundation/KPlug.h"
#include "foundation/KPropertyDef.h"

class KDataType;
class KFbxVector4;
class KObject;
class KString;
class KStringList;
class KTime;

/// A property is a plug owned by its object, so its connections and events reach the object.
/// It carries a definition (name, label, flags, data type, range, enumeration names, data-type
/// code) and, in its typed subclasses (KTypedProperty.h), a value store. A property is either
/// bound, reading through its owner's getter and writing through its owner's setter, or free,
/// its store being its value.
///
/// Typed reads and writes check the data-type code and the class's kind of value: a call that
/// does not match (a double written to a string property, say) does nothing and answers false.
/// Writes raise value event 20 before and 21 after the change; a bound property's store is
/// refreshed on its next read only.
class KProperty : public KPlug {
public:
    /// Data-type codes; GetTypeName gives their names.
    static constexpr int kTypeUnknown = 0;
    static constexpr int kTypeInt = 1;
    static constexpr int kTypeBool = 2;
    static constexpr int kTypeFloat = 3;
    static constexpr int kTypeDouble = 4;
    static constexpr int kTypeCharPtr = 5;
    static constexpr int kTypeEnum = 6;
    static constexpr int kTypeTime = 7;
    static constexpr int kTypeString = 8;
    static constexpr int kTypeObject = 9;
    static constexpr int kTypeEvent = 10;
    static constexpr int kTypeStringList = 11;
    static constexpr int kTypeVector4D = 12;
    static constexpr int kTypeVector3D = 13;
    static constexpr int kTypeColorRGB = 14;
    static constexpr int kTypeColorRGBA = 15;
    static constexpr int kTypeAction = 16;
    static constexpr int kTypeReference = 17;
    static constexpr int kTypeVectorElement = 18;
    static constexpr int kTypeCodeCount = 19;

    /// Bits of the property's flag word.
    static constexpr uint32_t kFlagMarked = 8;           ///< "+" in files, animatable user
    static constexpr uint32_t kFlagSkipPositional = 16;  ///< left out of positional blocks
    static constexpr uint32_t kFlagReadOnly = 32;        ///< set by SetReadOnly; informative

    /// Value events (NotifyValue): word1 the new value, word2 the store (20 only).
    static constexpr int kEventValueChanging = 20;
    static constexpr int kEventValueChanged = 21;
    /// State events (NotifyState).
    static constexpr int kEventRenaming = 27;      ///< word1 new name, word2 old name
    static constexpr int kEventRenamed = 28;       ///< word1 new name, word2 stored name
    static constexpr int kEventRangeChanged = 31;  ///< minimum or maximum changed

    /// A plug with an empty definition (code 0), a zero flag word, no owner.
    KProperty();
    /// Frees the texts and the enumeration-name list; then as KPlug.
    ~KProperty() override;

    const KClassInfo* GetClassInfo() const override;

    // Conversions between kinds of value.

    /// Codes 1 and 6: the int; 2 and 16: the boolean as 0 or 1; anything else 0.
    virtual int GetAsInt();
    /// Codes 1 and 6 set the int; 2 and 16 the boolean (non-zero is true). False for any
    /// other code or when the class holds no such value.
    virtual bool SetAsInt(int value);
    /// Codes 1, 2, 6 and 16: GetAsInt; codes 3 and 4: the double; anything else 0.
    virtual double GetAsDouble();
    /// Codes 1, 2, 6 and 16: SetAsInt of the value truncated toward zero and clamped to the
    /// int range (NaN gives 0); codes 3 and 4: the double. False for any other code.
    virtual bool SetAsDouble(double value);
    /// That truncation.
    static int ClampToInt(double value);

    /// The value as doubles, for readers that take numbers: one for codes 1, 2, 3, 4, 6 and 16,
    /// three for 13 and 14, four for 15. Writes at most `capacity` values; returns the count
    /// written, 0 for other codes or a null buffer.
    int GetValues(double* values, int capacity);
    /// The value from `count` doubles (missing ones count as 0): the first through SetAsDouble
    /// for the scalar codes, the components for codes 13, 14 and 15. False for other codes.
    bool SetFromValues(const double* values, int count);

    // Typed reads and writes. Each answers false, leaving `value` unchanged, when the code and
    // the class do not hold that kind of value: int for codes 1, 6, 9 and 17; bool for 2 and
    // 16; double for 3 and 4; KTime for 7; KString for 5 and 8; KFbxVector4 for 13, 14 and 15.
    // A write answers what the owner answers to event 21 (true without an owner).

    bool Get(int& value);
    bool Get(bool& value);
    bool Get(double& value);
    bool Get(KTime& value);
    bool Get(KString& value);
    /// Codes 13 and 14 give x, y and z and the store's fourth component.
    bool Get(KFbxVector4& value);
    bool Set(int value);
    bool Set(bool value);
    bool Set(double value);
    bool Set(const KTime& value);
    bool Set(const KString& value);
    /// A null text counts as empty.
    bool Set(const char* value);
    /// Codes 13 and 14 take x, y and z; their fourth component stays.
    bool Set(const KFbxVector4& value);

    /// Code 5 and 8: a copy of `text` becomes the value. False for any other code.
    bool SetString(const char* text);

    /// Copies the value of `other` when both have the same code and kind of value; the base
    /// class has none. True when a value was written; false for null, this property, or
    /// differing codes.
    virtual bool CopyValue(KProperty* other);
    /// CopyValue.
    virtual bool CopyFrom(KProperty* other);

    // Names.

    /// Renames the property. With `makeUnique`, blanks around the text are dropped (empty
    /// gives "1") and the name is made unique among the owner's properties: a clash of Light
    /// gives Light 1, then Light 2; of Light3, Light4. The owner may refuse with state event
    /// 27; then the old name stays and the answer is false. Double quotes are removed.
    virtual bool Rename(const char* text, bool makeUnique);

    /// Binds the property to `owner` (which becomes its owner plug) under a copy of `name`,
    /// without accessors: the property is free.
    void PropertyInit(const char* name, KPlug* owner);
    /// The same keeping `name` itself (`KPropertyDef::SetStaticName`): for names that outlive
    /// the property, as the literals of the built-in property sets.
    void PropertyInitStatic(const char* name, KPlug* owner);

    /// The definition and its shortcuts.
    KPropertyDef& GetDef() { return m_def; }
    const KPropertyDef& GetDef() const { return m_def; }
    /// The name; never null.
    const char* GetName() const { return m_def.GetName(); }
    /// The label; the empty text when none.
    const char* GetLabel() const { return m_def.GetLabel(); }
    void SetLabel(const char* text) { m_def.SetLabel(text); }
    bool IsAnimatable() const { return m_def.GetFlag(KPropertyDef::kAnimatable); }
    bool IsDynamic() const { return m_def.GetFlag(KPropertyDef::kDynamic); }
    bool IsUser() const { return m_def.GetFlag(KPropertyDef::kUser); }
    void SetDataTypeCode(int code) { m_def.SetDataTypeCode(code); }
    int GetDataTypeCode() const { return m_def.GetDataTypeCode(); }
    /// Stores a copy of `name` as it is and the code.
    void SetNameAndTypeCode(const char* name, int code);
    void SetDataType(KDataType* dataType) { m_def.SetDataType(dataType); }
    /// The stored data type; without one, by code: 4 "Number", 7 "Time", 12 "Vector4", 13
    /// "Vector", 14 "Color", 15 "ColorAndAlpha"; else null.
    KDataType* GetDataType() const;
    /// The enumeration-name list (see KPropertyDef::GetEnumList).
    KStringList* GetEnumList(bool create) { return m_def.GetEnumList(create); }

    // Range.

    /// Each stores a value that differs from the current one and raises state event 31; an
    /// equal value changes nothing. SetMinMax raises the event once, for either change.
    void SetMinimum(double value);
    void SetMaximum(double value);
    void SetMinMax(double minimum, double maximum);
    double GetMinimum() const { return m_def.GetMinimum(); }
    double GetMaximum() const { return m_def.GetMaximum(); }

    // Flag word.

    void SetFlag(uint32_t mask, bool on) { m_def.m_flagWord = on ? (m_def.m_flagWord | mask) : (m_def.m_flagWord & ~mask); }
    bool GetFlag(uint32_t mask) const { return (m_def.m_flagWord & mask) != 0; }
    uint32_t GetFlags() const { return m_def.m_flagWord; }
    void SetReadOnly(bool on) { SetFlag(kFlagReadOnly, on); }

    /// The owner as an object (its interface query); null without one or when it is none.
    KObject* GetOwnerObject() const;

    // References.

    bool IsReference() const { return GetDataTypeCode() == kTypeReference; }
    /// This property for any other code; for a reference its first source that is a property,
    /// or null.
    KProperty* GetReferencedProperty() const;
    /// The destinations that are properties (the references to this one); 0 and null for a
    /// sub-plug and for an index outside the list.
    int GetReferencingCount() const;
    KProperty* GetReferencingProperty(int index) const;

    // The data-type name table.

    /// The code whose name equals `name` exactly ("Vector3D" 13); 0 for any other text.
    static int GetTypeCodeByName(const char* name);
    /// The name of a code ("int" for 1); "unknown" outside 0 to 18.
    static const char* GetTypeName(int code);

protected:
    /// The kinds of value a class can hold.
    enum class ValueKind { kNone, kInt, kBool, kDouble, kTime, kString, kVector };

    /// The class's kind of value; kNone for the base.
    virtual ValueKind GetValueKind() const;
    /// Typed read into `out`, an object of the class's kind; false for the base.
    virtual bool ReadValue(void* out);
    /// Typed write of `in`, an object of the class's kind, with events 20 and 21; false for
    /// the base.
    virtual bool WriteValue(const void* in);
    /// Whether the class's kind is `kind` and the code is one of that kind.
    bool Holds(ValueKind kind) const;
    /// Whether the typed class keeps accessors where its store's place would be.
    bool IsBound() const { return m_def.m_bound; }
    void SetBound(bool on) { m_def.m_bound = on; }

    /// Runs a write: event 20 (the new value, the store), `apply(owner)`, event 21, whose
    /// answer it returns (true, without events, when nobody can hear them). The owner and the property stay locked meanwhile, so a destroy
    /// asked by a handler waits until the write is over. The events go to the owner as a
    /// plug's do (KPlug::NotifyValue), told here without a virtual call of the property's own.
    template <typename Apply>
    bool NotifyWrite(const void* value, const void* store, Apply&& apply) {
        KPlug* owner = GetOwner();
        if (IsWriteUnheard(owner)) {
            return apply(owner), true;
        }
        // The property is let go first, then the owner; either may then carry out a destroy.
        detail::ScopedPlugLock lockOwner(owner), lockProperty(this);
        TellOwner(kEventValueChanging, value, store);
        apply(owner);
        return TellOwner(kEventValueChanged, value, nullptr);
    }

private:
    // A free property's write that no handler hears runs no code but the store's: no events, no locks.
    bool IsWriteUnheard(const KPlug* owner) const;
    // The owner of the moment hears the event, locked while it does.
    bool TellOwner(int event, const void* value, const void* store) {
        KPlug* owner = GetOwner();
        if (!owner || (GetPlugFlags() & kAutoDestroy)) {
            return true;
        }
        detail::ScopedPlugLock lock(owner);
        return owner->NotifyValue(nullptr, event, this, value, store, nullptr);
    }

    KPropertyDef m_def;
};
