// KFbxDeformer: a skin or cluster deformer of a file, with the property set of its kind.
#include "scene/KFbxDeformer.h"

#include <new>

#include "foundation/KClassId.h"
#include "foundation/KProperty.h"

namespace {

// Builds a deformer as a skin or a cluster, chosen once from the type string, together with the
// property set of that kind. The constructor makes the set first and the default take only on a
// complete set, so a failure at either step shows in IsComplete. A plug leads back to its deformer
// through the owner pointer kept in the set.
const char* const kDeformerMessages[] = {"Error"};

bool IsClusterTypeName(const char* typeName) { return typeName && KString(typeName).CompareNoCase("Cluster") == 0; }

}  // namespace

KFbxDeformerProperties::KFbxDeformerProperties(KFbxDeformer* owner)
    : ContainerPropertyHandler(owner), m_deformer(owner) {}

KFbxClusterProperties::KFbxClusterProperties(KFbxDeformer* owner) : KFbxDeformerProperties(owner) {
    AddNodeList(m_srcModel, "SrcModel");
    // The second list goes in only after the first, so a count of 2 proves both are present and
    // "SrcModel" comes first.
    if (GetPropertyCount() == 1) {
        AddNodeList(m_srcModelReference, "SrcModelReference");
    }
    // All or nothing: an incomplete set counts as none.
    if (!IsComplete()) {
        RemoveAllProperties();
    }
}

void KFbxClusterProperties::AddNodeList(KPropertyObjectList& list, const char* name) {
    if (AddProperty(&list) < 0) {
        return;
    }
    list.InitFlags();
    list.PropertyInitStatic(name, this);  // a literal; no accessors
    list.SetFilter(1, KClassIds::KFbxNodeProperties);
    list.SetDirectionFlags(KPlug::kTakesSources);
}

KFbxDeformer::KFbxDeformer(KFbxManager* manager, const char* name, const char* typeName)
    : KFbxTakeNodeContainer(manager, name, &m_error),
      m_error(kDeformerMessages, 1),
      m_kind(IsClusterTypeName(typeName) ? kCluster : kSkin),
      m_indices(detail::kWeightedBlock),
      m_weights(detail::kWeightedBlock) {
    if (m_kind == kCluster) {
        m_properties.reset(new (std::nothrow) KFbxClusterProperties(this));
    } else {
        m_properties.reset(new (std::nothrow) KFbxSkinProperties(this));
    }
    if (m_properties && m_properties->IsComplete()) {
        CreateLateAnimatableTakeNode();
    }
}

// The set is ended here because, as the first member declared, it would otherwise be destroyed
// last, after the error object and arrays of its owner.
KFbxDeformer::~KFbxDeformer() { m_properties.reset(); }

void KFbxDeformer::CreateTakeNodeChannels(KFbxTakeNode* takeNode) {
    CreateAnimatableChannels(takeNode);
}

KFbxDeformer* KFbxDeformer::DeformerOfPlug(const KPlug* plug) {
    // The class check has to come before the static_cast, which verifies nothing itself.
    if (!plug || !plug->IsA(KClassIds::KFbxDeformerProperties)) {
        return nullptr;
    }
    return static_cast<const KFbxDeformerProperties*>(plug)->GetDeformer();
}

void KFbxDeformer::SetUserData(const KString& id, const KString& data) {
    m_userDataId = id;
    m_userData = data;
}

void KFbxDeformer::SetTransformParentMatrix(const KFbxMatrix& matrix) {
    m_transformParent = matrix;
    m_parentPresent = true;
}
