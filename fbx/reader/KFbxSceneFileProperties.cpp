// KFbxSceneFile, property blocks: "Properties60" entries and version-5 "Properties" fields into an object's properties.
#include <cstring>

#include "fbx/reader/KFbxSceneFile.h"
#include "foundation/KDataType.h"
#include "foundation/KFbxVector4.h"
#include "foundation/KObject.h"
#include "foundation/KProperty.h"
#include "foundation/KPropertyDef.h"
#include "foundation/KStringList.h"
#include "foundation/KTime.h"

// Fills an object's properties from the property block of the open object. In version-5 files the
// object's own property list drives the reading and each property looks for a field of its name.
// In the newer layout the file drives it: each entry states its type and flags, then finds or
// creates its property. Values are taken from a field strictly in sequence, so the order of the
// read calls is the file format, and each field or block that was opened is closed again before
// moving on.
int KFbxSceneFile::GetEntryTypeCode(const char* typeName) {
    if (!typeName) {
        return KProperty::kTypeUnknown;
    }
    // Files write single-precision values under both spellings; the property keeps a double.
    if (std::strcmp(typeName, "float") == 0 || std::strcmp(typeName, "Float") == 0) {
        return KProperty::kTypeDouble;
    }
    if (std::strcmp(typeName, "ReferenceProperty") == 0) {
        return KProperty::kTypeReference;
    }
    return KProperty::GetTypeCodeByName(typeName);
}

namespace {

// The object's own properties win over the known list, which is searched only when the first
// look-up finds nothing. Names must match exactly, including case.
KProperty* FindProperty(KObject* properties, const KArray<KProperty*>* known, const char* name) {
    KProperty* property = properties ? properties->FindPropertyByName(name) : nullptr;
    for (int i = 0; !property && known && i < known->GetCount(); ++i) {
        KProperty* candidate = known->GetAt(i);
        if (candidate && std::strcmp(candidate->GetName(), name) == 0) {
            property = candidate;
        }
    }
    return property;
}

}  // namespace

// The field must already be open, and the caller closes it. Its values run: name (if named), type,
// flags, value, then limits or an enum list for user entries. For example Size, Float, U, 2.5, 0,
// 10 stores the double 2.5 with limits 0 and 10. Without an owner, an entry that matches no
// property is dropped.
void KFbxSceneFile::ReadPropertyEntry(KObject* properties, KObject* owner, const KArray<KProperty*>* known,
                                     const char* entryName, bool named) {
    const KString name(named ? FieldReadS() : entryName);
    const KString typeName(FieldReadS());
    const KString flags(FieldReadS());
    // Each flag is searched for anywhere in the text, so A+U sets all three whatever their order.
    const bool animatable = flags.Find("A") >= 0;
    const bool user = flags.Find("U") >= 0;
    const bool marked = flags.Find("+") >= 0;

    KDataType* dataType = KDataType::FindByName(typeName.Buffer());
    // The data type decides the code only for animatable entries; 0 stands for no code yet and
    // leads to the look-up by type name below.
    int code = animatable && dataType ? KDataType::GetPropertyTypeCode(dataType) : 0;
    if (code == 0) {
        // The data-type look-up knows no "Float", "KString" or "Reference": fall back on the
        // type-name table so that such entries keep their values.
        code = GetEntryTypeCode(typeName.Buffer());
    }

    KProperty* property = FindProperty(properties, known, name.Buffer());
    if (!property && owner) {
        property = owner->CreateProperty(name.Buffer(), code, dataType, animatable, user);
        // When an animatable property cannot be created, a plain one is tried so that the entry's
        // value is not lost.
        if (!property && animatable) {
            property = owner->CreateProperty(name.Buffer(), code, dataType, false, user);
        }
        // Applies only to properties created here; one that was found keeps its flag as it was.
        if (property && !user) {
            property->GetDef().SetFlag(KPropertyDef::kTemporary, true);
        }
    }
    if (!property) {
        return;
    }
    if (marked) {
        property->SetFlag(KProperty::kFlagMarked, true);
    }

    // The zeros matter: entries with fewer than four numbers hand the rest to animatable
    // properties as they stand here.
    double values[4] = {0.0, 0.0, 0.0, 0.0};
    int count = 0;
    // The entry's code, not the type of a property that was found, selects the reads, because it
    // describes what the field holds.
    switch (code) {
    case KProperty::kTypeInt:
    case KProperty::kTypeEnum:
        values[0] = FieldReadI();
        count = 1;
        break;
    case KProperty::kTypeBool:
    case KProperty::kTypeAction:
        // Any nonzero number becomes 1, so 5 is stored as true.
        values[0] = FieldReadI() != 0 ? 1.0 : 0.0;
        count = 1;
        break;
    case KProperty::kTypeFloat:
    case KProperty::kTypeDouble:
        values[0] = FieldReadD();
        count = 1;
        break;
    case KProperty::kTypeCharPtr:
    case KProperty::kTypeString:
        property->SetString(FieldReadS());
        break;
    case KProperty::kTypeTime:
        property->Set(FieldReadT());
        break;
    case KProperty::kTypeVector3D:
    case KProperty::kTypeColorRGB:
    case KProperty::kTypeColorRGBA:
        count = code == KProperty::kTypeColorRGBA ? 4 : 3;
        for (int i = 0; i < count; ++i) {
            values[i] = FieldReadD();
        }
        break;
    default:
        // Objects and references carry no value here; the other codes hold none we keep.
        break;
    }
    if (count > 0) {
        // An animatable property gets all four numbers: 1, 2, 3 is passed as 1, 2, 3, 0. A plain
        // one gets just those read. Strings and times leave the count at 0 and are not overwritten
        // here.
        if (property->IsAnimatable()) {
            property->SetFromValues(values, 4);
        } else if (count == 1) {
            property->SetAsDouble(values[0]);
        } else {
            property->SetFromValues(values, count);
        }
    }

    // This has to follow the value, since the remaining count is measured from the current read
    // position.
    if (user) {
        if (property->GetDataTypeCode() == KProperty::kTypeEnum || property->GetDataType() == KDataType::DTEnum()) {
            if (FieldReadGetRemain() >= 1) {
                if (KStringList* list = property->GetEnumList(true)) {
                    list->SetText(FieldReadS());
                }
            }
        } else if (FieldReadGetRemain() >= 2) {
            // Only number entries carry limits; others would lose their default maximum.
            const double minimum = FieldReadD();
            // Minimum and maximum are read in separate statements; as arguments of one call their
            // order would be unspecified and they could be swapped.
            const double maximum = FieldReadD();
            property->SetMinMax(minimum, maximum);
        }
    }
}

// Succeeds even when the block is absent. The owner and the known list matter only for the newer
// layout; version-5 files never create properties here.
bool KFbxSceneFile::ReadProperties(KObject* properties, KObject* owner, const KArray<KProperty*>* known) {
    if (IsLayout5()) {
        if (FieldReadBegin("Properties")) {
            if (FieldReadBlockBegin()) {
                // Version 100 is the first whose fields are read; the fallback 0 falls on the
                // unread side.
                if (FieldReadIByName("Version", 0) > 99 && properties) {
                    for (int i = 0; i < properties->GetPropertyCount(); ++i) {
                        KProperty* property = properties->GetProperty(i);
                        if (property && !property->GetFlag(KProperty::kFlagSkipPositional)) {
                            FieldReadProperty(property);
                        }
                    }
                }
                FieldReadBlockEnd();
            }
            FieldReadEnd();
        }
        return true;
    }
    if (!FieldReadBegin("Properties60")) {
        return true;
    }
    if (FieldReadBlockBegin()) {
        const int entries = FieldGetInstanceCount("Property");
        if (entries > 0) {
            for (int i = 0; i < entries; ++i) {
                if (FieldReadBeginInstance("Property", i)) {
                    ReadPropertyEntry(properties, owner, known, nullptr, true);
                    FieldReadEnd();
                }
            }
        } else {
            // An older form: each field of the block is one property, named by the field.
            const int fields = FieldGetCount();
            for (int f = 0; f < fields; ++f) {
                const KString name(FieldGetName(f));
                if (FieldReadBeginByIndex(f, 0)) {
                    // The first value here is already the type, as in Size: Float, U, 2.5, so the
                    // name has to be passed in.
                    ReadPropertyEntry(properties, owner, known, name.Buffer(), false);
                    FieldReadEnd();
                }
            }
        }
        FieldReadBlockEnd();
    }
    FieldReadEnd();
    return true;
}

// False means that nothing was read: no property, one that is flagged or animatable, no field of
// its name, or an unsupported type.
bool KFbxSceneFile::FieldReadProperty(KProperty* property) {
    if (!property || property->GetFlag(KProperty::kFlagSkipPositional) || property->IsAnimatable()) {
        return false;
    }
    const KString name(property->GetName());
    if (!FieldReadBegin(name.Buffer())) {
        return false;
    }
    bool supported = true;
    double values[4] = {0.0, 0.0, 0.0, 0.0};
    switch (property->GetDataTypeCode()) {
    case KProperty::kTypeInt:
    case KProperty::kTypeBool:
    case KProperty::kTypeEnum:
        // A field without values writes the current value back, so the property keeps it.
        property->SetAsInt(FieldReadGetRemain() > 0 ? FieldReadI() : property->GetAsInt());
        break;
    case KProperty::kTypeDouble:
        property->SetAsDouble(FieldReadGetRemain() > 0 ? FieldReadD() : property->GetAsDouble());
        break;
    case KProperty::kTypeTime:
        property->Set(FieldReadT());
        break;
    case KProperty::kTypeString: {
        KString text;
        property->Get(text);
        if (FieldReadGetRemain() > 0) {
            text = FieldReadS();
        }
        property->Set(text);
        break;
    }
    case KProperty::kTypeVector4D:
    case KProperty::kTypeColorRGBA:
    case KProperty::kTypeVector3D:
    case KProperty::kTypeColorRGB: {
        // The current values are loaded first, so a short field replaces only the leading ones: 1,
        // 2, 3 with a field holding just 9 becomes 9, 2, 3.
        const int count = property->GetValues(values, 4);
        const int wanted = property->GetDataTypeCode() == KProperty::kTypeVector3D ||
                                   property->GetDataTypeCode() == KProperty::kTypeColorRGB
                               ? 3
                               : 4;
        for (int i = 0; i < wanted && FieldReadGetRemain() > 0; ++i) {
            values[i] = FieldReadD();
        }
        property->SetFromValues(values, count > 0 ? count : wanted);
        break;
    }
    // These count as supported although no value is taken, so the result is true and the property
    // stays unchanged.
    case KProperty::kTypeObject:
    case KProperty::kTypeReference:
        break;
    default:
        supported = false;
        break;
    }
    // Reached for unsupported types too, so the field is closed whatever the switch did.
    FieldReadEnd();
    return supported;
}
