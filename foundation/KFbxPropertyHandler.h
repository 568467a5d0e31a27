// KFbxPropertyHandler: the base of the scene objects' property sets.
#pragma once

#include "foundation/KObject.h"
#include "foundation/KString.h"

class KDataType;
class KFbxObject;
class KFbxPropertyHandler;
class KFbxUserProperty;
class KProperty;

namespace detail {

/// What a property handler needs of a user-property record of the scene layer: the record's
/// definition (name, type, label, flags), the property it wraps, and the link to a property
/// and its handler. The scene's user-property class implements it.
class UserPropertyRecord {
public:
    /// The wrapped property; null while the record only carries a definition.
    virtual KProperty* GetProperty() const = 0;
    virtual KString GetName() const = 0;
    /// The label; with `fallBackToName`, the name when the label is empty.
    virtual KString GetLabel(bool fallBackToName) const = 0;
    /// The name of the data type of the record's type ("Bool", "Real", "Color", "Integer",
    /// "Vector"); null or an unknown name when it has none.
    virtual const char* GetDataTypeName() const = 0;
    /// Whether the record carries any of the bits of `flag`: 1 animatable, 2 user, 4
    /// temporary.
    virtual bool GetFlag(int flag) const = 0;
    /// Links the record to `property` (null unlinks it).
    virtual void SetProperty(KProperty* property) = 0;
    /// Stores the handler told of the record's value changes.
    virtual void SetOwner(KFbxPropertyHandler* owner) = 0;

protected:
    ~UserPropertyRecord() = default;
};

/// A scene object's Destroy on its property set: PrepareDestroy, unless the set's end has begun
/// already (or there is no set).
inline void PrepareSetDestroy(KObject* set) {
    if (set && !set->GetFlag(KObject::kFlagDestroying)) {
        set->PrepareDestroy();
    }
}

}  // namespace detail

/// A property set: a `KObject` whose properties are a scene object's named settings. The set
/// links back to the scene object that owns it, hears of changed user properties through
/// OnUserPropertyChanged, and makes the properties of user-property records.
///
/// Concrete sets add their built-in properties, members of theirs, in their order through
/// AddBuiltInProperty, then set the defaults; animatable properties are made by
/// CreateBuiltInProperty at their place in that order.
class KFbxPropertyHandler : public KObject {
public:
    /// User-record flags.
    static constexpr int kUserAnimatable = 1;
    static constexpr int kUserUser = 2;
    static constexpr int kUserTemporary = 4;

    /// No set overrides the removal hooks: its end may be quiet (SetQuietEnd). A set that hears
    /// writes of properties in NotifyValue gives them kHeardWrites; until it has a peer, the
    /// others' writes raise no events.
    KFbxPropertyHandler() { SetQuietEnd(), SetHiddenFlag(kQuietValues, true); }

    const KClassInfo* GetClassInfo() const override;

    /// Makes the property of a user-property record that carries only a definition: named
    /// after the record, of the code of the data type its type names, flagged after its
    /// flags (1: animatable, and flag word 8; 2: user; 4: temporary), labelled with its label
    /// or its name; then links record and property, this set as the record's owner. False,
    /// nothing changed, for no record, a record already linked, a type without a data type,
    /// or a refused creation.
    bool CreateUserProperty(detail::UserPropertyRecord* record);
    using KObject::RemoveUserProperty;
    /// Removes (and destroys) the record's property and unlinks it. False, nothing changed,
    /// for no record, a record without property, or a property that is not this set's.
    bool RemoveUserProperty(detail::UserPropertyRecord* record);

    /// A user property of the owner changed its value; concrete sets pass it to their owner's
    /// channels. Nothing here.
    virtual void OnUserPropertyChanged(KFbxUserProperty* userProperty);
    /// The name other layers know the hook by.
    void PushUserPropertyToOwner(KFbxUserProperty* userProperty) {
        OnUserPropertyChanged(userProperty);
    }
    /// The scene object that owns the set; null here. (The plug owner is KPlug::GetOwner.)
    virtual KFbxObject* GetOwner() const;
};
