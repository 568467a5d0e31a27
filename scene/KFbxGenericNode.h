// KFbxGenericNode: a named scene object that carries only properties.
#pragma once

#include <memory>

#include "foundation/KError.h"
#include "scene/KFbxTakeNodeContainer.h"

class KFbxGenericNode;
class KFbxSceneLists;

/// The property set of a generic node: no properties of its own; the reader gives it those of
/// the file's object. Changed user properties reach the node's channels.
class KFbxGenericNodeProperties : public detail::ContainerPropertyHandler {
public:
    explicit KFbxGenericNodeProperties(KFbxGenericNode* owner);
    ~KFbxGenericNodeProperties() override { PrepareDestroy(); }
    const KClassInfo* GetClassInfo() const override { return KClassId::GetClassInfo(KClassIds::KFbxGenericNodeProperties); }
};

/// A named object of type 10 (full name as given, no prefix) with a property set and take
/// nodes, listed by at most one scene's lists with a reference count. A generic node leaves
/// its scene lists when it is destroyed, and forgets lists that go first.
class KFbxGenericNode : public KFbxTakeNodeContainer {
public:
    /// The property set and the "Default" take; incomplete (IsComplete false) when memory ran
    /// out, and then never handed out by the manager.
    KFbxGenericNode(KFbxManager* manager, const char* name);
    ~KFbxGenericNode() override;
    bool IsComplete() const { return m_properties && GetDefaultTakeNode(); }

    /// Cuts the set's connections and leaves the scene lists.
    void Destroy() override;
    int GetType() const override { return kTypeGeneric; }
    KFbxPropertyHandler* GetPropertyHandler() override { return m_properties.get(); }
    KString GetTypeName() const override { return KString("GenericNode"); }
    KStringList GetTypeFlags() const override { return detail::FlagList({"GenericNode"}); }
    void CreateTakeNodeChannels(KFbxTakeNode* takeNode) override { CreateAnimatableChannels(takeNode); }

    /// Leaves the lists held (lowering their count), joins `lists` (null: none). Always true;
    /// the same lists change nothing.
    bool SetSceneLists(KFbxSceneLists* lists);
    KFbxSceneLists* GetSceneLists() const { return m_sceneLists; }
    /// Forgets the lists without telling them; for lists that are going away.
    void ClearSceneListsLink() { m_sceneLists = nullptr; }
    KError& GetError() { return m_error; }

private:
    // Leaves the lists whatever their count says.
    void LeaveSceneLists();

    KFbxSceneLists* m_sceneLists = nullptr;
    std::unique_ptr<KFbxGenericNodeProperties, detail::PropertySetEnd> m_properties;
    KError m_error;
};
