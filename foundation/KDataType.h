// KDataType: the named kind of value that a channel or property carries, with its 46 static types.
#pragma once

#include <cstddef>

/// A data type names the kind of value of an animatable channel or a property: its size in
/// bytes, its component count and names, and how to reset, print and parse one value. Types are
/// compared by identity. Every type registers itself under its name in a process-wide registry
/// (names compare ignoring case; a repeated name is not refused, and a look-up then finds one of
/// them); the registry lives while any type is registered.
///
/// The 46 static types are made on first use of any static accessor or of FindByName, all at
/// once and in a fixed order, and live until the process ends; static code in any file may ask
/// for them. Printed numbers use the decimals of GetDecimals and a '.' whatever the locale;
/// parsing does not depend on the locale either. Nothing throws.
class KDataType {
public:
    /// A type of size 0 with no components, its own base type, registered under `name` (kept by
    /// pointer: the caller keeps the text alive). A null name is stored as "".
    explicit KDataType(const char* name);
    /// Removes this type (and no other of the same name) from the registry; the registry goes
    /// when it is empty.
    virtual ~KDataType();

    KDataType(const KDataType&) = delete;
    KDataType& operator=(const KDataType&) = delete;

    /// Resets the value at `value` to the kind's zero. False, nothing written, on the plain type
    /// or a null value.
    virtual bool Init(void* value) const;
    /// Reads `text` into the value at `value`. False on the plain type, for null arguments and
    /// for a malformed brace form (components read before the fault keep their new values).
    virtual bool FromString(const char* text, void* value) const;
    /// Prints the value into `buffer`, cut to `bufferLength` - 1 characters and terminated.
    /// False, nothing written, on the plain type, for a null argument or a length of 0.
    virtual bool ToString(char* buffer, size_t bufferLength, const void* value) const;
    /// The name of component `index`: null for kinds without component names, "?" for an index
    /// without a name.
    virtual const char* GetComponentName(int index) const;

    /// Size of one value in bytes.
    int GetSize() const { return m_size; }
    int GetComponentCount() const { return m_componentCount; }
    /// The name the type registered under.
    const char* GetName() const { return m_name; }
    /// The fundamental type ("Number", "Time", "Vector", "Vector4" or "Matrix") this type is a
    /// kind of; a fundamental type, or a type made with no base, gives itself.
    KDataType* GetBaseType() const { return m_baseType; }

    /// The registered type of that name, ignoring case; the exact name "Trigger" gives the
    /// "Action" type. Null for a null or unknown name.
    static KDataType* FindByName(const char* name);
    /// Moves on whenever a type is made or ended: answers of FindByName kept since hold while it stays.
    static unsigned GetRegistryGeneration() { return s_registryGeneration; }
    /// Digits after the point in printed numbers, 0 to 15: read once per process, on first use,
    /// from the per-computer settings file "@Application.txt" (section "NumericField", key
    /// "Decimal"); 2 when the file or the key is missing.
    static int GetDecimals();
    /// The property type code of a data type: "Action" 16, "Bool" 2, "Integer" 1, "Color" 14,
    /// "ColorAndAlpha" 15, "Enum" 6; otherwise by base type "Time" 7, "Number" 4, "Vector" 13,
    /// "Vector4" 12; 0 for anything else and for null.
    static int GetPropertyTypeCode(const KDataType* dataType);

    /// Number of static types (46).
    static int GetStaticCount();
    /// The static type number `index` in creation order ("Number" first); null outside 0 to
    /// count - 1.
    static KDataType* GetStatic(int index);

    /// The static types, one accessor each, in creation order.
    static KDataType* DTNumber();
    static KDataType* DTTime();
    static KDataType* DTVector();
    static KDataType* DTVector4();
    static KDataType* DTMatrix();
    static KDataType* DTReal();
    static KDataType* DTInteger();
    static KDataType* DTAction();
    static KDataType* DTIntensity();
    static KDataType* DTConeAngle();
    static KDataType* DTFog();
    static KDataType* DTShape();
    static KDataType* DTFieldOfView();
    static KDataType* DTFieldOfViewX();
    static KDataType* DTFieldOfViewY();
    static KDataType* DTOpticalCenterX();
    static KDataType* DTOpticalCenterY();
    static KDataType* DTRoll();
    static KDataType* DTCameraIndex();
    static KDataType* DTTimeWarp();
    static KDataType* DTVisibility();
    static KDataType* DTBool();
    static KDataType* DTEnum();
    static KDataType* DTColor();
    static KDataType* DTColorAndAlpha();
    static KDataType* DTTranslationUV();
    static KDataType* DTScalingUV();
    static KDataType* DTHSB();
    static KDataType* DTTranslation();
    static KDataType* DTScaling();
    static KDataType* DTRotation();
    static KDataType* DTLclTranslation();
    static KDataType* DTLclScaling();
    static KDataType* DTLclRotation();
    static KDataType* DTMatrixTranslation();
    static KDataType* DTMatrixScaling();
    static KDataType* DTMatrixRotation();
    static KDataType* DTMatrixTransformation();
    static KDataType* DTOrientation();
    static KDataType* DTLookAt();
    static KDataType* DTQuaternion();
    static KDataType* DTLclQuaternion();
    static KDataType* DTOcclusion();
    static KDataType* DTWeight();
    static KDataType* DTIKReachTranslation();
    static KDataType* DTIKReachRotation();

protected:
    /// For the kinds: sets size, component count and base type (null: the type itself).
    void SetLayout(int size, int componentCount, KDataType* baseType);

    int m_size;
    int m_componentCount;
    const char* m_name;
    KDataType* m_baseType;
    static inline unsigned s_registryGeneration = 1;  // moves on with every type made or ended
};

/// One double. Parsing reads a number the way strtod does under the C locale (0.0 when there is
/// none) and never fails; printing uses the fixed-point form with GetDecimals() digits.
class KDataTypeNumber : public KDataType {
public:
    /// Size 8, one component; `baseType` null makes the type its own base.
    explicit KDataTypeNumber(const char* name, KDataType* baseType = nullptr);
    bool Init(void* value) const override;
    bool FromString(const char* text, void* value) const override;
    bool ToString(char* buffer, size_t bufferLength, const void* value) const override;
    const char* GetComponentName(int index) const override;
};

/// One KTime, printed and read as a frame count in the default time mode. An unreadable text
/// leaves the value unchanged; parsing never fails.
class KDataTypeTime : public KDataType {
public:
    /// Size 8, no components.
    explicit KDataTypeTime(const char* name, KDataType* baseType = nullptr);
    bool Init(void* value) const override;
    bool FromString(const char* text, void* value) const override;
    bool ToString(char* buffer, size_t bufferLength, const void* value) const override;
    const char* GetComponentName(int index) const override;
};

namespace detail {
/// The kinds of as many doubles as they have components, in the brace form "{1.00,0.50,-3.00}":
/// reset to all zeros, read and printed one number a component.
class KBraceDataType : public KDataType {
public:
    bool Init(void* value) const override;
    bool FromString(const char* text, void* value) const override;
    bool ToString(char* buffer, size_t bufferLength, const void* value) const override;

protected:
    /// Size 8 a component.
    KBraceDataType(const char* name, int componentCount, KDataType* baseType);
};
}  // namespace detail

/// Three doubles "x", "y", "z".
class KDataTypeVector : public detail::KBraceDataType {
public:
    explicit KDataTypeVector(const char* name, KDataType* baseType = nullptr);
    const char* GetComponentName(int index) const override;
};

/// Four doubles "x", "y", "z", "w".
class KDataTypeVector4 : public detail::KBraceDataType {
public:
    explicit KDataTypeVector4(const char* name, KDataType* baseType = nullptr);
    const char* GetComponentName(int index) const override;
};

/// Sixteen unnamed doubles, row after row; reset to all zeros, not the identity.
class KDataTypeMatrix : public detail::KBraceDataType {
public:
    explicit KDataTypeMatrix(const char* name, KDataType* baseType = nullptr);
    const char* GetComponentName(int index) const override;
};

/// A vector whose components are "r", "g", "b".
class KDataTypeColor : public KDataTypeVector {
public:
    explicit KDataTypeColor(const char* name, KDataType* baseType = nullptr);
    const char* GetComponentName(int index) const override;
};

/// A four-component vector whose components are "r", "g", "b", "a".
class KDataTypeColorAndAlpha : public KDataTypeVector4 {
public:
    explicit KDataTypeColorAndAlpha(const char* name, KDataType* baseType = nullptr);
    const char* GetComponentName(int index) const override;
};

/// A three-component vector whose first two components are "U" and "V" (the third is "?").
class KDataTypeUV : public KDataTypeVector {
public:
    explicit KDataTypeUV(const char* name, KDataType* baseType = nullptr);
    const char* GetComponentName(int index) const override;
};

/// A vector whose components are "H", "S", "B".
class KDataTypeHSB : public KDataTypeVector {
public:
    explicit KDataTypeHSB(const char* name, KDataType* baseType = nullptr);
    const char* GetComponentName(int index) const override;
};
