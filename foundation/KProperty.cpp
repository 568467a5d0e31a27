// KProperty: a named, typed value of an object, bound to its owner's accessors or free.
#include "foundation/KProperty.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "foundation/KClassInfo.h"
#include "foundation/KDataType.h"
#include "foundation/KFbxVector4.h"
#include "foundation/KObject.h"
#include "foundation/KString.h"
#include "foundation/KTime.h"
#include "platform/KCFormat.h"

// Carries a property's conversions, typed access, renaming, range events and reference look-ups,
// all independent of where the value is stored. Value access first asks Holds, which matches the
// stored kind against the data type code, and then hands the address of a local of exactly that
// type to ReadValue or WriteValue. Those two take untyped pointers, so the check has to come
// first. Name, type code and range live in m_def, and changes to name or range through Rename and
// SetMinMax are announced with NotifyState while the owner and the property are locked.
int KProperty::ClampToInt(double value) {
    // NaN fails both comparisons below and would reach the cast, which is undefined for it.
    if (std::isnan(value)) {
        return 0;
    }
    if (value >= static_cast<double>(INT_MAX)) {
        return INT_MAX;
    }
    if (value <= static_cast<double>(INT_MIN)) {
        return INT_MIN;
    }
    // Only values strictly inside the int range get here, so the cast is defined; it drops the
    // fraction, 2.9 giving 2 and -2.9 giving -2, while 3e9 has already become INT_MAX.
    return static_cast<int>(value);
}

namespace {

// Indexed by type code, so the order must follow the codes: GetTypeCodeByName returns the position
// found here.
const char* const kTypeNames[KProperty::kTypeCodeCount] = {
    "unknown", "int",    "bool",       "float",     "double",   "charptr",   "enum",
    "KTime",   "KString", "object",    "event",     "stringlist", "Vector4D", "Vector3D",
    "ColorRGB", "ColorRGBA", "Action", "Reference", "VectorElement"};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Whether a property of `owner` (`self`'s) other than `self` is named exactly `name`.
bool NameTaken(const KPlug* owner, const KProperty* self, const KString& name) {
    if (!owner) {
        return false;
    }
    // An object answers its first property of the name from its index; only when that is
    // `self` are the others asked one by one.
    const KObject* object = self->GetOwnerObject();
    // The index can answer only if the object is the very plug being asked about, hence the
    // address comparison.
    if (object && static_cast<const KPlug*>(object) == owner && name.IsOK()) {
        const KProperty* first = object->FindPropertyByName(name.Buffer());
        if (first != self) {
            return first != nullptr;
        }
    }
    // Reached when the index gave `self` or could not be used: a second property of the same name
    // may stand behind the first, so every other one is compared.
    for (int i = 0; i < owner->GetPropertyCount(); ++i) {
        const KProperty* other = owner->GetProperty(i);
        if (other && other != self && name == other->GetName()) {
            return true;
        }
    }
    return false;
}

// The renaming rule: blanks trimmed (empty gives "1"); on a clash the trailing number, if
// any, counts on from its value plus one, else " 1", " 2", ... is appended.
KString UniqueName(const KPlug* owner, const KProperty* self, const KString& text) {
    int begin = 0;
    int end = text.GetLen();
    while (begin < end && IsBlank(text[begin])) {
        ++begin;
    }
    while (end > begin && IsBlank(text[end - 1])) {
        --end;
    }
    KString name = end > begin ? KString(text.Buffer() + begin, end - begin) : KString("1");
    if (!NameTaken(owner, self, name)) {
        return name;
    }

    // Counts the digits at the end of the name: "Size9" has one and goes on to "Size10", "Size"
    // has none and goes on to "Size 1".
    int digits = 0;
    while (digits < name.GetLen() && name[name.GetLen() - 1 - digits] >= '0' &&
           name[name.GetLen() - 1 - digits] <= '9') {
        ++digits;
    }
    KString base;
    int64_t counter = 1;
    if (digits == 0) {
        base = name + " ";
    } else {
        // Leading zeros belong to the number and are lost: a clash on "Size007" leaves the base
        // "Size" and tries "Size8" first. A name of digits alone leaves an empty base, so "1"
        // becomes "2".
        base = name.Left(name.GetLen() - digits);
        // A long run of digits saturates: the counter only has to find a free name.
        constexpr int64_t kLimit = 1000000000000000000LL;
        int64_t value = 0;
        for (int i = name.GetLen() - digits; i < name.GetLen(); ++i) {
            // Below kLimit / 10 another digit cannot pass kLimit; from there on the value sticks
            // at kLimit, so neither this product nor the plus one below overflows 64 bits.
            value = value >= kLimit / 10 ? kLimit : value * 10 + (name[i] - '0');
        }
        counter = value + 1;
    }
    for (;;) {
        char number[32];
        platform::FormatInt64(number, sizeof number, counter);
        name = base + number;
        if (!NameTaken(owner, self, name)) {
            return name;
        }
        ++counter;
    }
}

}  // namespace

KProperty::KProperty() : m_def() {}

KProperty::~KProperty() = default;

const KClassInfo* KProperty::GetClassInfo() const {
    return KClassId::GetClassInfo(KClassIds::KProperty);
}

// Conversions.

int KProperty::GetAsInt() {
    // Object and reference properties also store the int kind, but are refused here and read as 0;
    // Get(int&) does read them. Doubles read as 0 too, as nothing is converted down.
    const int code = GetDataTypeCode();
    if ((code == kTypeInt || code == kTypeEnum) && Holds(ValueKind::kInt)) {
        int value = 0;
        return ReadValue(&value) ? value : 0;
    }
    if (Holds(ValueKind::kBool)) {
        bool value = false;
        return ReadValue(&value) && value ? 1 : 0;
    }
    return 0;
}

bool KProperty::SetAsInt(int value) {
    const int code = GetDataTypeCode();
    // The result says whether the type takes an int, not what WriteValue answered.
    if ((code == kTypeInt || code == kTypeEnum) && Holds(ValueKind::kInt)) {
        WriteValue(&value);
        return true;
    }
    if (Holds(ValueKind::kBool)) {
        const bool flag = value != 0;
        WriteValue(&flag);
        return true;
    }
    return false;
}

double KProperty::GetAsDouble() {
    if (Holds(ValueKind::kDouble)) {
        double value = 0.0;
        return ReadValue(&value) ? value : 0.0;
    }
    // Int, enum and bool properties go through GetAsInt, whose 0 also stands for a type without a
    // number.
    return static_cast<double>(GetAsInt());
}

bool KProperty::SetAsDouble(double value) {
    if (Holds(ValueKind::kDouble)) {
        WriteValue(&value);
        return true;
    }
    // The fraction is dropped before the bool test, so 0.5 sets a bool property to false and 1.5
    // sets it to true.
    return SetAsInt(ClampToInt(value));
}

int KProperty::GetValues(double* values, int capacity) {
    if (!values || capacity <= 0) {
        return 0;
    }
    const int code = GetDataTypeCode();
    const bool scalar = Holds(ValueKind::kDouble) || Holds(ValueKind::kBool) ||
                        ((code == kTypeInt || code == kTypeEnum) && Holds(ValueKind::kInt));
    if (scalar) {
        values[0] = GetAsDouble();
        return 1;
    }
    if (Holds(ValueKind::kVector)) {
        KFbxVector4 vector;
        ReadValue(&vector);
        // Three-component types still travel in a four-component vector, but only three are handed
        // out. The return value is what was written: a Vector3D with a capacity of 2 gives 2.
        const int count = code == kTypeVector3D || code == kTypeColorRGB ? 3 : 4;
        const int written = std::min(count, capacity);
        std::copy_n(static_cast<const double*>(vector), written, values);
        return written;
    }
    return 0;
}

bool KProperty::SetFromValues(const double* values, int count) {
    // Components the caller leaves out become zero, and a null array counts as all zeros.
    double padded[4] = {0.0, 0.0, 0.0, 0.0};
    for (int i = 0; values && i < count && i < 4; ++i) {
        padded[i] = values[i];
    }
    if (Holds(ValueKind::kVector)) {
        KFbxVector4 vector;
        // The current value is read first so that a three-component type keeps its fourth
        // component: {1, 2} written to a Vector3D gives 1, 2, 0 and the old fourth.
        ReadValue(&vector);
        const int components = GetDataTypeCode() == kTypeVector3D || GetDataTypeCode() == kTypeColorRGB ? 3 : 4;
        std::copy_n(padded, components, static_cast<double*>(vector));
        WriteValue(&vector);
        return true;
    }
    // Anything but a vector takes the first value only, or 0 when none was given.
    return SetAsDouble(padded[0]);
}

// Typed reads and writes.

bool KProperty::Get(int& value) { return Holds(ValueKind::kInt) && ReadValue(&value); }
// The typed overloads convert nothing: each serves one value kind and returns false for any other,
// leaving `value` untouched. The kind test must stay ahead of ReadValue, which cannot tell what
// its pointer points to.
bool KProperty::Get(bool& value) { return Holds(ValueKind::kBool) && ReadValue(&value); }
bool KProperty::Get(double& value) { return Holds(ValueKind::kDouble) && ReadValue(&value); }
bool KProperty::Get(KTime& value) { return Holds(ValueKind::kTime) && ReadValue(&value); }
bool KProperty::Get(KString& value) { return Holds(ValueKind::kString) && ReadValue(&value); }
bool KProperty::Get(KFbxVector4& value) { return Holds(ValueKind::kVector) && ReadValue(&value); }

// Unlike SetAsInt, these overloads pass on WriteValue's answer, so false can mean a wrong kind or
// a refused write.
bool KProperty::Set(int value) { return Holds(ValueKind::kInt) && WriteValue(&value); }
bool KProperty::Set(bool value) { return Holds(ValueKind::kBool) && WriteValue(&value); }
bool KProperty::Set(double value) { return Holds(ValueKind::kDouble) && WriteValue(&value); }
bool KProperty::Set(const KTime& value) { return Holds(ValueKind::kTime) && WriteValue(&value); }
bool KProperty::Set(const KString& value) { return Holds(ValueKind::kString) && WriteValue(&value); }
// Without this overload a string literal would choose Set(bool), since pointer to bool is a
// built-in conversion and KString a user-defined one.
bool KProperty::Set(const char* value) { return Set(KString(value ? value : "")); }
bool KProperty::Set(const KFbxVector4& value) { return Holds(ValueKind::kVector) && WriteValue(&value); }

bool KProperty::SetString(const char* text) {
    if (!Holds(ValueKind::kString)) {
        return false;
    }
    // Only the type decides the result; whether the write itself succeeded is not reported.
    Set(text);
    return true;
}

bool KProperty::CopyValue(KProperty* other) {
    // The type codes must be equal, so an int is not copied to an enum although both store the int
    // kind.
    if (!other || other == this || other->GetDataTypeCode() != GetDataTypeCode()) {
        return false;
    }
    const ValueKind kind = GetValueKind();
    // The code alone does not settle the storage. Both sides must hold the same kind, because one
    // temporary serves the read and the write.
    if (kind == ValueKind::kNone || other->GetValueKind() != kind) {
        return false;
    }
    // The value passes through a temporary of the kind both hold.
    auto copy = [this, other](auto value) {
        if (!other->ReadValue(&value)) {
            return false;
        }
        WriteValue(&value);
        return true;
    };
    // The argument only picks the temporary's type; its value is overwritten by the read. The
    // vector is what remains after the other kinds, so a new kind needs its own branch before it.
    return kind == ValueKind::kInt      ? copy(0)
           : kind == ValueKind::kBool   ? copy(false)
           : kind == ValueKind::kDouble ? copy(0.0)
           : kind == ValueKind::kTime   ? copy(KTime())
           : kind == ValueKind::kString ? copy(KString())
                                        : copy(KFbxVector4());
}

bool KProperty::CopyFrom(KProperty* other) { return CopyValue(other); }

// Names.

bool KProperty::Rename(const char* text, bool makeUnique) {
    // Quotes go first, so the uniqueness search compares the text that will really be stored.
    KString name = KPropertyDef::WithoutQuotes(text);
    if (makeUnique) {
        name = UniqueName(GetOwner(), this, name);
    }
    // A copy, since the handlers run while this text is in use and the stored name may change
    // under them.
    const KString old(GetName());
    // The property and its owner outlive the handlers; a destroy they ask waits, the owner's last.
    detail::ScopedPlugLock lockOwner(GetOwner()), lockProperty(this);
    // A false answer vetoes the rename, and the name is still untouched at this point. The later
    // kEventRenamed cannot be vetoed, so its answer is ignored.
    if (!NotifyState(nullptr, kEventRenaming, this, name.Buffer(), old.Buffer(), nullptr)) {
        return false;
    }
    m_def.SetNameCopy(name.Buffer());
    NotifyState(nullptr, kEventRenamed, this, name.Buffer(), m_def.GetName(), nullptr);
    return true;
}

void KProperty::PropertyInit(const char* name, KPlug* owner) {
    // A null owner leaves the present one in place, and naming the present owner again does not
    // add the property a second time.
    if (owner && owner != GetOwner()) {
        owner->AddChild(this);
    }
    m_def.SetName(name);
}

void KProperty::PropertyInitStatic(const char* name, KPlug* owner) {
    if (owner && owner != GetOwner()) {
        owner->AddChild(this);
    }
    m_def.SetStaticName(name);
}

void KProperty::SetNameAndTypeCode(const char* name, int code) {
    m_def.SetName(name);
    m_def.SetDataTypeCode(code);
}

KDataType* KProperty::GetDataType() const {
    // A data type set on the definition wins; the switch only supplies a default from the type
    // code. Codes without a default, such as int, bool and string, give null, so callers must test
    // the result.
    if (KDataType* dataType = m_def.GetDataType()) {
        return dataType;
    }
    switch (GetDataTypeCode()) {
        case kTypeDouble:
            return KDataType::DTNumber();
        case kTypeTime:
            return KDataType::DTTime();
        case kTypeVector4D:
            return KDataType::DTVector4();
        case kTypeVector3D:
            return KDataType::DTVector();
        case kTypeColorRGB:
            return KDataType::DTColor();
        case kTypeColorRGBA:
            return KDataType::DTColorAndAlpha();
        default:
            return nullptr;
    }
}

// Range.

void KProperty::SetMinimum(double value) { SetMinMax(value, m_def.GetMaximum()); }

void KProperty::SetMaximum(double value) { SetMinMax(m_def.GetMinimum(), value); }

void KProperty::SetMinMax(double minimum, double maximum) {
    // Setting the same range again sends no event: SetMaximum(10) on a range of 0 to 10 ends here.
    if (minimum == m_def.GetMinimum() && maximum == m_def.GetMaximum()) {
        return;
    }
    m_def.SetRange(minimum, maximum);
    // Handlers may ask for the owner or the property to be destroyed; the locks hold both until
    // the event has gone out. The range is already set, so the answer changes nothing.
    detail::ScopedPlugLock lockOwner(GetOwner()), lockProperty(this);
    NotifyState(nullptr, kEventRangeChanged, this, nullptr, nullptr, nullptr);
}

bool KProperty::IsWriteUnheard(const KPlug* owner) const {
    // A bound property never qualifies. A free one does without an owner, with kAutoDestroy set,
    // or under an ownerless owner marked kQuietValues, unless the property itself carries
    // kHeardWrites.
    return !IsBound() && (!owner || (GetPlugFlags() & kAutoDestroy) ||
                          (owner->GetHiddenFlag(kQuietValues) && !GetHiddenFlag(kHeardWrites) && !owner->GetOwner()));
}

KObject* KProperty::GetOwnerObject() const {
    KPlug* owner = GetOwner();
    return owner ? static_cast<KObject*>(owner->QueryInterface(KObject::kObjectInterfaceId)) : nullptr;
}

// References.

KProperty* KProperty::GetReferencedProperty() const {
    // A property that is no reference stands for itself; the cast only lets a const method return
    // it as mutable.
    if (!IsReference()) {
        return const_cast<KProperty*>(this);
    }
    // Takes the first source that is a property and goes one step only: if that one is a reference
    // too, it is returned as it is. Null means no property is connected.
    for (int i = 0; i < GetSrcCount(); ++i) {
        KPlug* source = GetSrc(i);
        if (source && source->IsA(KClassIds::KProperty)) {
            return static_cast<KProperty*>(source);
        }
    }
    return nullptr;
}

int KProperty::GetReferencingCount() const {
    // GetReferencingProperty makes the same sub-plug and class tests, so its valid indexes run
    // from 0 to this count minus one; change both together.
    if (IsSubPlug()) {
        return 0;
    }
    int count = 0;
    for (int i = 0; i < GetDstCount(); ++i) {
        const KPlug* destination = GetDst(i);
        if (destination && destination->IsA(KClassIds::KProperty)) {
            ++count;
        }
    }
    return count;
}

KProperty* KProperty::GetReferencingProperty(int index) const {
    if (IsSubPlug() || index < 0) {
        return nullptr;
    }
    for (int i = 0; i < GetDstCount(); ++i) {
        KPlug* destination = GetDst(i);
        // The index counts down only on properties, because && stops before it for other plugs.
        // With destinations property, other plug, property and index 1, the first lowers it to 0
        // and the third is returned.
        if (destination && destination->IsA(KClassIds::KProperty) && index-- == 0) {
            return static_cast<KProperty*>(destination);
        }
    }
    return nullptr;
}

// Type names.

int KProperty::GetTypeCodeByName(const char* name) {
    if (!name) {
        return kTypeUnknown;
    }
    // The match is exact and case-sensitive; null and unlisted names both give kTypeUnknown.
    for (int code = 0; code < kTypeCodeCount; ++code) {
        // The first byte settles most names without a call.
        if (kTypeNames[code][0] == name[0] && std::strcmp(kTypeNames[code], name) == 0) {
            return code;
        }
    }
    return kTypeUnknown;
}

const char* KProperty::GetTypeName(int code) {
    return code >= 0 && code < kTypeCodeCount ? kTypeNames[code] : kTypeNames[kTypeUnknown];
}

// Kinds of value.

KProperty::ValueKind KProperty::GetValueKind() const { return ValueKind::kNone; }

// The base stores nothing: its kind is kNone, for which Holds is always false, so the typed
// accessors fail before they get here.
bool KProperty::ReadValue(void*) { return false; }

bool KProperty::WriteValue(const void*) { return false; }

bool KProperty::Holds(ValueKind kind) const {
    // Both tests must pass: the storage kind here and the type code below. A float is served from
    // a double and a charptr from a KString, while codes under default, such as event and
    // stringlist, hold nothing for typed access whatever their storage.
    if (GetValueKind() != kind) {
        return false;
    }
    switch (GetDataTypeCode()) {
        case kTypeInt:
        case kTypeEnum:
        case kTypeObject:
        case kTypeReference:
            return kind == ValueKind::kInt;
        case kTypeBool:
        case kTypeAction:
            return kind == ValueKind::kBool;
        case kTypeFloat:
        case kTypeDouble:
            return kind == ValueKind::kDouble;
        case kTypeTime:
            return kind == ValueKind::kTime;
        case kTypeCharPtr:
        case kTypeString:
            return kind == ValueKind::kString;
        case kTypeVector4D:
        case kTypeVector3D:
        case kTypeColorRGB:
        case kTypeColorRGBA:
            return kind == ValueKind::kVector;
        default:
            return false;
    }
}
