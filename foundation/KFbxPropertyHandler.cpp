// KFbxPropertyHandler: the base of the scene objects' property sets.
#include "foundation/KFbxPropertyHandler.h"

#include "foundation/KClassInfo.h"
#include "foundation/KDataType.h"
#include "foundation/KProperty.h"

// Turns user-property records into properties of the set and takes them away again. Creation looks
// the data type up by name, makes the property, copies flags and label onto it and links the
// record; removal ends the property and then unlinks. The record's GetProperty is the state both
// share: creation needs it null, removal needs it set.
const KClassInfo* KFbxPropertyHandler::GetClassInfo() const {
    return KClassId::GetClassInfo(KClassIds::KFbxPropertyHandler);
}

bool KFbxPropertyHandler::CreateUserProperty(detail::UserPropertyRecord* record) {
    if (!record || record->GetProperty()) {
        return false;
    }
    KDataType* dataType = KDataType::FindByName(record->GetDataTypeName());
    if (!dataType) {
        return false;
    }
    const KString name = record->GetName();
    // The set's own creation, so that a set that refines it is reached.
    KProperty* property = CreateProperty(name.Buffer(), KDataType::GetPropertyTypeCode(dataType),
                                         dataType, false, false, nullptr);
    if (!property) {
        return false;
    }
    // The three flags are tested independently: a record carrying 5 (1 + 4) becomes animatable and
    // temporary but not user.
    if (record->GetFlag(kUserAnimatable)) {
        property->GetDef().SetFlag(KPropertyDef::kAnimatable, true);
        property->SetFlag(KProperty::kFlagMarked, true);
    }
    if (record->GetFlag(kUserUser)) {
        property->GetDef().SetFlag(KPropertyDef::kUser, true);
    }
    if (record->GetFlag(kUserTemporary)) {
        property->GetDef().SetFlag(KPropertyDef::kTemporary, true);
    }
    const KString label = record->GetLabel(true);
    if (!label.IsEmpty()) {
        property->SetLabel(label.Buffer());
    }
    // Linking waits until here, so that each early return above leaves the record unlinked and a
    // later call can try again.
    record->SetProperty(property);
    record->SetOwner(this);
    return true;
}

bool KFbxPropertyHandler::RemoveUserProperty(detail::UserPropertyRecord* record) {
    if (!record || !record->GetProperty()) {
        return false;
    }
    // Any result but 0 means the property was not removed, so the record must keep its link.
    if (RemoveProperty(record->GetProperty()) != 0) {
        return false;
    }
    record->SetProperty(nullptr);
    return true;
}

void KFbxPropertyHandler::OnUserPropertyChanged(KFbxUserProperty*) {}

KFbxObject* KFbxPropertyHandler::GetOwner() const { return nullptr; }
