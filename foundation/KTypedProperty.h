// Typed properties: the value-holding property classes and the binding of their accessors.
#pragma once

#include <new>
#include <type_traits>

#include "foundation/KFbxVector4.h"
#include "foundation/KProperty.h"
#include "foundation/KString.h"
#include "foundation/KTime.h"

namespace detail {

// The class of a member function, for the accessor thunks below.
template <typename Member>
struct PropertyMemberClass;
template <typename Class, typename Result, typename... Args>
struct PropertyMemberClass<Result (Class::*)(Args...)> {
    using Type = Class;
};
template <typename Class, typename Result, typename... Args>
struct PropertyMemberClass<Result (Class::*)(Args...) const> {
    using Type = Class;
};

// Calls a getter member of the owner; the owner is the plug the property was bound to.
template <typename T, auto kMember>
T CallPropertyGetter(KPlug* owner) {
    using Class = typename PropertyMemberClass<decltype(kMember)>::Type;
    return static_cast<T>((static_cast<Class*>(owner)->*kMember)());
}

// Calls a setter member of the owner; whatever it answers is dropped.
template <typename T, auto kMember>
void CallPropertySetter(KPlug* owner, const T& value) {
    using Class = typename PropertyMemberClass<decltype(kMember)>::Type;
    (static_cast<Class*>(owner)->*kMember)(value);
}

}  // namespace detail

/// A property with a value store of type T and data-type code kCode (set at construction; a
/// property set may change it, as enumerations change 1 to 6). Bound accessors are plain
/// functions called with the owner; `PropertyInit<&Set::GetX, &Set::SetX>(name, this)` binds
/// member functions of the owning set (either may be nullptr).
///
/// Vector stores hold four doubles. Vector3D and ColorRGB values travel as x, y and z: their
/// fourth component stays in the store (1.0), and their setter receives it as 1.0 (Vector3D)
/// or 0.0 (ColorRGB). ColorRGBA values travel whole.
template <typename T, int kCode>
class KTypedProperty : public KProperty {
public:
    /// Answers the owner's value; for Vector3D and ColorRGB only x, y and z are taken.
    using Getter = T (*)(KPlug* owner);
    /// Receives the owner and the new value.
    using Setter = void (*)(KPlug* owner, const T& value);

    KTypedProperty() : m_value(InitialValue()) { SetDataTypeCode(kCode); }
    ~KTypedProperty() override { SetAccessors(nullptr); }

    /// Keeps the value in `store` from now on, a cell its owner reads and writes too
    /// (`KPropertyValue`, a set's row made a property when first asked for as one).
    void ShareStore(T* store) { IsBound() ? void(GetAccessors()->m_store = store) : void(m_link = store); }

    using KProperty::PropertyInit;
    /// Binds the property to `owner` under a copy of `name`, reading through `getter` and
    /// writing through `setter`; a null accessor leaves that direction to the store. When
    /// memory runs out the property stays free.
    void PropertyInit(const char* name, KPlug* owner, Getter getter, Setter setter) {
        KProperty::PropertyInit(name, owner);
        SetAccessors(getter || setter ? new (std::nothrow) Accessors{getter, setter, GetStore()} : nullptr);
    }
    /// The same with member functions of the owner's class (or nullptr).
    template <auto kGetter, auto kSetter>
    void PropertyInit(const char* name, KPlug* owner) {
        Getter getter = nullptr;
        Setter setter = nullptr;
        if constexpr (!std::is_null_pointer_v<decltype(kGetter)>) {
            getter = &detail::CallPropertyGetter<T, kGetter>;
        }
        if constexpr (!std::is_null_pointer_v<decltype(kSetter)>) {
            setter = &detail::CallPropertySetter<T, kSetter>;
        }
        PropertyInit(name, owner, getter, setter);
    }

    Getter GetGetter() const { return IsBound() ? GetAccessors()->m_getter : nullptr; }
    Setter GetSetter() const { return IsBound() ? GetAccessors()->m_setter : nullptr; }

    /// The store as it is, without calling the getter: the cache that owners read directly.
    const T& GetCachedValue() const { return *GetStore(); }
    /// Writes the store directly: no setter, no events.
    void SetCachedValue(const T& value) { *GetStore() = value; }

    static constexpr int GetTypeCode() { return kCode; }
    void InitTypeCode() { SetDataTypeCode(kCode); }

protected:
    ValueKind GetValueKind() const override {
        if constexpr (std::is_same_v<T, int>) {
            return ValueKind::kInt;
        } else if constexpr (std::is_same_v<T, bool>) {
            return ValueKind::kBool;
        } else if constexpr (std::is_same_v<T, double>) {
            return ValueKind::kDouble;
        } else if constexpr (std::is_same_v<T, KTime>) {
            return ValueKind::kTime;
        } else if constexpr (std::is_same_v<T, KString>) {
            return ValueKind::kString;
        } else {
            static_assert(std::is_same_v<T, KFbxVector4>, "no property kind for this type");
            return ValueKind::kVector;
        }
    }

    bool ReadValue(void* out) override {
        KPlug* owner = GetOwner();
        if (GetGetter() && owner) {
            Store(GetGetter()(owner));
        }
        *static_cast<T*>(out) = *GetStore();
        return true;
    }

    bool WriteValue(const void* in) override {
        T sent = *static_cast<const T*>(in);
        if constexpr (kCode == kTypeVector3D) {
            sent[3] = 1.0;
        } else if constexpr (kCode == kTypeColorRGB) {
            sent[3] = 0.0;
        }
        return NotifyWrite(&sent, GetStore(), [this, &sent](KPlug* owner) {
            if (GetSetter() && owner) {
                GetSetter()(owner, sent);
            } else {
                Store(sent);
            }
        });
    }

public:
    /// A new property's value: zero, and 1 in the fourth component of a vector (0 for RGBA).
    static T InitialValue() {
        if constexpr (std::is_same_v<T, KFbxVector4>) {
            return kCode == kTypeColorRGBA ? T(0.0, 0.0, 0.0, 0.0) : T(0.0, 0.0, 0.0, 1.0);
        } else {
            return T();
        }
    }

private:
    // Vector3D and ColorRGB keep their fourth component.
    void Store(const T& value) {
        if constexpr (std::is_same_v<T, KFbxVector4> && kCode != kTypeColorRGBA) {
            (*GetStore())[0] = value[0];
            (*GetStore())[1] = value[1];
            (*GetStore())[2] = value[2];
        } else {
            *GetStore() = value;
        }
    }

    // Few properties are bound: their accessors are kept apart, with the store's place, in the
    // one word that otherwise holds that place (the definition's bound bit tells which).
    struct Accessors {
        Getter m_getter;
        Setter m_setter;
        T* m_store;
    };
    Accessors* GetAccessors() const { return static_cast<Accessors*>(m_link); }
    T* GetStore() const { return IsBound() ? GetAccessors()->m_store : static_cast<T*>(m_link); }
    // Replaces the accessors (none for null), the store's place kept.
    void SetAccessors(Accessors* accessors) {
        T* store = GetStore();
        delete (IsBound() ? GetAccessors() : nullptr);
        SetBound(accessors != nullptr);
        m_link = accessors ? static_cast<void*>(accessors) : store;
    }

    T m_value;
    void* m_link = &m_value;  // the store (m_value or a shared cell), or the accessors
};

/// The value of a set's built-in property kept as a plain cell of the set (a row of its class,
/// `KPropertyRow`): the property object, made when first asked for, shares it
/// (`KTypedProperty::ShareStore`), so the cell and the property read and write one value.
template <typename T, int kCode>
class KPropertyValue {
public:
    const T& GetCachedValue() const { return m_value; }
    void SetCachedValue(const T& value) { m_value = value; }

private:
    T m_value = KTypedProperty<T, kCode>::InitialValue();
};

/// Codes 1 "int", 6 "enum", 9 "object" and 17 "Reference" (whose values are not used).
class KPropertyInt : public KTypedProperty<int, KProperty::kTypeInt> {};
/// Codes 2 "bool" and 16 "Action".
class KPropertyBool : public KTypedProperty<bool, KProperty::kTypeBool> {};
/// Code 4 "double" (and 3 "float").
class KPropertyDouble : public KTypedProperty<double, KProperty::kTypeDouble> {};
/// Code 7 "KTime".
class KPropertyTime : public KTypedProperty<KTime, KProperty::kTypeTime> {};
/// Code 8 "KString", and 5 "charptr", whose text is an owned copy as well.
class KPropertyString : public KTypedProperty<KString, KProperty::kTypeString> {};
/// Code 13: x, y, z (w stays 1.0).
class KPropertyVector3D : public KTypedProperty<KFbxVector4, KProperty::kTypeVector3D> {};
/// Code 14: red, green, blue (the fourth stays 1.0).
class KPropertyColorRGB : public KTypedProperty<KFbxVector4, KProperty::kTypeColorRGB> {};
/// Code 15: red, green, blue, alpha.
class KPropertyColorRGBA : public KTypedProperty<KFbxVector4, KProperty::kTypeColorRGBA> {};

using KPropertyBoolValue = KPropertyValue<bool, KProperty::kTypeBool>;
using KPropertyIntValue = KPropertyValue<int, KProperty::kTypeInt>;
using KPropertyDoubleValue = KPropertyValue<double, KProperty::kTypeDouble>;
using KPropertyVector3DValue = KPropertyValue<KFbxVector4, KProperty::kTypeVector3D>;

/// Room in its holder's memory for one free property of class `Property`, which ends as one made
/// by `new` does (a destroy, or its destroying removal from a set, runs its destructor) while the
/// memory stays the holder's, so a set's animatable properties cost no allocation of their own.
/// The room ends a property still made when it ends.
template <typename Property>
class KPropertyRoom {
public:
    KPropertyRoom() = default;
    KPropertyRoom(const KPropertyRoom&) = delete;
    ~KPropertyRoom() { delete m_made; }

    /// A new property in the room, which must be empty.
    Property* Make() { return m_made = ::new (m_bytes) Held; }

private:
    struct Held final : Property {
        // Where `delete` would give the memory back, the room only learns that it is empty.
        static void operator delete(void* at) { reinterpret_cast<KPropertyRoom*>(at)->m_made = nullptr; }
    };
    alignas(Held) unsigned char m_bytes[sizeof(Held)];
    Held* m_made = nullptr;
};
