// KFbxControlSetPlug: a scene object listing a control set's links and effectors as connections of its properties.
#pragma once

#include <memory>

#include "foundation/KError.h"
#include "foundation/KPropertyObjectList.h"
#include "foundation/KTypedProperty.h"
#include "scene/KFbxTakeNodeContainer.h"

class KFbxControlSetPlug;

/// The plug's property set: "UseAxis", "ControlSetType", then one object list per named link
/// (named as the link, tag the link id) and one per effector (named as the effector, tag its
/// number). Nodes' property sets connect to those lists as sources.
class KFbxControlSetPlugProperties : public detail::ContainerPropertyHandler {
public:
    /// Number of link lists (186 template names and "Reference") and effector lists.
    static constexpr int kLinkListCount = 187;
    static constexpr int kEffectorListCount = 44;

    /// When memory runs out the set is left empty (IsComplete false).
    explicit KFbxControlSetPlugProperties(KFbxControlSetPlug* owner);

    const KClassInfo* GetClassInfo() const override;
    /// Whether every property of the set was made and is still there (properties added
    /// after them do not count).
    bool IsComplete() const;

    void SetControlSetType(int type);
    int GetControlSetType() const;
    void SetUseAxis(bool useAxis);
    bool GetUseAxis() const;

    /// The list of link `index` (in id order) or effector `index`; null out of range.
    KPropertyObjectList* GetLinkList(int index) const;
    KPropertyObjectList* GetEffectorList(int index) const;

private:
    KPropertyBool m_useAxisProperty;
    KPropertyInt m_typeProperty;
    bool m_useAxis = true;
    int m_type = 0;
    KPropertyObjectList* m_linkLists[kLinkListCount] = {};
    KPropertyObjectList* m_effectorLists[kEffectorListCount] = {};
    // Whether every list was made.
    bool m_complete = false;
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
    void Destroy() override;
    int GetType() const override { return kTypeControlSetPlug; }
    KFbxPropertyHandler* GetPropertyHandler() override { return m_properties.get(); }
    /// "ControlSetPlug".
    KString GetTypeName() const override;
    /// One item, "ControlSetPlug".
    KStringList GetTypeFlags() const override;
    /// The channels of every animatable property of the set.
    void CreateTakeNodeChannels(KFbxTakeNode* takeNode) override;

    KFbxControlSetPlugProperties* GetProperties() const { return m_properties.get(); }
    KError& GetError() { return m_error; }

private:
    KError m_error;
    std::unique_ptr<KFbxControlSetPlugProperties, detail::PropertySetEnd> m_properties;
};
