// KFbxUserProperty: the scene model's handle on one named, typed value of a scene object.
#include "scene/KFbxUserProperty.h"

#include <cstring>
#include <initializer_list>
#include <new>

#include "foundation/KFbxColor.h"
#include "foundation/KFbxVector4.h"
#include "foundation/KLimits.h"
#include "foundation/KProperty.h"
#include "foundation/KPropertyDef.h"
#include "foundation/KSlabAllocator.h"
#include "scene/KFbxObject.h"

namespace {

uint64_t s_relinkCount = 0;

// Every user property's storage; constant-initialised, so it serves at any time.
KSlabAllocator s_slab(sizeof(KFbxUserProperty));

const char* const kTypeNames[] = {"Unidentified", "Bool", "Real", "Color", "Integer", "Vector"};
constexpr int kTypeCount = static_cast<int>(sizeof(kTypeNames) / sizeof(kTypeNames[0]));

// A user-property flag's bit in a property definition's flags; 0 for anything but one flag.
uint32_t PropertyFlagOf(int flag) {
    switch (flag) {
        case KFbxUserProperty::kAnimatable:
            return KPropertyDef::kAnimatable;
        case KFbxUserProperty::kUser:
            return KPropertyDef::kUser;
        case KFbxUserProperty::kTemporary:
            return KPropertyDef::kTemporary;
        default:
            return 0;
    }
}

bool IsColorCode(int code) {
    return code == KProperty::kTypeColorRGB || code == KProperty::kTypeColorRGBA;
}

}  // namespace

void* KFbxUserProperty::operator new(size_t size) { return s_slab.Allocate(size); }

void* KFbxUserProperty::operator new(size_t size, const std::nothrow_t&) noexcept {
    return s_slab.AllocateNoThrow(size);
}

void KFbxUserProperty::operator delete(void* block, size_t size) noexcept { s_slab.Free(block, size); }

// Only when a constructor throws out of a nothrow new; the class is final, so the size is
// known.
void KFbxUserProperty::operator delete(void* block, const std::nothrow_t&) noexcept {
    s_slab.Free(block, sizeof(KFbxUserProperty));
}

KFbxUserProperty::KFbxUserProperty(KFbxManager* manager, const char* name, const char* typeName,
                                   const char* label)
    : m_definition(new (std::nothrow)
                       Definition{KString(name), TypeOfName(typeName), KString(label),
                                  KDoubleMinusInfinity, KDoublePlusInfinity, 0}),
      m_manager(manager) {}

KFbxUserProperty::KFbxUserProperty(KFbxManager* manager, KProperty* property)
    : m_property(property), m_manager(manager) {}

KFbxUserProperty::~KFbxUserProperty() = default;

const char* KFbxUserProperty::TypeName(int type) {
    return type >= 0 && type < kTypeCount ? kTypeNames[type] : nullptr;
}

int KFbxUserProperty::TypeOfName(const char* name) {
    if (!name) {
        return kUnidentified;
    }
    // "Unidentified" itself gives 0 as well.
    for (int type = 1; type < kTypeCount; ++type) {
        if (std::strcmp(name, kTypeNames[type]) == 0) {
            return type;
        }
    }
    return kUnidentified;
}

KProperty* KFbxUserProperty::GetProperty() const {
    return static_cast<KProperty*>(m_property.GetPlug());
}

KString KFbxUserProperty::GetName() const {
    if (const KProperty* property = GetProperty()) {
        return KString(property->GetName());
    }
    return m_definition ? m_definition->m_name : KString();
}

KString KFbxUserProperty::GetLabel(bool fallBackToName) const {
    KString label;
    if (const KProperty* property = GetProperty()) {
        label = property->GetLabel();
    } else if (m_definition) {
        label = m_definition->m_label;
    }
    if (fallBackToName && label.IsEmpty()) {
        return GetName();
    }
    return label;
}

int KFbxUserProperty::GetType() const {
    if (const KProperty* property = GetProperty()) {
        switch (property->GetDataTypeCode()) {
            case KProperty::kTypeBool:
                return kBool;
            case KProperty::kTypeFloat:
            case KProperty::kTypeDouble:
                return kReal;
            case KProperty::kTypeColorRGB:
            case KProperty::kTypeColorRGBA:
                return kColor;
            case KProperty::kTypeInt:
                return kInteger;
            case KProperty::kTypeVector3D:
                return kVector;
            default:
                return kUnidentified;
        }
    }
    return m_definition ? m_definition->m_type : kUnidentified;
}

bool KFbxUserProperty::IsProperty(const KProperty* property) const {
    // Serials are never handed out twice, so the handles alone tell, without a pool look-up;
    // a plug without a serial is never anyone's property.
    return property && property->GetHandle().GetSerial() != 0 && m_property.IsSameHandle(property->GetHandle());
}

void KFbxUserProperty::SetOwner(KFbxPropertyHandler* owner) { m_owner.Set(owner); }

KFbxPropertyHandler* KFbxUserProperty::GetOwner() const {
    return static_cast<KFbxPropertyHandler*>(m_owner.GetPlug());
}

void KFbxUserProperty::SetProperty(KProperty* property) {
    const KPlugHandle before = m_property;
    m_property.Set(property);
    if (!m_property.IsSameHandle(before)) {
        ++s_relinkCount;
    }
}

uint64_t KFbxUserProperty::GetRelinkCount() { return s_relinkCount; }

const char* KFbxUserProperty::GetDataTypeName() const {
    return TypeName(m_definition ? m_definition->m_type : kUnidentified);
}

void KFbxUserProperty::SetFlag(int mask, bool on) {
    if (m_definition) {
        m_definition->m_flags = on ? (m_definition->m_flags | mask) : (m_definition->m_flags & ~mask);
    }
    if (KProperty* property = GetProperty()) {
        for (int flag : {kAnimatable, kUser, kTemporary}) {
            if (mask & flag) {
                property->GetDef().SetFlag(PropertyFlagOf(flag), on);
            }
        }
    }
}

bool KFbxUserProperty::GetFlag(int flag) const {
    if (const KProperty* property = GetProperty()) {
        const uint32_t bit = PropertyFlagOf(flag);
        return bit != 0 && property->GetDef().GetFlag(bit);
    }
    return m_definition && (m_definition->m_flags & flag) != 0;
}

void KFbxUserProperty::SetMinLimit(double value) {
    if (m_definition) {
        m_definition->m_minimum = value;
    }
    if (KProperty* property = GetProperty()) {
        property->SetMinimum(value);
    }
}

void KFbxUserProperty::SetMaxLimit(double value) {
    if (m_definition) {
        m_definition->m_maximum = value;
    }
    if (KProperty* property = GetProperty()) {
        property->SetMaximum(value);
    }
}

double KFbxUserProperty::GetMinLimit() const {
    if (const KProperty* property = GetProperty()) {
        return property->GetMinimum();
    }
    return m_definition ? m_definition->m_minimum : KDoubleMinusInfinity;
}

double KFbxUserProperty::GetMaxLimit() const {
    if (const KProperty* property = GetProperty()) {
        return property->GetMaximum();
    }
    return m_definition ? m_definition->m_maximum : KDoublePlusInfinity;
}

void KFbxUserProperty::Notify() {
    if (KFbxPropertyHandler* owner = GetOwner()) {
        owner->OnUserPropertyChanged(this);
    }
}

void KFbxUserProperty::SetDefaultBool(bool value) { SetDefaultInteger(value ? 1 : 0); }

void KFbxUserProperty::SetDefaultInteger(int value) {
    if (KProperty* property = GetProperty()) {
        property->SetAsInt(value);
        Notify();
    }
}

void KFbxUserProperty::SetDefaultReal(double value) {
    if (KProperty* property = GetProperty()) {
        property->SetAsDouble(value);
        Notify();
    }
}

void KFbxUserProperty::SetDefaultColor(const KFbxColor& color) {
    KProperty* property = GetProperty();
    if (!property || !IsColorCode(property->GetDataTypeCode())) {
        return;
    }
    // The colour's own alpha is not carried over: a ColorRGBA value gets 1.
    property->Set(KFbxVector4(color.m_red, color.m_green, color.m_blue, 1.0));
    Notify();
}

void KFbxUserProperty::SetDefaultVector(double x, double y, double z) {
    KProperty* property = GetProperty();
    if (!property) {
        return;
    }
    const int code = property->GetDataTypeCode();
    if (IsColorCode(code)) {
        SetDefaultColor(KFbxColor(x, y, z, 1.0));
    } else if (code == KProperty::kTypeVector3D) {
        property->Set(KFbxVector4(x, y, z, 1.0));
        Notify();
    }
}

void KFbxUserProperty::GetDefaultBool(bool& value) const {
    if (KProperty* property = GetProperty()) {
        value = property->GetAsInt() != 0;
    }
}

void KFbxUserProperty::GetDefaultInteger(int& value) const {
    if (KProperty* property = GetProperty()) {
        value = property->GetAsInt();
    }
}

void KFbxUserProperty::GetDefaultReal(double& value) const {
    if (KProperty* property = GetProperty()) {
        value = property->GetAsDouble();
    }
}

void KFbxUserProperty::GetDefaultColor(KFbxColor& color) const {
    KProperty* property = GetProperty();
    KFbxVector4 value;
    if (!property || !IsColorCode(property->GetDataTypeCode()) || !property->Get(value)) {
        return;
    }
    // Stored unclamped, as read.
    color.m_red = value[0];
    color.m_green = value[1];
    color.m_blue = value[2];
}

void KFbxUserProperty::GetDefaultVector(double& x, double& y, double& z) const {
    KProperty* property = GetProperty();
    if (!property) {
        return;
    }
    const int code = property->GetDataTypeCode();
    if (IsColorCode(code)) {
        KFbxColor color(0.0, 0.0, 0.0, 1.0);
        GetDefaultColor(color);
        x = color.m_red;
        y = color.m_green;
        z = color.m_blue;
    } else if (code == KProperty::kTypeVector3D) {
        KFbxVector4 value;
        if (property->Get(value)) {
            x = value[0];
            y = value[1];
            z = value[2];
        }
    }
}

// ---- index by property ------------------------------------------------------------------------

namespace detail {

KFbxUserProperty* UserPropertyIndex::Find(const KProperty* property) {
    if (!property) {
        return nullptr;
    }
    const uint64_t serial = property->GetHandle().GetSerial();
    if (serial == 0) {
        return nullptr;  // a plug without a serial is never anyone's property
    }
    if (!Update()) {
        return m_object.FindUserPropertyByProperty(property);
    }
    const int position = m_table.Find(serial);
    if (position < 0) {
        return nullptr;
    }
    // The first user property of that serial; it wraps `property` unless the handles differ
    // in their entry, which the search then settles.
    KFbxUserProperty* candidate = m_object.GetUserProperty(position);
    return candidate && candidate->IsProperty(property) ? candidate : m_object.FindUserPropertyByProperty(property);
}

bool UserPropertyIndex::Update() {
    const int count = m_object.GetUserPropertyCount();
    try {
        if (!m_valid || m_relinks != KFbxUserProperty::GetRelinkCount() || count < m_indexed) {
            m_valid = false;
            m_table.Reset(static_cast<size_t>(count));
            m_indexed = 0;
            m_relinks = KFbxUserProperty::GetRelinkCount();
            m_valid = true;
        }
        for (; m_indexed < count; ++m_indexed) {
            const KFbxUserProperty* userProperty = m_object.GetUserProperty(m_indexed);
            const uint64_t serial = userProperty ? userProperty->GetPropertyHandle().GetSerial() : 0;
            if (serial != 0) {
                m_table.Add(serial, m_indexed);
            }
        }
    } catch (const std::bad_alloc&) {
        m_valid = false;
        return false;
    }
    return true;
}

}  // namespace detail
