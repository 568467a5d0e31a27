// KFbxUserProperty: the scene model's handle on one named, typed value of a scene object.
#pragma once

#include <cstdint>
#include <cstddef>
#include <memory>
#include <new>

#include "foundation/KArray.h"
#include "foundation/KFbxPropertyHandler.h"
#include "foundation/KPlugHandle.h"
#include "foundation/KSlabAllocator.h"
#include "foundation/KString.h"
#include "scene/KOwnedPointerList.h"

class KFbxColor;
class KFbxManager;
class KFbxObject;
class KFbxUserPropertyView;
class KPropertyDef;
class KProperty;

namespace detail {
class KFbxUserPropertyGroup;
class KUserPropertyList;
}  // namespace detail

/// Either wraps a property of an object's property set or, until a property handler makes one
/// for it, carries a definition of its own (name, type, label, limits, flags). Values always go
/// through the property: without one the value operations do nothing. The property is held
/// weakly: once it dies the user property answers as one without a property.
///
/// Only the manager constructs and destroys user properties. No operation reports an error.
class KFbxUserProperty final : public detail::UserPropertyRecord, public KSlabAllocated<KFbxUserProperty> {
public:
    /// Types.
    static constexpr int kUnidentified = 0;
    static constexpr int kBool = 1;
    static constexpr int kReal = 2;
    static constexpr int kColor = 3;
    static constexpr int kInteger = 4;
    static constexpr int kVector = 5;

    /// Flags.
    static constexpr int kAnimatable = 1;
    static constexpr int kUser = 2;
    static constexpr int kTemporary = 4;

    KFbxUserProperty(const KFbxUserProperty&) = delete;
    KFbxUserProperty& operator=(const KFbxUserProperty&) = delete;

    /// The type's name ("Unidentified", "Bool", "Real", "Color", "Integer", "Vector"); null for
    /// any other value.
    static const char* TypeName(int type);
    /// The type named exactly (case-sensitive) by `name`; 0 for null and any other text.
    static int TypeOfName(const char* name);

    /// The property's name; without one the definition's; with neither "".
    KString GetName() const override;
    /// The property's label; without one the definition's; with neither "". With
    /// `fallBackToName` an empty label gives the name.
    KString GetLabel(bool fallBackToName) const override;
    /// With a property, by its data-type code (2 Bool; 3, 4 Real; 14, 15 Color; 1 Integer; 13
    /// Vector; others 0); without one the definition's type; with neither 0.
    int GetType() const;
    /// Whether `property` is not null and is the wrapped property.
    bool IsProperty(const KProperty* property) const;
    /// The wrapped property; null when there is none or it has died.
    KProperty* GetProperty() const override;
    /// The manager that made the user property.
    KFbxManager* GetManager() const { return m_manager; }
    /// Stores the property set told after every value change (null: nobody). Held weakly.
    void SetOwner(KFbxPropertyHandler* owner) override { m_owner.Set(owner); }
    /// The property set told of value changes; null when none or it has died.
    KFbxPropertyHandler* GetOwner() const { return static_cast<KFbxPropertyHandler*>(m_owner.GetPlug()); }

    /// Sets or clears `mask`'s bits in the definition, and their mapped bits (1 animatable, 2
    /// user, 4 temporary) in the property definition's flags.
    void SetFlag(int mask, bool on);
    /// With a property only 1, 2 and 4 are recognised (others: false); without one, whether
    /// the definition shares a bit with `flag`; with neither false.
    bool GetFlag(int flag) const override;

    /// Store into the definition and into the property, where there is one.
    void SetMinLimit(double value);
    void SetMaxLimit(double value);
    /// The property's limits; without one the definition's; with neither minus or plus
    /// infinity.
    double GetMinLimit() const;
    double GetMaxLimit() const;

    /// Value writes: each does nothing without a property; a write that applies tells the owner.
    void SetDefaultBool(bool value);
    void SetDefaultInteger(int value);
    void SetDefaultReal(double value);
    /// Colour properties only (alpha of a ColorRGBA value set to 1); others: nothing.
    void SetDefaultColor(const KFbxColor& color);
    /// Colour properties: the clamped colour (x, y, z, 1); Vector3D: (x, y, z, 1); others:
    /// nothing.
    void SetDefaultVector(double x, double y, double z);
    /// Value reads: without a property (or of another kind) the output stays as it was.
    void GetDefaultBool(bool& value) const;
    void GetDefaultInteger(int& value) const;
    void GetDefaultReal(double& value) const;
    /// Red, green and blue of a colour property; the output's alpha is left as it was.
    void GetDefaultColor(KFbxColor& color) const;
    /// Colour properties: red, green, blue; Vector3D: x, y, z.
    void GetDefaultVector(double& x, double& y, double& z) const;

    /// Links the user property to `property` (null unlinks it); for property handlers.
    void SetProperty(KProperty* property) override;
    /// The name of the data type of the definition's type; for property handlers.
    const char* GetDataTypeName() const override;

    /// GetFlag of a user property wrapping `property` (null: one whose property has died).
    static bool PropertyHasFlag(const KProperty* property, int flag);
    /// Its answers, read in place.
    KFbxUserPropertyView View() const;

private:
    friend class KFbxManager;
    friend class KFbxObject;
    friend class detail::KFbxUserPropertyGroup;
    friend class detail::KUserPropertyList;
    friend class KFbxUserPropertyView;

    struct Definition {
        KString m_name;
        int m_type;
        KString m_label;
        double m_minimum;
        double m_maximum;
        int m_flags;
    };

    // From a definition; the manager checks that the definition record was made.
    KFbxUserProperty(KFbxManager* manager, const char* name, const char* typeName,
                     const char* label);
    // Wrapping an existing property.
    KFbxUserProperty(KFbxManager* manager, KProperty* property);
    ~KFbxUserProperty();

    // Tells the owner of a value change.
    void Notify();

    KPlugHandle m_property;
    KPlugHandle m_owner;
    std::unique_ptr<Definition> m_definition;
    KFbxManager* m_manager;
    // The group that made it, when it stands for one of an object's first user properties.
    detail::KFbxUserPropertyGroup* m_group = nullptr;
};

/// What a user property answers, read in place from its property (or definition): a listing
/// makes none and copies no text. Valid while the user property and its property stay as they
/// are; a view of none (IsListed false) answers as one with neither property nor definition.
class KFbxUserPropertyView {
public:
    KFbxUserPropertyView() = default;
    KFbxUserPropertyView(KProperty* property, const KFbxUserProperty* record)
        : m_property(property), m_definition(record ? record->m_definition.get() : nullptr), m_listed(true) {}
    /// The user property of `set`'s property at `index`, a row read in place while not made (null
    /// `set`: one whose property died).
    KFbxUserPropertyView(const KObject* set, int index);

    /// Whether it stands for a user property (not a destroyed one, nor one out of range).
    bool IsListed() const { return m_listed; }
    /// As KFbxUserProperty's getters; texts stay valid while the user property stands unchanged.
    const char* GetName() const;
    const char* GetLabel(bool fallBackToName) const;
    int GetType() const;
    bool GetFlag(int flag) const;
    double GetMinLimit() const;
    double GetMaxLimit() const;
    void GetDefaultBool(bool& value) const;
    void GetDefaultInteger(int& value) const;
    void GetDefaultReal(double& value) const;
    void GetDefaultColor(KFbxColor& color) const;
    void GetDefaultVector(double& x, double& y, double& z) const;

private:
    int GetCode() const;
    int GetValues(double* values) const;
    // GetAsInt (`integer`) or GetAsDouble of the property or row.
    double GetAsDouble(bool integer) const;

    KProperty* m_property = nullptr;
    const KFbxUserProperty::Definition* m_definition = nullptr;
    const KObject* m_set = nullptr;  // with m_row and its name: a row not made
    int m_row = -1;
    const char* m_rowName = nullptr;
    bool m_listed = false;
};

inline KFbxUserPropertyView KFbxUserProperty::View() const { return KFbxUserPropertyView(GetProperty(), this); }
inline KString KFbxUserProperty::GetName() const { return KString(View().GetName()); }
inline KString KFbxUserProperty::GetLabel(bool fallBackToName) const { return KString(View().GetLabel(fallBackToName)); }
inline int KFbxUserProperty::GetType() const { return View().GetType(); }
inline bool KFbxUserProperty::GetFlag(int flag) const { return View().GetFlag(flag); }
inline double KFbxUserProperty::GetMinLimit() const { return View().GetMinLimit(); }
inline double KFbxUserProperty::GetMaxLimit() const { return View().GetMaxLimit(); }
inline void KFbxUserProperty::GetDefaultBool(bool& value) const { View().GetDefaultBool(value); }
inline void KFbxUserProperty::GetDefaultInteger(int& value) const { View().GetDefaultInteger(value); }
inline void KFbxUserProperty::GetDefaultReal(double& value) const { View().GetDefaultReal(value); }
inline void KFbxUserProperty::GetDefaultColor(KFbxColor& color) const { View().GetDefaultColor(color); }
inline void KFbxUserProperty::GetDefaultVector(double& x, double& y, double& z) const { View().GetDefaultVector(x, y, z); }

namespace detail {

/// The user properties an object gives the properties of its set when it is built (a node's 54),
/// and those the reader's references give the properties after them (or the whole set, for an
/// object that has none, as materials and textures are read), standing at the front of
/// its list and in the manager's list, made one by one when first asked for: until then every
/// count, search and flag test answers from the properties themselves, as the user properties
/// would. Owned by the manager's list, as they would be; the object points at it while it lives.
/// Position i wraps the set's property i as the set stood when the position was added (the
/// object makes them all before its set's order changes); once the object has ended, or its set
/// is being destroyed, those not made answer as user properties whose property has died.
class KFbxUserPropertyGroup : public KSlabAllocated<KFbxUserPropertyGroup> {
public:
    /// The first `owned` positions tell the object's set of their changes.
    KFbxUserPropertyGroup(KFbxObject* object, KFbxManager* manager, int count, int owned)
        : m_object(object), m_manager(manager), m_count(count), m_owned(owned) {}
    ~KFbxUserPropertyGroup();

    KFbxUserPropertyGroup(const KFbxUserPropertyGroup&) = delete;
    KFbxUserPropertyGroup& operator=(const KFbxUserPropertyGroup&) = delete;

    /// Positions, as the object counts them.
    int GetCount() const { return m_count; }
    /// Whether no position was made (nor destroyed): each wraps the set's property of its index.
    bool IsUntouched() const { return m_made == nullptr; }
    /// Positions the manager still lists: those it has not destroyed.
    int GetListedCount() const { return m_count - m_destroyed; }
    /// The user property at `position`, made when first asked for; null outside, for one the
    /// manager destroyed, or when memory runs out.
    KFbxUserProperty* Get(int position);
    /// The answers of the user property at `position`, read without making it; a view of none
    /// outside and for one destroyed (or lost).
    KFbxUserPropertyView ViewAt(int position) const;
    /// The position of the user property (not destroyed) wrapping `property`; -1 when none.
    int FindByProperty(const KProperty* property) const;
    /// Positions still listed whose flag test (GetFlag) holds, answered from the properties
    /// without making any.
    int CountWithFlag(int flag) const;
    /// Marks in `wrapped` (`size` entries, one per property of `set`, the object's set) each
    /// property that a position still listed wraps, without making any.
    void MarkWrapped(KFbxPropertyHandler& set, char* wrapped, int size) const;
    /// The `listed`-th position the manager still lists (0 the first); -1 outside.
    int PositionOfListed(int listed) const;
    /// The first position whose user property is named `name`, found by the set's search by
    /// name while each position still wraps the set's property of its index; -1 when none, -2
    /// when that search cannot tell.
    int FindByName(const char* name) const;

    /// Stands for the set's next `more` properties too (no owner told of their changes) when it
    /// is the manager's last entry and none of its own was made; false, nothing changed, else.
    bool Grow(int more);
    /// Makes every position not made yet (the object's set is about to change its order);
    /// those that cannot be had answer null from then on.
    void MakeAll();
    /// The object has ended: positions not made answer as user properties whose property died.
    void EndObject() { m_object = nullptr; }
    /// The manager destroys a user property made here: its position answers null from then on
    /// and leaves the manager's count. False when it is not one of this group's.
    bool Destroy(KFbxUserProperty* userProperty);

private:
    friend class KUserPropertyList;

    // Marks of m_made entries that hold no user property.
    static KFbxUserProperty* Lost() { return reinterpret_cast<KFbxUserProperty*>(uintptr_t{1}); }
    static KFbxUserProperty* Destroyed() { return reinterpret_cast<KFbxUserProperty*>(uintptr_t{2}); }
    static bool IsMark(const KFbxUserProperty* entry) { return entry == Lost() || entry == Destroyed(); }

    // The object's set, which the positions not made follow; null once the object has ended or
    // its set is going.
    KFbxPropertyHandler* FollowedSet() const;
    // The entries of made positions; made on the first; false when memory runs out.
    bool HasRoom();

    KFbxObject* m_object;
    KFbxManager* m_manager;
    int m_count;
    int m_owned;  // the positions before this one tell the object's set of their changes
    int m_destroyed = 0;
    KUserPropertyList* m_list = nullptr;  // the manager's list that holds it
    KFbxUserProperty** m_made = nullptr;  // by position; null entries are not made yet
    mutable int m_hint = 0;               // where FindByProperty looks first
    bool m_inStep = true;                 // each position wraps the set's property of its index
};

/// The manager's user properties in the order they were made: each entry a user property of
/// its own or a group standing for an object's first ones. Counts, indices and name searches run
/// over the groups' positions as if each were listed; a group's user property is destroyed
/// through its group.
class KUserPropertyList final : public KOwnedPointerListBase {
public:
    KUserPropertyList() = default;
    ~KUserPropertyList() override { DisposeAll(); }
    KUserPropertyList(const KUserPropertyList&) = delete;
    KUserPropertyList& operator=(const KUserPropertyList&) = delete;

    /// User properties listed, a group's counted one by one.
    int GetCount() const override { return m_count; }
    /// The user property at `index` (a group's made when asked for); null outside.
    KFbxUserProperty* Get(int index);
    /// The first listed user property named `name` (KString equality); null when none.
    KFbxUserProperty* FindByName(const char* name);
    /// Appends a user property the list then owns; false (and deleted) when memory runs out.
    bool Add(KFbxUserProperty* userProperty);
    /// Appends a group the list then owns; false (and deleted) when memory runs out.
    bool AddGroup(KFbxUserPropertyGroup* group);
    /// Unlists and deletes `userProperty`; false, nothing touched, when it is not listed.
    bool Dispose(KFbxUserProperty* userProperty);
    /// Deletes every user property and group, the first first.
    void DisposeAll() override;
    /// Counts `more` user properties for `group` when it is the last entry; false otherwise.
    bool GrowLast(const KFbxUserPropertyGroup* group, int more);

private:
    // An entry: a user property, or a group with bit 0 set.
    static bool IsGroup(uintptr_t entry) { return (entry & 1) != 0; }
    static KFbxUserPropertyGroup* GroupOf(uintptr_t entry) {
        return reinterpret_cast<KFbxUserPropertyGroup*>(entry & ~uintptr_t{1});
    }
    static int ListedIn(uintptr_t entry) { return IsGroup(entry) ? GroupOf(entry)->GetListedCount() : 1; }
    // Brings the entry and its first index for `index` into the cursor; false outside.
    bool Seek(int index);

    KArray<uintptr_t> m_entries;
    int m_count = 0;
    // The entry the last index fell in and the index of its first listed user property, so a
    // walk of every index costs one pass; any change of the entries resets it.
    int m_cursorEntry = 0;
    int m_cursorFirst = 0;
};

}  // namespace detail
