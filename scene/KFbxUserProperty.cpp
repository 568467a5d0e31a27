// KFbxUserProperty: the scene model's handle on one named, typed value of a scene object.
#include "scene/KFbxUserProperty.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>

#include "foundation/KFbxColor.h"
#include "foundation/KFbxVector4.h"
#include "foundation/KLimits.h"
#include "foundation/KProperty.h"
#include "foundation/KPropertyDef.h"
#include "foundation/KSlabAllocator.h"
#include "scene/KFbxManager.h"
#include "scene/KFbxObject.h"

namespace {


const char* const kTypeNames[] = {"Unidentified", "Bool", "Real", "Color", "Integer", "Vector"};
constexpr int kTypeCount = static_cast<int>(sizeof(kTypeNames) / sizeof(kTypeNames[0]));

// A user-property flag's bit in a property definition's flags; 0 for anything but one flag.
uint32_t PropertyFlagOf(int flag) {
    return flag == KFbxUserProperty::kAnimatable ? KPropertyDef::kAnimatable
           : flag == KFbxUserProperty::kUser     ? KPropertyDef::kUser
           : flag == KFbxUserProperty::kTemporary ? KPropertyDef::kTemporary
                                                  : 0;
}

// The type of each data-type code from 0 to 15 (1 Integer, 2 Bool, 3 and 4 Real, 13 Vector,
// 14 and 15 Color); any other code is Unidentified.
constexpr int kTypeOfCode[] = {0, 4, 1, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 5, 3, 3};

bool IsColorCode(int code) {
    return code == KProperty::kTypeColorRGB || code == KProperty::kTypeColorRGBA;
}

}  // namespace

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

bool KFbxUserProperty::IsProperty(const KProperty* property) const {
    // Serials are never handed out twice, so the handles alone tell, without a pool look-up;
    // a plug without a serial is never anyone's property.
    return property && property->GetHandle().GetSerial() != 0 && m_property.IsSameHandle(property->GetHandle());
}

void KFbxUserProperty::SetProperty(KProperty* property) { m_property.Set(property); }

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

bool KFbxUserProperty::PropertyHasFlag(const KProperty* property, int flag) {
    const uint32_t bit = PropertyFlagOf(flag);
    return property && bit != 0 && property->GetDef().GetFlag(bit);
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

// ---- a user property's answers, read in place --------------------------------------------------

KFbxUserPropertyView::KFbxUserPropertyView(const KObject* set, int index)
    : m_property(set ? set->GetPropertyIfMade(index) : nullptr), m_listed(true) {
    // A row not made yet is read from the set; a property that died answers as none.
    m_rowName = !m_property && set ? set->GetPropertyName(index) : nullptr;
    if (m_rowName) {
        m_set = set;
        m_row = index;
    }
}

int KFbxUserPropertyView::GetCode() const {
    int code = 0;
    return m_property ? m_property->GetDataTypeCode() : m_set && m_set->GetPropertyName(m_row, &code) ? code : 0;
}

int KFbxUserPropertyView::GetValues(double* values) const {
    return m_property ? m_property->GetValues(values, 4) : m_set ? m_set->GetPropertyValues(m_row, values, 4) : 0;
}

double KFbxUserPropertyView::GetAsDouble(bool integer) const {
    const int code = GetCode();
    const bool whole = code == KProperty::kTypeInt || code == KProperty::kTypeEnum || code == KProperty::kTypeBool ||
                       code == KProperty::kTypeAction;
    double values[4];
    return (whole || (!integer && (code == KProperty::kTypeFloat || code == KProperty::kTypeDouble))) && GetValues(values) > 0
               ? values[0]
               : 0.0;
}

const char* KFbxUserPropertyView::GetName() const {
    return m_property ? m_property->GetName() : m_set ? m_rowName : m_definition ? m_definition->m_name.Buffer() : "";
}

const char* KFbxUserPropertyView::GetLabel(bool fallBackToName) const {
    const char* label = m_property ? m_property->GetLabel() : m_definition ? m_definition->m_label.Buffer() : "";
    return fallBackToName && label[0] == '\0' ? GetName() : label;
}

int KFbxUserPropertyView::GetType() const {
    if (m_property || m_set) {
        const unsigned code = static_cast<unsigned>(GetCode());
        return code < sizeof(kTypeOfCode) / sizeof(kTypeOfCode[0]) ? kTypeOfCode[code] : KFbxUserProperty::kUnidentified;
    }
    return m_definition ? m_definition->m_type : KFbxUserProperty::kUnidentified;
}

bool KFbxUserPropertyView::GetFlag(int flag) const {
    return m_property ? KFbxUserProperty::PropertyHasFlag(m_property, flag)
           : m_set    ? (m_set->GetPropertyDefFlags(m_row) & PropertyFlagOf(flag)) != 0
                      : m_definition && (m_definition->m_flags & flag) != 0;
}

double KFbxUserPropertyView::GetMinLimit() const {
    return m_property ? m_property->GetMinimum() : m_set ? KPropertyDef::kDefaultMinimum : m_definition ? m_definition->m_minimum : KDoubleMinusInfinity;
}

double KFbxUserPropertyView::GetMaxLimit() const {
    return m_property ? m_property->GetMaximum() : m_set ? KPropertyDef::kDefaultMaximum : m_definition ? m_definition->m_maximum : KDoublePlusInfinity;
}

void KFbxUserPropertyView::GetDefaultBool(bool& value) const {
    value = m_property || m_set ? static_cast<int>(GetAsDouble(true)) != 0 : value;
}

void KFbxUserPropertyView::GetDefaultInteger(int& value) const {
    value = m_property || m_set ? static_cast<int>(GetAsDouble(true)) : value;
}

void KFbxUserPropertyView::GetDefaultReal(double& value) const {
    value = m_property || m_set ? GetAsDouble(false) : value;
}

void KFbxUserPropertyView::GetDefaultColor(KFbxColor& color) const {
    double value[4];
    if (!IsColorCode(GetCode()) || GetValues(value) < 3) {
        return;
    }
    // Stored unclamped, as read.
    color.m_red = value[0];
    color.m_green = value[1];
    color.m_blue = value[2];
}

void KFbxUserPropertyView::GetDefaultVector(double& x, double& y, double& z) const {
    double value[4];
    const int code = GetCode();
    if ((IsColorCode(code) || code == KProperty::kTypeVector3D) && GetValues(value) >= 3) {
        x = value[0];
        y = value[1];
        z = value[2];
    }
}

// ---- an object's first user properties, made when asked for ------------------------------------

namespace detail {

KFbxUserPropertyGroup::~KFbxUserPropertyGroup() {
    if (m_object) {
        // The manager ends before the object: the object forgets the group, as it would have
        // kept only pointers to user properties the manager deleted.
        m_object->ForgetUserPropertyGroup(this);
    }
    for (int i = 0; m_made && i < m_count; ++i) {
        if (m_made[i] && !IsMark(m_made[i])) {
            delete m_made[i];
        }
    }
    std::free(m_made);
}

bool KFbxUserPropertyGroup::HasRoom() {
    if (!m_made) {
        m_made = static_cast<KFbxUserProperty**>(std::calloc(static_cast<size_t>(m_count), sizeof(KFbxUserProperty*)));
    }
    return m_made != nullptr;
}

KFbxPropertyHandler* KFbxUserPropertyGroup::FollowedSet() const {
    KFbxPropertyHandler* handler = m_object ? m_object->GetPropertyHandler() : nullptr;
    return handler && !handler->GetFlag(KObject::kFlagDestroying) ? handler : nullptr;
}

KFbxUserProperty* KFbxUserPropertyGroup::Get(int position) {
    if (position < 0 || position >= m_count) {
        return nullptr;
    }
    if (m_made && m_made[position]) {
        return IsMark(m_made[position]) ? nullptr : m_made[position];
    }
    if (!HasRoom()) {
        return nullptr;
    }
    KFbxPropertyHandler* set = FollowedSet();
    KProperty* property = set ? set->GetProperty(position) : nullptr;
    if (!property && set && set->GetPropertyName(position)) {
        return nullptr;  // a row memory refused to make a property: asked again later
    }
    // Made through the manager's New, as the object would have made it; one whose property has
    // died wraps none.
    KFbxUserProperty* made = property ? m_manager->NewUserPropertyFromProperty(property)
                                      : new (std::nothrow) KFbxUserProperty(m_manager, nullptr);
    if (!made) {
        return nullptr;
    }
    made->m_group = this;
    made->SetOwner(property && m_object && position < m_owned ? m_object->GetPropertyHandler() : nullptr);
    m_made[position] = made;
    return made;
}

KFbxUserPropertyView KFbxUserPropertyGroup::ViewAt(int position) const {
    if (position < 0 || position >= m_count) {
        return KFbxUserPropertyView();
    }
    if (m_made && m_made[position]) {
        return IsMark(m_made[position]) ? KFbxUserPropertyView() : m_made[position]->View();
    }
    return KFbxUserPropertyView(FollowedSet(), position);
}

int KFbxUserPropertyGroup::FindByProperty(const KProperty* property) const {
    if (!property || property->GetHandle().GetSerial() == 0) {
        return -1;
    }
    // A position not made wraps the set's property of that position: only the property's own
    // index can hold it.
    int found = -1;
    if (KFbxPropertyHandler* handler = FollowedSet()) {
        // Callers go through the set in order: the position after the last one found is tried
        // before a search.
        const int index = m_hint < m_count && handler->GetPropertyIfMade(m_hint) == property
                              ? m_hint
                              : handler->GetPropertyIndex(property);
        m_hint = index + 1;
        if (index >= 0 && index < m_count && !(m_made && m_made[index])) {
            found = index;
        }
    }
    for (int i = 0; m_made && i < (found >= 0 ? found : m_count); ++i) {
        if (m_made[i] && !IsMark(m_made[i]) && m_made[i]->IsProperty(property)) {
            return i;
        }
    }
    return found;
}

int KFbxUserPropertyGroup::CountWithFlag(int flag) const {
    // The set is looked up once, not for each position not made.
    KFbxPropertyHandler* set = FollowedSet();
    int count = 0;
    for (int i = 0; i < m_count; ++i) {
        const bool made = m_made && m_made[i];
        count += made ? ViewAt(i).GetFlag(flag) : set && (set->GetPropertyDefFlags(i) & PropertyFlagOf(flag)) != 0;
    }
    return count;
}

void KFbxUserPropertyGroup::MarkWrapped(KFbxPropertyHandler& set, char* wrapped, int size) const {
    // A position not made wraps the property of its own index, until the set is being destroyed.
    const bool follows = m_object && !set.GetFlag(KObject::kFlagDestroying);
    for (int i = 0; i < m_count; ++i) {
        const KFbxUserProperty* made = m_made ? m_made[i] : nullptr;
        if (!made) {
            if (follows && i < size) {
                wrapped[i] = 1;
            }
            continue;
        }
        const KProperty* property = IsMark(made) ? nullptr : made->GetProperty();
        const int slot = property && set.GetPropertyIfMade(i) == property ? i : set.GetPropertyIndex(property);
        if (slot >= 0 && slot < size) {
            wrapped[slot] = 1;
        }
    }
}

int KFbxUserPropertyGroup::PositionOfListed(int listed) const {
    if (listed < 0 || listed >= GetListedCount()) {
        return -1;
    }
    if (m_destroyed == 0) {
        return listed;
    }
    for (int i = 0; i < m_count; ++i) {
        if (m_made[i] != Destroyed() && listed-- == 0) {
            return i;
        }
    }
    return -1;
}

bool KFbxUserPropertyGroup::Grow(int more) {
    if (more <= 0 || !IsUntouched() || m_count > INT_MAX - more || !m_list || !m_list->GrowLast(this, more)) {
        return false;
    }
    m_count += more;
    return true;
}

int KFbxUserPropertyGroup::FindByName(const char* name) const {
    KFbxPropertyHandler* handler = FollowedSet();
    // A destroyed or lost position, or a property that died in its slot, leaves it to the walk.
    if (!m_inStep || !*name || !handler) {
        return -2;
    }
    const int slot = handler->FindPropertyIndex(name);
    return slot < 0 || slot >= m_count ? -1 : ViewAt(slot).IsListed() ? slot : -2;
}

void KFbxUserPropertyGroup::MakeAll() {
    m_inStep = false;
    if (!HasRoom()) {
        // Without room no position can keep its property: all answer null from now on.
        return;
    }
    for (int i = 0; i < m_count; ++i) {
        if (!m_made[i] && !Get(i)) {
            m_made[i] = Lost();
        }
    }
}

bool KFbxUserPropertyGroup::Destroy(KFbxUserProperty* userProperty) {
    for (int i = 0; userProperty && m_made && i < m_count; ++i) {
        if (m_made[i] == userProperty) {
            m_made[i] = Destroyed();
            ++m_destroyed;
            return true;
        }
    }
    return false;
}

// ---- the manager's list ------------------------------------------------------------------------

bool KUserPropertyList::Seek(int index) {
    if (index < 0 || index >= m_count) {
        return false;
    }
    if (index < m_cursorFirst) {
        m_cursorEntry = 0;
        m_cursorFirst = 0;
    }
    while (m_cursorEntry < m_entries.GetCount() && index >= m_cursorFirst + ListedIn(m_entries[m_cursorEntry])) {
        m_cursorFirst += ListedIn(m_entries[m_cursorEntry]);
        ++m_cursorEntry;
    }
    return m_cursorEntry < m_entries.GetCount();
}

KFbxUserProperty* KUserPropertyList::Get(int index) {
    if (!Seek(index)) {
        return nullptr;
    }
    const uintptr_t entry = m_entries[m_cursorEntry];
    if (!IsGroup(entry)) {
        return reinterpret_cast<KFbxUserProperty*>(entry);
    }
    KFbxUserPropertyGroup* group = GroupOf(entry);
    return group->Get(group->PositionOfListed(index - m_cursorFirst));
}

KFbxUserProperty* KUserPropertyList::FindByName(const char* name) {
    if (!name) {
        return nullptr;
    }
    for (int e = 0; e < m_entries.GetCount(); ++e) {
        const uintptr_t entry = m_entries[e];
        if (!IsGroup(entry)) {
            KFbxUserProperty* userProperty = reinterpret_cast<KFbxUserProperty*>(entry);
            if (userProperty->GetName() == name) {
                return userProperty;
            }
            continue;
        }
        KFbxUserPropertyGroup* group = GroupOf(entry);
        for (int i = 0; i < group->GetCount(); ++i) {
            const KFbxUserPropertyView view = group->ViewAt(i);
            if (view.IsListed() && std::strcmp(view.GetName(), name) == 0) {
                return group->Get(i);
            }
        }
    }
    return nullptr;
}

bool KUserPropertyList::Add(KFbxUserProperty* userProperty) {
    if (!userProperty || AppendGrowing(m_entries, reinterpret_cast<uintptr_t>(userProperty)) < 0) {
        delete userProperty;
        return false;
    }
    ++m_count;
    return true;
}

bool KUserPropertyList::AddGroup(KFbxUserPropertyGroup* group) {
    if (!group || AppendGrowing(m_entries, reinterpret_cast<uintptr_t>(group) | 1u) < 0) {
        delete group;
        return false;
    }
    group->m_list = this;
    m_count += group->GetListedCount();
    return true;
}

bool KUserPropertyList::GrowLast(const KFbxUserPropertyGroup* group, int more) {
    const int last = m_entries.GetCount() - 1;
    if (last < 0 || m_entries[last] != (reinterpret_cast<uintptr_t>(group) | 1u)) {
        return false;
    }
    m_count += more;
    return true;
}

bool KUserPropertyList::Dispose(KFbxUserProperty* userProperty) {
    if (!userProperty) {
        return false;
    }
    // By address only: a pointer the list does not hold (one destroyed before, say) is never
    // read. A group's user property is found in its group.
    const uintptr_t wanted = reinterpret_cast<uintptr_t>(userProperty);
    for (int e = m_entries.GetCount() - 1; e >= 0; --e) {
        const uintptr_t entry = m_entries[e];
        if (entry == wanted) {
            m_entries.RemoveAt(e);
        } else if (!IsGroup(entry) || !GroupOf(entry)->Destroy(userProperty)) {
            continue;
        }
        --m_count;
        m_cursorEntry = 0;
        m_cursorFirst = 0;
        delete userProperty;
        return true;
    }
    return false;
}

void KUserPropertyList::DisposeAll() {
    // The first first. Deleting a user property or a group touches no list (a group whose
    // object lives only tells the object), so the entries go in one pass and the list is
    // emptied after.
    m_count = 0;
    m_cursorEntry = 0;
    m_cursorFirst = 0;
    for (int e = 0; e < m_entries.GetCount(); ++e) {
        const uintptr_t entry = m_entries[e];
        if (IsGroup(entry)) {
            delete GroupOf(entry);
        } else {
            delete reinterpret_cast<KFbxUserProperty*>(entry);
        }
    }
    m_entries.SetCount(0);
}

}  // namespace detail
