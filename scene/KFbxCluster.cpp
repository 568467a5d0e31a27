// KFbxCluster: a geometry's skin link to one node: weighted control points and four transforms.
#include "scene/KFbxCluster.h"

#include "foundation/KFbxAffineMatrix.h"
#include "scene/KFbxDeformer.h"
#include "scene/KFbxGeometry.h"
#include "scene/KFbxNode.h"

namespace {

// The node behind a weak handle of its property set; null once the node is gone.
KFbxNode* NodeOfHandle(const KPlugHandle& handle) { return KFbxNodeProperties::NodeOfPlug(handle.GetPlug()); }

// The handle is taken on the node's property set, not on the node itself, which is what lets
// NodeOfHandle get from the plug back to the node.
KPlugHandle HandleOfNode(KFbxNode* node) {
    return node ? KPlugHandle(node->GetPropertyHandler()) : KPlugHandle();
}

}  // namespace

KFbxCluster::KFbxCluster() : m_indices(detail::kWeightedBlock), m_weights(detail::kWeightedBlock) { Reset(); }

KFbxCluster::~KFbxCluster() {
    if (m_geometry) {
        // The geometry holds a pointer to this cluster and has to drop it before the memory goes.
        m_geometry->ForgetCluster(this);
    }
}

void KFbxCluster::ResetGroup(Group& group) {
    group.m_translation = KFbxVector4(0.0, 0.0, 0.0, 1.0);
    group.m_rotation = KFbxVector4(0.0, 0.0, 0.0, 1.0);
    group.m_scaling = KFbxVector4(1.0, 1.0, 1.0, 1.0);
}

// An identity matrix gives translation 0, rotation 0 and scaling 1. The presence flag of
// TransformParent is left alone, so whoever splits into that group sets it too.
void KFbxCluster::SplitInto(Group& group, const KFbxMatrix& matrix) {
    const KFbxAffineMatrix affine(matrix);
    group.m_translation = affine.GetTranslation();
    group.m_rotation = affine.GetRotation();
    group.m_scaling = affine.GetScaling();
}

void KFbxCluster::Reset() {
    m_linkHandle = KPlugHandle();
    m_linkName = "";
    m_linkMode = kAdditive;
    m_associateModelHandle = KPlugHandle();
    m_associateModelName = "";
    m_userDataId = "";
    m_userData = "";
    ResetGroup(m_transform);
    ResetGroup(m_link);
    ResetGroup(m_associateModel);
    m_parentPresent = false;
    ResetGroup(m_parent);
    m_indices.Clear();
    m_weights.Clear();
}

void KFbxCluster::SetLink(KFbxNode* node) {
    // Null is ignored here, while SetAssociateModel clears on null; SetLinkName or Reset drops the
    // link.
    if (!node) {
        return;
    }
    m_linkHandle = HandleOfNode(node);
    // A snapshot: renaming the node later does not change what GetLinkName returns.
    m_linkName = node->GetName();
}

void KFbxCluster::SetLinkName(const KString& name) {
    // Without this, GetLink could go on returning a node that the new name does not describe.
    m_linkHandle = KPlugHandle();
    m_linkName = name;
}

KFbxNode* KFbxCluster::GetLink() const { return NodeOfHandle(m_linkHandle); }

void KFbxCluster::SetAssociateModel(KFbxNode* node) {
    m_associateModelHandle = HandleOfNode(node);
    m_associateModelName = node ? node->GetName() : "";
}

KFbxNode* KFbxCluster::GetAssociateModel() const { return NodeOfHandle(m_associateModelHandle); }

// Refreshes the stored name while the node lives, which is why it is not const. If a node stored
// as "A" is renamed "B" and then destroyed, this returns "B" when it was called between the two
// events, and "A" otherwise.
KString KFbxCluster::GetAssociateModelName() {
    if (KFbxNode* node = GetAssociateModel()) {
        m_associateModelName = node->GetName();
    }
    return m_associateModelName;
}

void KFbxCluster::SetAssociateModelName(const KString& name) {
    m_associateModelHandle = KPlugHandle();
    m_associateModelName = name;
}

void KFbxCluster::SetUserData(const KString& id, const KString& data) {
    m_userDataId = id;
    m_userData = data;
}

void KFbxCluster::SetTransformMatrix(const KFbxMatrix& matrix) { SplitInto(m_transform, matrix); }
void KFbxCluster::SetTransformLinkMatrix(const KFbxMatrix& matrix) { SplitInto(m_link, matrix); }
void KFbxCluster::SetTransformAssociateModelMatrix(const KFbxMatrix& matrix) { SplitInto(m_associateModel, matrix); }

void KFbxCluster::SetTransformParentMatrix(const KFbxMatrix& matrix) {
    SplitInto(m_parent, matrix);
    m_parentPresent = true;
}

bool KFbxCluster::SetControlPointIndicesCount(int count) {
    return detail::SetWeightedCount(m_indices, m_weights, count);
}

bool KFbxCluster::AddControlPointIndex(int index, double weight) {
    return detail::AddWeighted(m_indices, m_weights, index, weight);
}

void KFbxCluster::CopyFromDeformer(const KFbxDeformer& deformer) {
    Reset();
    if (deformer.GetDeformerType() != KFbxDeformer::kCluster) {
        return;
    }
    // Replaces the kAdditive that Reset has just set; a deformer whose mode was never set gives 0,
    // kNormalize.
    m_linkMode = deformer.GetLinkMode();
    m_userDataId = deformer.GetUserDataID();
    m_userData = deformer.GetUserData();
    const int count = deformer.GetControlPointIndicesCount();
    if (!SetControlPointIndicesCount(count)) {
        // The link mode and user data are already copied at this point, so a second Reset is
        // needed to avoid leaving a half-filled cluster.
        Reset();
        return;
    }
    for (int i = 0; i < count; ++i) {
        m_indices[i] = deformer.GetControlPointIndexAt(i);
        m_weights[i] = deformer.GetControlPointWeightAt(i);
    }
    SplitInto(m_transform, deformer.GetTransformMatrix());
    SplitInto(m_link, deformer.GetTransformLinkMatrix());
    SplitInto(m_associateModel, deformer.GetTransformAssociateModelMatrix());
    SplitInto(m_parent, deformer.GetTransformParentMatrix());
    // Copied rather than set through SetTransformParentMatrix, which would mark TransformParent
    // present even when the deformer says it is not.
    m_parentPresent = deformer.IsTransformParentSet();
}
