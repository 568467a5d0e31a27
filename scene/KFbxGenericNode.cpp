// KFbxGenericNode: a named scene object that carries only properties.
#include "scene/KFbxGenericNode.h"

#include <new>

#include "foundation/KClassId.h"
#include "foundation/KProperty.h"
#include "scene/KFbxSceneLists.h"

namespace {

// Builds and tears down a scene object with a property set and a default take, and keeps its
// membership in at most one scene's lists. The take is only asked for when the property set could
// be allocated. Joining goes through SetSceneLists, and both Destroy and the destructor leave
// through LeaveSceneLists.
const char* const kGenericMessages[] = {"Error"};

}  // namespace

KFbxGenericNodeProperties::KFbxGenericNodeProperties(KFbxGenericNode* owner) : ContainerPropertyHandler(owner) {}

KFbxGenericNode::KFbxGenericNode(KFbxManager* manager, const char* name)
    : KFbxTakeNodeContainer(manager, name, &m_error),
      m_properties(new (std::nothrow) KFbxGenericNodeProperties(this)),
      m_error(kGenericMessages, 1) {
    if (m_properties) {
        CreateLateAnimatableTakeNode();
    }
}

KFbxGenericNode::~KFbxGenericNode() {
    // Lists that still name this node would be left with a dangling entry.
    LeaveSceneLists();
    m_properties.reset();
}

void KFbxGenericNode::Destroy() {
    detail::PrepareSetDestroy(m_properties.get());
    LeaveSceneLists();
}

bool KFbxGenericNode::SetSceneLists(KFbxSceneLists* lists) {
    if (lists == m_sceneLists) {
        return true;
    }
    if (m_sceneLists) {
        m_sceneLists->RemoveGenericNode(this);
        m_sceneLists->UnlinkGenericNode(this);
    }
    m_sceneLists = lists;
    if (lists) {
        lists->AddGenericNode(this);
        lists->LinkGenericNode(this);
    }
    return true;
}

void KFbxGenericNode::LeaveSceneLists() {
    if (KFbxSceneLists* lists = m_sceneLists) {
        // The link is cleared before the lists are told, so a second call, such as the
        // destructor's after Destroy, finds null and does nothing.
        m_sceneLists = nullptr;
        lists->DropGenericNode(this);
        lists->UnlinkGenericNode(this);
    }
}
