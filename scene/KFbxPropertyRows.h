// Helpers of the property sets and channels of materials, textures and videos.
#pragma once

#include <cstring>
#include <string>

#include "foundation/KClassId.h"
#include "foundation/KDataType.h"
#include "foundation/KFbxPropertyHandler.h"
#include "foundation/KObject.h"
#include "scene/KFbxNode.h"
#include "scene/KFbxTakeNode.h"
#include "animation/KFCurveNode.h"
#include "foundation/KProperty.h"

namespace detail {

/// The components of a vector or colour channel, and their display colours.
inline constexpr const char* kComponents[] = {"X", "Y", "Z"};
inline constexpr float kComponentColors[3][3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};

/// One typed member of a property set: its name, data-type code and value-naming function
/// (enumerations only).
struct PropertyRow {
    KProperty* m_property;
    const char* m_name;  // kept by the property, not copied: a literal
    int m_code;
    KPropertyDef::EnumNameFunction m_names = nullptr;
};

/// Appends, names and types each row's property in order. False when memory ran out; the set
/// is then emptied, so that an incomplete set counts as none.
inline bool AddPropertyRows(KObject& set, const PropertyRow* rows, int count) {
    set.ExpectEntries(set.GetPropertyCount() + count - 2, 0);  // their slots taken at once
    for (int i = 0; i < count; ++i) {
        const PropertyRow& row = rows[i];
        if (set.AddBuiltInProperty(*row.m_property, row.m_name, row.m_code) < 0) {
            set.RemoveAllProperties();
            return false;
        }
        if (row.m_names) {
            row.m_property->GetDef().SetEnumNameFunction(row.m_names);
        }
    }
    return true;
}

/// An animatable free property `name` of the data type named `dataTypeName`, marked (flag
/// word 8): `name` made unique and copied, or, when `literal`, a literal new to the set kept
/// uncopied. Null when the data type is unknown or memory runs out.
inline KProperty* AddAnimatableProperty(KObject& set, const char* name, const char* dataTypeName, bool literal = false) {
    KDataType* dataType = KDataType::FindByName(dataTypeName);
    if (!dataType) {
        return nullptr;
    }
    const int code = KDataType::GetPropertyTypeCode(dataType);
    KProperty* property = literal ? set.CreateBuiltInProperty(name, code, dataType, true)
                                  : set.CreateProperty(name, code, dataType, true, false);
    if (property) {
        property->GetDef().SetFlag(KPropertyDef::kAnimatable, true);
        property->SetFlag(KProperty::kFlagMarked, true);
    }
    return property;
}

/// The scene object behind a plug that is a property set; null for any other plug.
inline KFbxObject* OwnerOfPlug(const KPlug* plug) {
    if (!plug || !plug->IsA(KClassIds::KFbxPropertyHandler)) {
        return nullptr;
    }
    return static_cast<const KFbxPropertyHandler*>(plug)->GetOwner();
}

/// The scene lists of the node that owns `plug`; null for another owner or a node in none.
inline KFbxSceneLists* SceneListsOfPlug(const KPlug* plug) {
    KFbxObject* owner = OwnerOfPlug(plug);
    return owner && owner->GetType() == KFbxObject::kTypeNode ? static_cast<KFbxNode*>(owner)->GetSceneLists()
                                                               : nullptr;
}

/// The curve of `channel` (of its `component` child when not null) in a take; null when
/// missing.
inline KFCurve* ChannelCurve(const KFbxTakeNode* take, const char* channel, const char* component) {
    const KFCurveNode* root = take ? take->GetRootCurveNode() : nullptr;
    const int index = root ? root->FindIndex(channel) : -1;
    KFCurveNode* node = index >= 0 ? root->Get(index) : nullptr;
    if (node && component) {
        const int sub = node->FindIndex(component);
        node = sub >= 0 ? node->Get(sub) : nullptr;
    }
    return node ? node->GetCurve() : nullptr;
}

/// Deletes the channel `name` of `root` (none for null), with its children and curves, when
/// it exists.
inline void DeleteChannel(KFCurveNode* root, const char* name) {
    const int index = root ? root->FindIndex(name) : -1;
    if (index >= 0) {
        root->Delete(index);
    }
}

/// Appends the bytes of a text and its end to a match key (texts end at their first zero
/// byte, as KString compares them).
inline void AppendKeyText(std::string& key, const char* text) {
    key += text ? text : "";
    key += '\0';
}

/// Appends a value compared with `!=` to a match key: -0 as 0, which it equals. False for NaN,
/// which equals nothing.
inline bool AppendKeyNumber(std::string& key, double value) {
    if (value != value) {
        return false;
    }
    const double same = value == 0.0 ? 0.0 : value;
    char bytes[sizeof same];
    std::memcpy(bytes, &same, sizeof same);
    key.append(bytes, sizeof same);
    return true;
}

}  // namespace detail
