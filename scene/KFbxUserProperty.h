// KFbxUserProperty: the scene model's handle on one named, typed value of a scene object.
#pragma once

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
    /// `set`: one whose property died). Inline: a listing builds one for each of a node's 54.
    __attribute__((always_inline)) KFbxUserPropertyView(const KObject* set, int index)
        : m_property(set ? set->GetPropertyIfMade(index) : nullptr), m_listed(true) {
        // A row not made yet is read from the set; a property that died answers as none.
        m_rowName = !m_property && set ? set->GetPropertyName(index) : nullptr;
        if (m_rowName) {
            m_set = set;
            m_row = index;
        }
    }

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

/// The manager's user properties in the order they were made. An entry is a user property of
/// its own, a run of an object's first user properties (positions the object answers and makes
/// when first asked for, KFbxObject::ListViews), or a run whose object has ended: those answer
/// as user properties whose property has died, each made when first asked for. Counts, indices
/// and name searches go over a run's positions as if each were listed.
class KUserPropertyList final : public KOwnedPointerListBase {
public:
    explicit KUserPropertyList(KFbxManager* manager) : m_manager(manager) {}
    ~KUserPropertyList() override { DisposeAll(); }
    KUserPropertyList(const KUserPropertyList&) = delete;
    KUserPropertyList& operator=(const KUserPropertyList&) = delete;

    /// User properties listed, a run's counted one by one.
    int GetCount() const override { return m_count; }
    /// The user property at `index` (a run's made when asked for); null outside.
    KFbxUserProperty* Get(int index);
    /// The first listed user property named `name` (KString equality); null when none.
    KFbxUserProperty* FindByName(const char* name);
    /// Appends a user property the list then owns; false (and deleted) when memory runs out.
    bool Add(KFbxUserProperty* userProperty);
    /// Appends `object`'s positions `first` to `first + count - 1`; the entry's index, -1 when
    /// memory runs out.
    int AddRun(KFbxObject* object, int first, int count);
    /// Unlists and deletes `userProperty`; false, nothing touched, when it is not listed.
    bool Dispose(KFbxUserProperty* userProperty);
    /// Deletes every user property, the first first; objects whose runs are listed keep their
    /// positions, which hold nothing from then on.
    void DisposeAll() override;
    /// Room for the place an object's user property just made takes when its object ends;
    /// false when memory runs out. ForgetRoom gives back that of `count` of them.
    bool KeepRoom();
    void ForgetRoom(int count) { m_room -= 2 * count; }
    /// `object` is ending: the user properties made of its runs take places of their own, the
    /// others answer as ones whose property has died. `hint`: where its first run was listed.
    void EndRunsOf(KFbxObject& object, int hint);

private:
    struct Entry {
        KFbxUserProperty* m_made;  // a user property of its own; null for a run
        KFbxObject* m_object;      // a run's object; null once it has ended
        int m_first;               // the object's position of the run's first
        int m_count;               // 1 for a user property of its own
    };

    // Brings the entry and its first index for `index` into the cursor; false outside.
    bool Seek(int index);
    // Room for `more` entries beyond those kept for ending objects.
    bool HaveRoom(int more);
    // Entry `at`, a run, becomes its first `offset` positions, `middle` (null: none) and the
    // rest, each part there when it holds any, in room had before; the index of the rest.
    int Split(int at, int offset, KFbxUserProperty* middle);
    // Whether `userProperty` is a made one of the run at `at`: its position then holds nothing
    // and leaves the run.
    bool DropFromRun(int at, const KFbxUserProperty* userProperty);
    // Entry `at`, a run of an ending object, becomes its made user properties between runs of
    // ended ones.
    void EndRun(int at);
    // The positions of entry `at` when it is a run of `object`, which then ends; else 0.
    int EndIfOf(int at, const KFbxObject& object) {
        const int count = m_entries[at].m_object == &object ? m_entries[at].m_count : 0;
        if (count > 0) {
            EndRun(at);
        }
        return count;
    }

    KArray<Entry> m_entries;
    KFbxManager* m_manager;
    int m_count = 0;
    // Entries kept free: two for each user property made of a listed object's run (its own and
    // the ended run after it, when that object ends), so an object's end needs no memory.
    int m_room = 0;
    // The entry the last index fell in and the index of its first listed user property, so a
    // walk of every index costs one pass; any change of the entries resets it.
    int m_cursorEntry = 0;
    int m_cursorFirst = 0;
};

}  // namespace detail
