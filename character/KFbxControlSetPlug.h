// KFbxControlSetPlug: a scene object listing a control set's links and effectors as connections of its properties.
#pragma once

#include <memory>

#include "foundation/KError.h"
#include "foundation/KPropertyObjectList.h"
#include "foundation/KTypedProperty.h"
#include "scene/KFbxTakeNodeContainer.h"

class KFbxControlSetPlug;

namespace detail {

/// The value cells of a plug's property set (rows of its class).
struct KFbxControlSetPlugValues {
    KPropertyBoolValue m_useAxis;
    KPropertyIntValue m_type;
};

}  // namespace detail

/// The plug's property set: "UseAxis", "ControlSetType", then one object list per named link
/// (named as the link, tag the link id) and one per effector (named as the effector, tag its
/// number). Nodes' property sets connect to those lists as sources. Every one is a row of the
/// class: its property is made when first asked for (GetProperty, FindPropertyByName), so a
/// plug holds the lists a file connects and no others.
class KFbxControlSetPlugProperties : public detail::ContainerPropertyHandler, private detail::KFbxControlSetPlugValues {
public:
    /// Number of link lists (186 template names and "Reference") and effector lists.
    static constexpr int kLinkListCount = 187;
    static constexpr int kEffectorListCount = 44;
    /// The set's own properties: the two values and the lists.
    static constexpr int kOwnCount = 2 + kLinkListCount + kEffectorListCount;

    explicit KFbxControlSetPlugProperties(KFbxControlSetPlug* owner);

    const KClassInfo* GetClassInfo() const override { return KClassId::GetClassInfo(KClassIds::KFbxControlSetPlugProperties); }
    /// Whether every property of the set is still there (properties added after them do not
    /// count): removing properties (at destruction) takes the lists away.
    bool IsComplete() const;

    void SetControlSetType(int type);
    int GetControlSetType() const;
    void SetUseAxis(bool useAxis);
    bool GetUseAxis() const;

    /// The list of link `index` (in id order) or effector `index` when it is made (a list not
    /// made has no connection); null when not made or out of range.
    KPropertyObjectList* GetLinkList(int index) const;
    KPropertyObjectList* GetEffectorList(int index) const;
    /// The link id of link list `index` (its tag); -1 out of range.
    static int GetLinkListId(int index);

private:
    // The made list of property `index`; null when not made or not the row's any more.
    KPropertyObjectList* MadeList(int index) const;

    RowBits<kOwnCount> m_rowBits;
};

/// A control-set plug, made by the scene ("ControlSetPlug::" names); its links and effectors
/// are the connections of its property set. Connecting the set to a character's "ControlSet"
/// property copies it into the character's control set.
class KFbxControlSetPlug : public KFbxTakeNodeContainer {
public:
    /// Built with its property set and the "Default" take; IsComplete tells whether memory
    /// sufficed.
    KFbxControlSetPlug(KFbxManager* manager, const char* name);
    ~KFbxControlSetPlug() override;

    bool IsComplete() const;

    /// Cuts every connection of the set and removes its properties.
    void Destroy() override { detail::PrepareSetDestroy(m_properties.get()); }
    int GetType() const override { return kTypeControlSetPlug; }
    KFbxPropertyHandler* GetPropertyHandler() override { return m_properties.get(); }
    KString GetTypeName() const override { return KString("ControlSetPlug"); }
    KStringList GetTypeFlags() const override { return detail::FlagList({"ControlSetPlug"}); }
    /// The channels of every animatable property of the set.
    void CreateTakeNodeChannels(KFbxTakeNode* takeNode) override;

    KFbxControlSetPlugProperties* GetProperties() const { return m_properties.get(); }
    KError& GetError() { return m_error; }

private:
    KError m_error;
    std::unique_ptr<KFbxControlSetPlugProperties, detail::PropertySetEnd> m_properties;
};
