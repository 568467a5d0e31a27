// KFbxUserProperty: the scene model's handle on one named, typed value of a scene object.
#pragma once

#include <cstdint>
#include <cstddef>
#include <memory>
#include <new>

#include "foundation/KFbxPropertyHandler.h"
#include "foundation/KPlugHandle.h"
#include "foundation/KString.h"
#include "scene/KFirstIndexTable.h"

class KFbxColor;
class KFbxManager;
class KFbxObject;
class KProperty;

/// Either wraps a property of an object's property set or, until a property handler makes one
/// for it, carries a definition of its own (name, type, label, limits, flags). Values always go
/// through the property: without one the value operations do nothing. The property is held
/// weakly: once it dies the user property answers as one without a property.
///
/// Only the manager constructs and destroys user properties. No operation reports an error.
class KFbxUserProperty final : public detail::UserPropertyRecord {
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

    /// Storage from a slab shared by every user property (a node makes dozens at once): the
    /// throwing form throws std::bad_alloc, the nothrow form answers null when no room can be
    /// had.
    static void* operator new(size_t size);
    static void* operator new(size_t size, const std::nothrow_t&) noexcept;
    static void operator delete(void* block, size_t size) noexcept;
    static void operator delete(void* block, const std::nothrow_t&) noexcept;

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
    /// The handle the user property was linked with (empty without a property; it may name a
    /// property that has died since).
    const KPlugHandle& GetPropertyHandle() const { return m_property; }
    /// How many times any user property was linked to a different property (SetProperty)
    /// since the program started; indexes by property compare it to know they still hold.
    static uint64_t GetRelinkCount();
    /// The manager that made the user property.
    KFbxManager* GetManager() const { return m_manager; }
    /// Stores the property set told after every value change (null: nobody). Held weakly.
    void SetOwner(KFbxPropertyHandler* owner) override;
    /// The property set told of value changes; null when none or it has died.
    KFbxPropertyHandler* GetOwner() const;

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

private:
    friend class KFbxManager;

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

    bool HasDefinition() const { return m_definition != nullptr; }
    // Tells the owner of a value change.
    void Notify();

    KPlugHandle m_property;
    KPlugHandle m_owner;
    std::unique_ptr<Definition> m_definition;
    KFbxManager* m_manager;
};

namespace detail {

/// The user properties of one object by the property each wraps, for loops that ask
/// FindUserPropertyByProperty of every property of a set (each a search of the whole list, so
/// quadratic per object). Find answers exactly as the object would: the table follows the
/// object's list as it grows and is built again when any user property has been linked anew
/// since; a doubtful hit, or no memory for the table, falls back on the object's search.
class UserPropertyIndex {
public:
    explicit UserPropertyIndex(const KFbxObject& object) : m_object(object) {}

    /// The first user property of the object wrapping `property`; null when none or for null.
    KFbxUserProperty* Find(const KProperty* property);

private:
    // Brings the table up to the object's list; false when it cannot be had.
    bool Update();

    const KFbxObject& m_object;
    KFirstIndexTable m_table;  // property serial -> first position in the object's list
    int m_indexed = 0;
    uint64_t m_relinks = 0;
    bool m_valid = false;
};

}  // namespace detail
