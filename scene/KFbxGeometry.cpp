// KFbxGeometryBase, KFbxShape and KFbxGeometry: control points, normals and named shapes.
#include "scene/KFbxGeometry.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "animation/KFCurve.h"
#include "animation/KFCurveNode.h"
#include "foundation/KProperty.h"
#include "scene/KFbxCluster.h"
#include "scene/KFbxManager.h"
#include "scene/KFbxNode.h"
#include "scene/KFbxPropertyRows.h"
#include "scene/KFbxTakeNode.h"

namespace {

const char* const kGeometryMessages[] = {
    "Parameter out of range.", "Parameter is NULL.",   "Material not found.",        "Material already added.",
    "Texture not found.",      "Texture already added.", "Shape already added.",     "Shape name is invalid.",
    "Shape name is already used.", "No shape curve found."};

// Shape channel colours, one per shape in turn.
const float kShapeColors[20][3] = {
    {1.0f, 0.0f, 0.0f},   {0.0f, 1.0f, 0.0f},    {0.0f, 0.0f, 1.0f},    {1.0f, 1.0f, 0.0f},  {0.0f, 1.0f, 1.0f},
    {1.0f, 0.0f, 1.0f},   {0.47f, 0.0f, 0.0f},   {0.3f, 0.61f, 0.0f},   {0.51f, 0.75f, 1.0f}, {1.0f, 0.49f, 0.0f},
    {0.57f, 0.0f, 1.0f},  {1.0f, 0.78f, 1.0f},   {0.0f, 0.35f, 0.0f},   {1.0f, 0.98f, 0.61f}, {0.65f, 0.49f, 0.31f},
    {0.8f, 0.8f, 0.8f},   {0.78f, 1.0f, 0.61f},  {1.0f, 0.86f, 0.73f},  {0.37f, 0.0f, 0.37f}, {0.65f, 0.65f, 0.0f}};

const char kOldShapeSuffix[] = " (Shape)";

}  // namespace

// ---- geometry base --------------------------------------------------------------------------

bool KFbxGeometryBase::InitControlPoints(int count) {
    m_controlPoints.SetCount(0);
    return count >= 0 && m_controlPoints.SetCount(count);
}

KFbxLayerElementNormal* KFbxGeometryBase::EmptyNormals(int count) {
    KFbxLayer* layer = LayerAt(0);
    if (!layer) {
        return nullptr;
    }
    if (!layer->GetNormals()) {
        layer->SetNormals(new (std::nothrow) KFbxLayerElementNormal);
    }
    KFbxLayerElementNormal* normals = layer->GetNormals();
    if (!normals) {
        return nullptr;
    }
    const bool byCorner = count > 0 && count != GetControlPointsCount();
    normals->SetMappingMode(byCorner ? KFbxLayerElement::kByPolygonVertex : KFbxLayerElement::kByControlPoint);
    normals->SetReferenceMode(KFbxLayerElement::kDirect);
    normals->GetDirectArray().SetCount(0);
    return normals;
}

bool KFbxGeometryBase::InitNormals(int count) {
    KFbxLayerElementNormal* normals = EmptyNormals(count);
    return normals && normals->GetDirectArray().SetCount(count > 0 ? count : GetControlPointsCount());
}

KFbxVector4* KFbxGeometryBase::GetNormals() {
    KFbxLayer* layer = GetLayer(0);
    KFbxLayerElementNormal* normals = layer ? layer->GetNormals() : nullptr;
    return normals && normals->GetDirectArray().GetCount() ? normals->GetDirectArray().GetArray() : nullptr;
}

// ---- geometry -------------------------------------------------------------------------------

KFbxGeometry::KFbxGeometry(KFbxManager* creator) : KFbxGeometryBase(creator), m_error(kGeometryMessages, 10) {}

KFbxGeometry::~KFbxGeometry() {
    for (int i = 0; i < m_clusters.GetCount(); ++i) {
        KFbxCluster* cluster = m_clusters[i];
        cluster->SetGeometry(nullptr);
        if (!GetCreator() || !GetCreator()->DestroyCluster(cluster)) {
            // A cluster the manager does not list is this geometry's alone.
            delete cluster;
        }
    }
    m_clusters.Clear();
    for (int i = 0; i < m_shapes.GetCount(); ++i) {
        if (!GetCreator() || !GetCreator()->DestroyShape(m_shapes[i])) {
            // A shape the manager does not list is this geometry's alone.
            delete m_shapes[i];
        }
    }
    for (int i = m_shapeNames.GetCount() - 1; i >= 0; --i) {
        delete m_shapeNames[i];
    }
}

KFbxCluster* KFbxGeometry::GetCluster(int index) {
    if (index < 0 || index >= m_clusters.GetCount()) {
        m_error.SetErrorCode(kOutOfRange);
        return nullptr;
    }
    return m_clusters[index];
}

int KFbxGeometry::AddCluster(KFbxCluster* cluster) {
    if (!cluster) {
        m_error.SetErrorCode(kNullParameter);
        return -1;
    }
    if (cluster->GetGeometry() == this) {
        return m_clusters.Find(cluster);
    }
    // Held by one geometry at a time, so that only one destroys it.
    const int index = detail::AppendGrowing(m_clusters, cluster);
    if (index < 0) {
        return -1;
    }
    if (KFbxGeometry* former = cluster->GetGeometry()) {
        former->ForgetCluster(cluster);
    }
    cluster->SetGeometry(this);
    return index;
}

void KFbxGeometry::ForgetCluster(KFbxCluster* cluster) {
    const int index = m_clusters.Find(cluster);
    if (index >= 0) {
        m_clusters.RemoveAt(index);
    }
}

KFbxShape* KFbxGeometry::GetShape(int index) {
    if (index < 0 || index >= m_shapes.GetCount()) {
        m_error.SetErrorCode(kOutOfRange);
        return nullptr;
    }
    return m_shapes[index];
}

const char* KFbxGeometry::GetShapeName(int index) {
    if (index < 0 || index >= m_shapeNames.GetCount()) {
        m_error.SetErrorCode(kOutOfRange);
        return nullptr;
    }
    return m_shapeNames[index]->Buffer();
}

int KFbxGeometry::AddShape(KFbxShape* shape, const char* name) {
    if (!shape) {
        m_error.SetErrorCode(kNullParameter);
        return -1;
    }
    if (m_shapes.Find(shape) >= 0) {
        m_error.SetErrorCode(kShapeAlreadyAdded);
        return -1;
    }
    const KString trimmed = KString(name ? name : "").Trim();
    if (trimmed.IsEmpty()) {
        m_error.SetErrorCode(kShapeNameInvalid);
        return -1;
    }
    for (int i = 0; i < m_shapeNames.GetCount(); ++i) {
        if (*m_shapeNames[i] == trimmed) {
            m_error.SetErrorCode(kShapeNameUsed);
            return -1;
        }
    }
    KString* copy = new (std::nothrow) KString(trimmed);
    if (!copy || detail::AppendGrowing(m_shapeNames, copy) < 0) {
        delete copy;
        return -1;
    }
    if (detail::AppendGrowing(m_shapes, shape) < 0) {
        m_shapeNames.SetCount(m_shapeNames.GetCount() - 1);
        delete copy;
        return -1;
    }
    const int index = m_shapes.GetCount() - 1;
    if (KFbxNode* node = GetNode()) {
        AddShapeProperty(index);
        for (int i = 0; i < node->GetTakeNodeCount(); ++i) {
            AddShapeChannel(node->GetTakeNode(i), index);
        }
    }
    shape->SetSceneLists(GetSceneLists());
    return index;
}

void KFbxGeometry::AddShapeProperty(int index) {
    KFbxPropertyHandler* handler = GetNode() ? GetNode()->GetPropertyHandler() : nullptr;
    const char* name = m_shapeNames[index]->Buffer();
    if (!handler || handler->FindPropertyByName(name)) {
        return;
    }
    if (KProperty* property = detail::AddAnimatableProperty(*handler, name, "Shape")) {
        property->Set(0.0);
    }
}

void KFbxGeometry::AddShapeChannel(KFbxTakeNode* takeNode, int index) {
    KFCurveNode* root = takeNode ? takeNode->GetRootCurveNode() : nullptr;
    const char* name = m_shapeNames[index]->Buffer();
    if (!root || !*name) {
        return;
    }
    KFCurveNode* channel = root->FindOrCreate(name, true);
    if (channel && channel->GetCurve()) {
        channel->GetCurve()->SetColor(kShapeColors[index % 20]);
    }
}

KFCurve* KFbxGeometry::GetShapeChannel(KFbxTakeNode* takeNode, int index) {
    KFCurveNode* channel = nullptr;
    if (index < 0) {
        m_error.SetErrorCode(kOutOfRange);
    } else if (!takeNode) {
        m_error.SetErrorCode(kNullParameter);
    } else if (const char* name = GetShapeName(index)) {
        KFCurveNode* root = takeNode->GetRootCurveNode();
        channel = root ? root->Find(name) : nullptr;
    }
    if (!channel || !channel->GetCurve()) {
        m_error.SetErrorCode(kNoShapeCurve);
        return nullptr;
    }
    return channel->GetCurve();
}

double KFbxGeometry::GetDefaultShape(int index) {
    KFbxTakeNode* takeNode = GetNode() ? GetNode()->GetDefaultTakeNode() : nullptr;
    KFCurve* curve = takeNode ? GetShapeChannel(takeNode, index) : nullptr;
    return curve ? static_cast<double>(curve->GetValue()) : 0.0;
}

void KFbxGeometry::CleanShapeChannels(KFbxTakeNode* takeNode) {
    KFCurveNode* root = takeNode ? takeNode->GetRootCurveNode() : nullptr;
    if (!root || !GetNode() || GetAttributeType() == kMesh) {
        return;
    }
    const int suffixLength = static_cast<int>(std::strlen(kOldShapeSuffix));
    for (int i = 0; i < m_shapeNames.GetCount(); ++i) {
        KString oldName = m_shapeNames[i]->Trim(0);
        if (oldName.Right(suffixLength) != kOldShapeSuffix) {
            oldName += kOldShapeSuffix;
        }
        int oldIndex = root->FindIndex(oldName.Buffer());
        if (oldIndex < 0) {
            char numbered[32];
            std::snprintf(numbered, sizeof numbered, "Shape %02d%s", i + 1, kOldShapeSuffix);
            oldIndex = root->FindIndex(numbered);
        }
        const int newIndex = root->FindIndex(m_shapeNames[i]->Buffer());
        if (oldIndex < 0 || newIndex < 0 || newIndex == oldIndex) {
            continue;
        }
        root->Get(newIndex)->CopyFrom(root->Get(oldIndex), true);
        root->Delete(oldIndex);
    }
}

// ---- node and scene lists ---------------------------------------------------------------------

void KFbxGeometry::ConnectNode(KFbxNode* node) {
    KFbxGeometryBase::ConnectNode(node);
    KFbxSceneLists* lists = node ? node->GetSceneLists() : nullptr;
    for (int i = 0; i < m_shapes.GetCount(); ++i) {
        m_shapes[i]->SetSceneLists(lists);
        AddShapeProperty(i);
    }
    SetSceneLists(lists);
}

void KFbxGeometry::DisconnectNode() {
    ReleaseSceneLists();
    for (int i = 0; i < m_shapes.GetCount(); ++i) {
        m_shapes[i]->ReleaseSceneLists();
    }
    KFbxGeometryBase::DisconnectNode();
}

void KFbxGeometry::AddChannels(KFbxTakeNode* takeNode) {
    for (int i = 0; i < m_shapes.GetCount(); ++i) {
        AddShapeChannel(takeNode, i);
    }
}

void KFbxGeometry::RemoveChannels(KFbxTakeNode* takeNode) {
    // Without shapes there is nothing to take away, and the take node's channels stay unmade.
    for (int i = 0; i < m_shapeNames.GetCount(); ++i) {
        DeleteChannel(takeNode, m_shapeNames[i]->Buffer());
    }
}

void KFbxGeometry::FollowNodeSceneLists(KFbxSceneLists* lists) {
    SetSceneListsLink(lists);
    for (int i = 0; i < m_shapes.GetCount(); ++i) {
        m_shapes[i]->SetSceneLists(lists);
    }
}

void KFbxGeometry::ClearSceneListsLinks() {
    ClearSceneListsLink();
    for (int i = 0; i < m_shapes.GetCount(); ++i) {
        m_shapes[i]->ClearSceneListsLink();
    }
}
