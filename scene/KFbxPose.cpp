// KFbxPose: a bind or rest pose: one matrix per node, named by the node's full name.
#include "scene/KFbxPose.h"

#include <new>

#include "foundation/KClassId.h"
#include "scene/KFbxManager.h"
#include "scene/KFbxScene.h"

namespace {

// Stores a pose as a list of matrices keyed by node name and keeps the bind poses of one manager
// in agreement. Add asks the other bind poses of the manager's scenes, then this pose, through
// IsConsistent, and hands a node that passes to AddAsRead, which appends without any such check.
// The item getters read the same list by index and fall back to a neutral value when there is no
// entry.
const char* const kPoseMessages[] = {"Error"};

}  // namespace

KFbxPoseProperties::KFbxPoseProperties(KFbxPose* owner) : ContainerPropertyHandler(owner) {}

KFbxPose::KFbxPose(KFbxManager* manager, const char* name, bool bindPose)
    : KFbxTakeNodeContainer(manager, name, &m_error),
      m_properties(new (std::nothrow) KFbxPoseProperties(this)),
      m_error(kPoseMessages, 1),
      m_type(bindPose ? 'b' : 'r') {}

KFbxPose::~KFbxPose() {
    // Reset in the body, so the set ends while the pose it was given as owner still has its other
    // members.
    m_properties.reset();
    m_entries.DisposeAll();
}

void KFbxPose::Destroy() {
    detail::PrepareSetDestroy(m_properties.get());
}

KString KFbxPose::GetTypeName() const { return KString(IsBindPose() ? "BindPose" : "RestPose"); }

void KFbxPose::CreateTakeNodeChannels(KFbxTakeNode* takeNode) { CreateAnimatableChannels(takeNode); }

bool KFbxPose::IsConsistent(const char* nodeName, const KFbxMatrix& matrix, int& position) const {
    position = -1;
    for (int i = 0; i < m_entries.GetCount(); ++i) {
        const KFbxPoseEntry* entry = m_entries.Get(i);
        // The first entry of that name decides; a later one of the same name, possible through
        // AddAsRead, is not compared.
        if (entry->m_nodeName == nodeName) {
            position = i;
            return entry->m_matrix == matrix;
        }
    }
    return true;
}

int KFbxPose::Add(const char* nodeName, const KFbxMatrix& matrix, bool localMatrix) {
    if (!nodeName) {
        return -1;
    }
    int position = -1;
    KFbxManager* manager = GetManager();
    for (int s = 0; IsBindPose() && manager && s < manager->GetSceneCount(); ++s) {
        const KFbxScene* scene = manager->GetScene(s);
        for (int p = 0; p < scene->GetPoseCount(); ++p) {
            const KFbxPose* other = scene->GetPose(p);
            // `position` is scratch here: IsConsistent on this pose below starts by setting it to
            // -1, so an index from another pose cannot be returned.
            if (other != this && other->IsBindPose() && !other->IsConsistent(nodeName, matrix, position)) {
                return -1;
            }
        }
    }
    if (!IsConsistent(nodeName, matrix, position)) {
        return -1;
    }
    if (position >= 0) {
        return position;
    }
    return AddAsRead(nodeName, matrix, localMatrix);
}

int KFbxPose::AddAsRead(const char* nodeName, const KFbxMatrix& matrix, bool localMatrix) {
    if (!nodeName || !m_entries.Add(new (std::nothrow) KFbxPoseEntry{KString(nodeName), matrix, localMatrix})) {
        return -1;
    }
    return m_entries.GetCount() - 1;
}

const char* KFbxPose::GetItemName(int index) const {
    const KFbxPoseEntry* entry = m_entries.Get(index);
    return entry ? entry->m_nodeName.Buffer() : "";
}

KFbxMatrix KFbxPose::GetItemMatrix(int index) const {
    const KFbxPoseEntry* entry = m_entries.Get(index);
    return entry ? entry->m_matrix : KFbxMatrix();
}

bool KFbxPose::IsLocalMatrix(int index) const {
    const KFbxPoseEntry* entry = m_entries.Get(index);
    return entry && entry->m_localMatrix;
}
