// KDataType: the named kind of value that a channel or property carries, with its 46 static types.
#include "foundation/KDataType.h"
#include "foundation/KSettingsFile.h"
#include "foundation/KStringMap.h"
#include "foundation/KTime.h"
#include "platform/KCFormat.h"

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace {

// Constant-initialised, so they hold before any dynamic initialiser of any file runs.
KStringMap* g_registry = nullptr;
// Digits after the decimal point for printed numbers; -1 until GetDecimals has read the settings
// file, then kept for the rest of the run.
int g_decimals = -1;

// Answers of FindByName by the exact text asked: a file names a dozen types tens of thousands
// of times, and each answer from the registry is a search with case-blind comparisons. Any
// change of the registry moves the generation on, which empties the memo.
struct NameMemo {
    // Room for the text and its terminator, so names of up to 31 characters can be kept.
    static constexpr size_t kKeyRoom = 32;
    char m_key[kKeyRoom];
    KDataType* m_type;
    unsigned m_generation;
};
// One answer per slot: a name that hashes to a taken slot simply replaces what was there. The
// count has to stay a power of two that matches the mask in FindByName.
NameMemo g_nameMemo[64];

// Upper limit for the settings value; it also bounds the length of the fraction in every printed
// number.
constexpr int kMaxDecimals = 15;

// The 46 static types. Members are constructed in declaration order, which is the order the
// types are created in; the base types come first so the others can point at them.
struct StaticTypes {
    // Given no base type, these five become their own base type (see SetLayout).
    // GetPropertyTypeCode relies on that to find a code for Number, Time, Vector and Vector4
    // themselves.
    KDataTypeNumber number{"Number"};
    KDataTypeTime time{"Time"};
    KDataTypeVector vector{"Vector"};
    KDataTypeVector4 vector4{"Vector4"};
    KDataTypeMatrix matrix{"Matrix"};
    KDataTypeNumber real{"Real", &number};
    KDataTypeNumber integer{"Integer", &number};
    KDataTypeNumber action{"Action", &number};
    KDataTypeNumber intensity{"Intensity", &number};
    KDataTypeNumber coneAngle{"Cone angle", &number};
    KDataTypeNumber fog{"Fog", &number};
    KDataTypeNumber shape{"Shape", &number};
    KDataTypeNumber fieldOfView{"FieldOfView", &number};
    KDataTypeNumber fieldOfViewX{"FieldOfViewX", &number};
    KDataTypeNumber fieldOfViewY{"FieldOfViewY", &number};
    KDataTypeNumber opticalCenterX{"OpticalCenterX", &number};
    KDataTypeNumber opticalCenterY{"OpticalCenterY", &number};
    KDataTypeNumber roll{"Roll", &number};
    KDataTypeNumber cameraIndex{"Camera Index", &number};
    KDataTypeNumber timeWarp{"TimeWarp", &number};
    KDataTypeNumber visibility{"Visibility", &number};
    KDataTypeNumber boolean{"Bool", &number};
    KDataTypeNumber enumeration{"Enum", &number};
    KDataTypeColor color{"Color", &vector};
    KDataTypeColorAndAlpha colorAndAlpha{"ColorAndAlpha", &vector4};
    KDataTypeUV translationUV{"Translation UV", &vector};
    KDataTypeUV scalingUV{"Scaling UV", &vector};
    KDataTypeHSB hsb{"HSB", &vector};
    KDataTypeVector translation{"Translation", &vector};
    KDataTypeVector scaling{"Scaling", &vector};
    KDataTypeVector rotation{"Rotation", &vector};
    KDataTypeVector lclTranslation{"Lcl Translation", &vector};
    KDataTypeVector lclScaling{"Lcl Scaling", &vector};
    KDataTypeVector lclRotation{"Lcl Rotation", &vector};
    KDataTypeMatrix matrixTranslation{"Matrix Translation", &matrix};
    KDataTypeMatrix matrixScaling{"Matrix Scaling", &matrix};
    KDataTypeMatrix matrixRotation{"Matrix Rotation", &matrix};
    KDataTypeMatrix matrixTransformation{"Matrix Transformation", &matrix};
    KDataTypeVector orientation{"Orientation", &vector};
    KDataTypeVector lookAt{"Look at", &vector};
    KDataTypeVector4 quaternion{"Quaternion", &vector4};
    KDataTypeVector4 lclQuaternion{"Lcl Quaternion", &vector4};
    KDataTypeNumber occlusion{"Occlusion", &number};
    KDataTypeNumber weight{"Weight", &number};
    KDataTypeNumber ikReachTranslation{"IK Reach Translation", &number};
    KDataTypeNumber ikReachRotation{"IK Reach Rotation", &number};

    // The order here is the index order of GetStatic: 0 is Number and 45 is IK Reach Rotation. A
    // new type needs a member above, an entry here and a larger array size; a size raised without
    // an entry would leave a null pointer at the end.
    KDataType* const all[46] = {
        &number, &time, &vector, &vector4, &matrix, &real, &integer, &action, &intensity,
        &coneAngle, &fog, &shape, &fieldOfView, &fieldOfViewX, &fieldOfViewY, &opticalCenterX,
        &opticalCenterY, &roll, &cameraIndex, &timeWarp, &visibility, &boolean, &enumeration,
        &color, &colorAndAlpha, &translationUV, &scalingUV, &hsb, &translation, &scaling,
        &rotation, &lclTranslation, &lclScaling, &lclRotation, &matrixTranslation,
        &matrixScaling, &matrixRotation, &matrixTransformation, &orientation, &lookAt,
        &quaternion, &lclQuaternion, &occlusion, &weight, &ikReachTranslation, &ikReachRotation};
};

// Made on the first call from anywhere, static initialisers of other files included, and never
// destroyed: code that runs during static destruction may still hold and use these types.
StaticTypes& Statics() {
    // Raw static storage has no destructor to run at exit, and building in place needs no heap.
    // The constructors called here must not call Statics() themselves, since re-entering the
    // initialisation of a local static is undefined behaviour.
    alignas(StaticTypes) static unsigned char storage[sizeof(StaticTypes)];
    static StaticTypes* types = new (storage) StaticTypes();
    return *types;
}

// The decimals text of the settings file as a count of digits, 0 to 15; no digits read as 0.
int ParseDecimals(const char* text) {
    if (!text) {
        return 0;
    }
    // Reads leading digits only and gives 0 when there are none: "3 digits" gives 3, "abc" gives
    // 0, and the clamp turns "20" into 15 and "-4" into 0.
    const long value = std::strtol(text, nullptr, 10);  // saturates instead of overflowing
    return static_cast<int>(std::clamp<long>(value, 0, kMaxDecimals));
}

// Appends printf-style text at `used`, cut to the buffer, which stays terminated.
__attribute__((format(printf, 4, 5))) void Append(char* buffer, size_t bufferLength, size_t& used,
                                                  const char* format, ...) {
    // Only the terminator's byte is left, so there is nothing to add. Once a text has been cut,
    // later calls end here.
    if (used + 1 >= bufferLength) {
        return;
    }
    va_list args;
    va_start(args, format);
    const int length = platform::VFormatC(buffer + used, bufferLength - used, format, args);
    va_end(args);
    // A failed format may have left part of its text behind; ending the buffer at the old position
    // drops it.
    if (length < 0) {
        buffer[used] = '\0';
        return;
    }
    // The returned length can exceed what fitted, so the position moves by the smaller of the two.
    // With a buffer of 8, 3 used and a text of 10, the room is 4 and the position becomes 7, the
    // terminator's place.
    const size_t room = bufferLength - used - 1;
    used += static_cast<size_t>(length) < room ? static_cast<size_t>(length) : room;
}

// "{a,b,...}" with every number in fixed-point form.
bool PrintBraces(char* buffer, size_t bufferLength, const void* value, int count) {
    if (!buffer || bufferLength == 0 || !value) {
        return false;
    }
    const double* values = static_cast<const double*>(value);
    const int decimals = KDataType::GetDecimals();
    size_t used = 0;
    // Needed for a buffer of one byte, where Append writes nothing at all.
    buffer[0] = '\0';
    Append(buffer, bufferLength, used, "{");
    for (int i = 0; i < count; ++i) {
        // With 2 decimals, the values 1, 0.5 and 0 come out as "{1.00,0.50,0.00}".
        Append(buffer, bufferLength, used, "%s%.*f", i > 0 ? "," : "", decimals, values[i]);
    }
    Append(buffer, bufferLength, used, "}");
    // A text cut to fit also counts as success, so the closing brace may be missing. A caller that
    // wants to read the text back has to supply a large enough buffer.
    return true;
}

// Reads "{a,b,...}": no blank may stand before a ',' or the '}', while the number conversion
// itself skips blanks before each number.
bool ParseBraces(const char* text, void* value, int count) {
    if (!text || !value || text[0] != '{') {
        return false;
    }
    double* values = static_cast<double*>(value);
    const char* next = text + 1;
    for (int i = 0; i < count; ++i) {
        char* end = nullptr;
        const double number = platform::ParseDoubleC(next, &end);
        // The end pointer has not moved, so no number stood here, as in "{}" or "{1,,2}".
        if (end == next) {
            return false;
        }
        // Stored as it is read, so a failure further on leaves the earlier components changed:
        // "{1,2;3}" writes 1 and 2 and then returns false. Callers must not count on the old value
        // after a false.
        values[i] = number;
        if (i + 1 == count) {
            // The last number must be followed at once by the brace, so "{1,2,3,4}" is refused for
            // three components. Text after the brace is not looked at.
            return *end == '}';
        }
        // Also refuses too few numbers: in "{1,2}" read for three components, the 2 is followed by
        // '}' instead of a comma.
        if (*end != ',') {
            return false;
        }
        next = end + 1;
    }
    // Reached only with a count of zero or less, as the last round of the loop always returns.
    return false;
}

// The value must have room for count doubles, which is what the size given to SetLayout stands
// for.
bool ZeroDoubles(void* value, int count) {
    if (!value) {
        return false;
    }
    std::fill_n(static_cast<double*>(value), count, 0.0);
    return true;
}

// Any index outside the names, negative ones included, gives "?" and not null, so the result can
// be printed without a test.
const char* NameAt(const char* const* names, int count, int index) {
    return index >= 0 && index < count ? names[index] : "?";
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// KDataType

KDataType::KDataType(const char* name)
    : m_size(0), m_componentCount(0), m_name(name ? name : ""), m_baseType(this) {
    // The first type built, static or not, makes the registry. If that allocation fails, the type
    // still works through its pointer but FindByName cannot find it, and the next type built tries
    // again.
    if (!g_registry) {
        g_registry = new (std::nothrow) KStringMap(20, false);
    }
    if (g_registry) {
        g_registry->Add(m_name, this);
    }
    // The memo also keeps failed searches. Without this step, a name asked for before its type was
    // built would go on giving null.
    ++s_registryGeneration;
}

KDataType::~KDataType() {
    // Makes every remembered answer stale, so FindByName cannot return a pointer to this type from
    // the memo.
    ++s_registryGeneration;
    if (!g_registry) {
        return;
    }
    // By identity, not by name: another type may carry the same name and must stay findable.
    for (int i = 0; i < g_registry->GetCount(); ++i) {
        if (g_registry->GetAt(i) == this) {
            g_registry->RemoveAt(i);
            // The constructor adds a type once, so one removal is enough. Stopping here also
            // avoids going on with indexes that the removal has shifted.
            break;
        }
    }
    // The last type out frees the registry, and a type built later makes a new one. The static
    // types are never destroyed, so this can only happen while they are not registered.
    if (g_registry->GetCount() == 0) {
        delete g_registry;
        g_registry = nullptr;
    }
}

// Called by the derived constructors, since the base constructor leaves size and component count
// at 0. A type given no base type points at itself, so the base type is never null.
void KDataType::SetLayout(int size, int componentCount, KDataType* baseType) {
    m_size = size;
    m_componentCount = componentCount;
    m_baseType = baseType ? baseType : this;
}

// The plain type has no layout, so this and the two conversions below refuse; the derived types
// supply the real ones.
bool KDataType::Init(void*) const { return false; }

bool KDataType::FromString(const char*, void*) const { return false; }

bool KDataType::ToString(char*, size_t, const void*) const { return false; }

const char* KDataType::GetComponentName(int) const { return nullptr; }

// Looks in the memo first and searches the registry only on a miss. Registry names match whatever
// their case, but the memo compares exact bytes, so "fog" and "Fog" are remembered separately with
// the same answer.
KDataType* KDataType::FindByName(const char* name) {
    if (!name) {
        return nullptr;
    }
    // Also makes sure that the static types are built and registered before the search, even when
    // this is the first use of any data type.
    StaticTypes& types = Statics();
    // Older files name the action type "Trigger"; only that exact spelling stands for it.
    if (std::strcmp(name, "Trigger") == 0) {
        return &types.action;
    }
    // The memo slot of the text's exact bytes; texts too long for a slot are not kept.
    size_t length = 0;
    // 32-bit FNV-1a: each byte is mixed in by exclusive or before the multiplication, whose
    // unsigned overflow wraps as intended.
    unsigned hash = 2166136261u;
    for (; name[length] != '\0' && length < NameMemo::kKeyRoom; ++length) {
        hash = (hash ^ static_cast<unsigned char>(name[length])) * 16777619u;
    }
    // The loop stops at 32, so a length of 32 means the text has at least that many characters and
    // gets no slot. Folding the upper half of the hash into the lower lets all its bits affect the
    // slot, 0 to 63.
    NameMemo* memo = length < NameMemo::kKeyRoom ? &g_nameMemo[(hash ^ (hash >> 16)) & 63u] : nullptr;
    // The terminator is compared too, so "Fog" does not match a remembered "Fog2". A slot filled
    // before the last change of the registry fails on its generation, whatever its text.
    if (memo && memo->m_generation == s_registryGeneration && std::memcmp(memo->m_key, name, length + 1) == 0) {
        return memo->m_type;
    }
    // May be null, and a null is remembered as well: a file that keeps naming an unknown type
    // costs one search until the registry changes or another name takes the slot.
    KDataType* found = g_registry ? static_cast<KDataType*>(g_registry->Find(name)) : nullptr;
    if (memo) {
        std::memcpy(memo->m_key, name, length + 1);
        memo->m_type = found;
        memo->m_generation = s_registryGeneration;
    }
    return found;
}

int KDataType::GetDecimals() {
    // ParseDecimals never returns a negative number, so the file is read once and a later change
    // to it has no effect on this run. Without the entry, "2" applies.
    if (g_decimals < 0) {
        KSettingsFile settings("@Application.txt", false);
        g_decimals = ParseDecimals(settings.GetValue("NumericField", "Decimal", "2"));
    }
    return g_decimals;
}

// Turns a data type into a number code, with 0 for null and for types that neither table covers,
// such as Matrix and those based on it.
int KDataType::GetPropertyTypeCode(const KDataType* dataType) {
    if (!dataType) {
        return 0;
    }
    const StaticTypes& types = Statics();
    // The type itself first, then its base type; made once, as the static types are.
    static const std::pair<const KDataType*, int> byType[] = {{&types.action, 16}, {&types.boolean, 2},
                                                              {&types.integer, 1}, {&types.color, 14},
                                                              {&types.colorAndAlpha, 15}, {&types.enumeration, 6}};
    // Reached only for types without a code of their own: Translation has the base type Vector and
    // gives 13, and Real gives 4 through Number. Vector gives 13 too, being its own base type.
    static const std::pair<const KDataType*, int> byBase[] = {
        {&types.time, 7}, {&types.number, 4}, {&types.vector, 13}, {&types.vector4, 12}};
    for (const auto& [type, code] : byType) {
        if (dataType == type) {
            return code;
        }
    }
    // Goes up one level only: a type based on Color would find no match here and give 0.
    const KDataType* base = dataType->GetBaseType();
    for (const auto& [type, code] : byBase) {
        if (base == type) {
            return code;
        }
    }
    return 0;
}

// The sizeof is worked out at compile time, so asking for the count does not build the types.
int KDataType::GetStaticCount() { return static_cast<int>(sizeof(StaticTypes::all) / sizeof(KDataType*)); }

KDataType* KDataType::GetStatic(int index) {
    // An index out of range gives null without building the types, which lets a caller loop until
    // the null.
    return index >= 0 && index < GetStaticCount() ? Statics().all[index] : nullptr;
}

// Like the accessors that follow, goes through Statics(), so it may be called from static
// initialisers. The pointer stays the same and valid for the whole run, so types can be compared
// by address.
KDataType* KDataType::DTNumber() { return &Statics().number; }
KDataType* KDataType::DTTime() { return &Statics().time; }
KDataType* KDataType::DTVector() { return &Statics().vector; }
KDataType* KDataType::DTVector4() { return &Statics().vector4; }
KDataType* KDataType::DTMatrix() { return &Statics().matrix; }
KDataType* KDataType::DTReal() { return &Statics().real; }
KDataType* KDataType::DTInteger() { return &Statics().integer; }
KDataType* KDataType::DTAction() { return &Statics().action; }
KDataType* KDataType::DTIntensity() { return &Statics().intensity; }
KDataType* KDataType::DTConeAngle() { return &Statics().coneAngle; }
KDataType* KDataType::DTFog() { return &Statics().fog; }
KDataType* KDataType::DTShape() { return &Statics().shape; }
KDataType* KDataType::DTFieldOfView() { return &Statics().fieldOfView; }
KDataType* KDataType::DTFieldOfViewX() { return &Statics().fieldOfViewX; }
KDataType* KDataType::DTFieldOfViewY() { return &Statics().fieldOfViewY; }
KDataType* KDataType::DTOpticalCenterX() { return &Statics().opticalCenterX; }
KDataType* KDataType::DTOpticalCenterY() { return &Statics().opticalCenterY; }
KDataType* KDataType::DTRoll() { return &Statics().roll; }
KDataType* KDataType::DTCameraIndex() { return &Statics().cameraIndex; }
KDataType* KDataType::DTTimeWarp() { return &Statics().timeWarp; }
KDataType* KDataType::DTVisibility() { return &Statics().visibility; }
KDataType* KDataType::DTBool() { return &Statics().boolean; }
KDataType* KDataType::DTEnum() { return &Statics().enumeration; }
KDataType* KDataType::DTColor() { return &Statics().color; }
KDataType* KDataType::DTColorAndAlpha() { return &Statics().colorAndAlpha; }
KDataType* KDataType::DTTranslationUV() { return &Statics().translationUV; }
KDataType* KDataType::DTScalingUV() { return &Statics().scalingUV; }
KDataType* KDataType::DTHSB() { return &Statics().hsb; }
KDataType* KDataType::DTTranslation() { return &Statics().translation; }
KDataType* KDataType::DTScaling() { return &Statics().scaling; }
KDataType* KDataType::DTRotation() { return &Statics().rotation; }
KDataType* KDataType::DTLclTranslation() { return &Statics().lclTranslation; }
KDataType* KDataType::DTLclScaling() { return &Statics().lclScaling; }
KDataType* KDataType::DTLclRotation() { return &Statics().lclRotation; }
KDataType* KDataType::DTMatrixTranslation() { return &Statics().matrixTranslation; }
KDataType* KDataType::DTMatrixScaling() { return &Statics().matrixScaling; }
KDataType* KDataType::DTMatrixRotation() { return &Statics().matrixRotation; }
KDataType* KDataType::DTMatrixTransformation() { return &Statics().matrixTransformation; }
KDataType* KDataType::DTOrientation() { return &Statics().orientation; }
KDataType* KDataType::DTLookAt() { return &Statics().lookAt; }
KDataType* KDataType::DTQuaternion() { return &Statics().quaternion; }
KDataType* KDataType::DTLclQuaternion() { return &Statics().lclQuaternion; }
KDataType* KDataType::DTOcclusion() { return &Statics().occlusion; }
KDataType* KDataType::DTWeight() { return &Statics().weight; }
KDataType* KDataType::DTIKReachTranslation() { return &Statics().ikReachTranslation; }
KDataType* KDataType::DTIKReachRotation() { return &Statics().ikReachRotation; }

// ---------------------------------------------------------------------------------------------
// Number

KDataTypeNumber::KDataTypeNumber(const char* name, KDataType* baseType) : KDataType(name) {
    // One double. The types based on Number differ from it in name and base type only, Bool, Enum
    // and Integer included: their values are stored as doubles too.
    SetLayout(8, 1, baseType);
}

bool KDataTypeNumber::Init(void* value) const { return ZeroDoubles(value, 1); }

bool KDataTypeNumber::FromString(const char* text, void* value) const {
    if (!text || !value) {
        return false;
    }
    *static_cast<double*>(value) = platform::ParseDoubleC(text, nullptr);
    // The end of the number is not checked, so true only means that both pointers were given, not
    // that the text held a number.
    return true;
}

bool KDataTypeNumber::ToString(char* buffer, size_t bufferLength, const void* value) const {
    if (!buffer || bufferLength == 0 || !value) {
        return false;
    }
    // Rounded to the decimals of the settings: with 2, the value 3.14159 prints as "3.14".
    platform::FormatC(buffer, bufferLength, "%.*f", GetDecimals(), *static_cast<const double*>(value));
    return true;
}

// A single number has no parts to name, hence null and not the "?" of the vector types.
const char* KDataTypeNumber::GetComponentName(int) const { return nullptr; }

// ---------------------------------------------------------------------------------------------
// Time

KDataTypeTime::KDataTypeTime(const char* name, KDataType* baseType) : KDataType(name) {
    // The value is a KTime in 8 bytes. It has no numeric components, so code that goes by the
    // component count finds nothing to read as doubles.
    SetLayout(8, 0, baseType);
}

bool KDataTypeTime::Init(void* value) const {
    if (!value) {
        return false;
    }
    // The memory is treated as an existing KTime and only assigned to; no constructor runs here.
    static_cast<KTime*>(value)->Set(0);
    return true;
}

bool KDataTypeTime::FromString(const char* text, void* value) const {
    if (!text || !value) {
        return false;
    }
    static_cast<KTime*>(value)->SetTimeString(text);  // default mode and protocol
    // As with numbers, the outcome of the parsing is not passed on: true only says that there was
    // a text and a place for the value.
    return true;
}

bool KDataTypeTime::ToString(char* buffer, size_t bufferLength, const void* value) const {
    if (!buffer || bufferLength == 0 || !value) {
        return false;
    }
    static_cast<const KTime*>(value)->GetTimeString(buffer, bufferLength, 5);
    return true;
}

// There is no component to name, so every index gives "?", as an index out of range does for the
// vectors.
const char* KDataTypeTime::GetComponentName(int) const { return "?"; }

// ---------------------------------------------------------------------------------------------
// Vector, Vector4, Matrix

detail::KBraceDataType::KBraceDataType(const char* name, int componentCount, KDataType* baseType)
    : KDataType(name) {
    // Eight bytes for each double: 24 for a vector, 32 for a Vector4 and 128 for a matrix. The
    // three methods below take their count from here, so a derived type only has to pass the right
    // number.
    SetLayout(8 * componentCount, componentCount, baseType);
}

bool detail::KBraceDataType::Init(void* value) const { return ZeroDoubles(value, m_componentCount); }

// The text must hold exactly as many numbers as the type has components; on false, the leading
// ones may already have been overwritten.
bool detail::KBraceDataType::FromString(const char* text, void* value) const {
    return ParseBraces(text, value, m_componentCount);
}

// Prints every component, including any that GetComponentName has no name for.
bool detail::KBraceDataType::ToString(char* buffer, size_t bufferLength, const void* value) const {
    return PrintBraces(buffer, bufferLength, value, m_componentCount);
}

KDataTypeVector::KDataTypeVector(const char* name, KDataType* baseType) : KBraceDataType(name, 3, baseType) {}

// Types that use this class directly, such as Translation and Lcl Rotation, share these names; the
// colour, UV and HSB types override them.
const char* KDataTypeVector::GetComponentName(int index) const {
    static const char* const names[] = {"x", "y", "z"};
    return NameAt(names, 3, index);
}

KDataTypeVector4::KDataTypeVector4(const char* name, KDataType* baseType) : KBraceDataType(name, 4, baseType) {}

const char* KDataTypeVector4::GetComponentName(int index) const {
    static const char* const names[] = {"x", "y", "z", "w"};
    return NameAt(names, 4, index);
}

// Sixteen doubles in one flat list, read and printed in the order they are stored.
KDataTypeMatrix::KDataTypeMatrix(const char* name, KDataType* baseType) : KBraceDataType(name, 16, baseType) {}

// Matrix elements carry no names; null tells a caller so, while "?" would mean a bad index.
const char* KDataTypeMatrix::GetComponentName(int) const { return nullptr; }

// ---------------------------------------------------------------------------------------------
// Named vectors

KDataTypeColor::KDataTypeColor(const char* name, KDataType* baseType) : KDataTypeVector(name, baseType) {}

// Only the names differ from a plain vector; layout, parsing and printing are inherited.
const char* KDataTypeColor::GetComponentName(int index) const {
    static const char* const names[] = {"r", "g", "b"};
    return NameAt(names, 3, index);
}

KDataTypeColorAndAlpha::KDataTypeColorAndAlpha(const char* name, KDataType* baseType)
    : KDataTypeVector4(name, baseType) {}

const char* KDataTypeColorAndAlpha::GetComponentName(int index) const {
    static const char* const names[] = {"r", "g", "b", "a"};
    return NameAt(names, 4, index);
}

KDataTypeUV::KDataTypeUV(const char* name, KDataType* baseType) : KDataTypeVector(name, baseType) {}

// Two names for a value that is still stored and printed as three doubles, so index 2 gives "?".
// Text for these types needs all three numbers: "{1,1}" is refused and "{1,1,0}" is read.
const char* KDataTypeUV::GetComponentName(int index) const {
    static const char* const names[] = {"U", "V"};
    return NameAt(names, 2, index);
}

KDataTypeHSB::KDataTypeHSB(const char* name, KDataType* baseType) : KDataTypeVector(name, baseType) {}

// Upper-case names, unlike the "r", "g" and "b" of the colour type, so code that matches component
// names has to mind the case.
const char* KDataTypeHSB::GetComponentName(int index) const {
    static const char* const names[] = {"H", "S", "B"};
    return NameAt(names, 3, index);
}
