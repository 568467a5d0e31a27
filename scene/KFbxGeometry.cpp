// KFbxGeometryBase, KFbxShape and KFbxGeometry: control points, normals and named shapes.
#include "scene/KFbxGeometry.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "animation/KFCurve.h"
#include "animation/KFCurveNode.h"
#include "foundation/KProperty.h"
#include "scene/KFbxCluster.h"
#include "scene/KFbxManager.h"
#include "scene/KFbxMesh.h"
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

// ---- shape ----------------------------------------------------------------------------------

namespace {

// For each control point of `mesh` its corners, grouped by point: `start[p]` to `start[p + 1]`
// of `corners`.
void CornersByPoint(const KFbxMesh& mesh, int pointCount, std::vector<int>& start, std::vector<int>& corners) {
    const KArray<int>& vertices = mesh.GetPolygonVertices();
    start.assign(static_cast<size_t>(pointCount) + 1, 0);
    for (int c = 0; c < vertices.GetCount(); ++c) {
        const int point = vertices[c];
        if (point >= 0 && point < pointCount) {
            ++start[static_cast<size_t>(point) + 1];
        }
    }
    for (size_t p = 0; p < static_cast<size_t>(pointCount); ++p) {
        start[p + 1] += start[p];
    }
    corners.assign(static_cast<size_t>(start.back()), 0);
    std::vector<int> next(start.begin(), start.end() - 1);
    for (int c = 0; c < vertices.GetCount(); ++c) {
        const int point = vertices[c];
        if (point >= 0 && point < pointCount) {
            corners[static_cast<size_t>(next[static_cast<size_t>(point)]++)] = c;
        }
    }
}

}  // namespace

void KFbxShape::SetBase(KFbxGeometryBase* base, bool points, bool normals) {
    m_base = base;
    m_hasPoints = base && points;
    m_hasNormals = base && normals;
    m_pointOffsets.SetCount(0);
    m_normalOffsets.SetCount(0);
}

bool KFbxShape::AddControlPointOffset(int point, const KFbxVector4& offset) {
    return detail::AppendGrowing(m_pointOffsets, Offset{point, {offset[0], offset[1], offset[2]}}) >= 0;
}

bool KFbxShape::AddNormalOffset(int point, const KFbxVector4& offset) {
    return detail::AppendGrowing(m_normalOffsets, Offset{point, {offset[0], offset[1], offset[2]}}) >= 0;
}

int KFbxShape::GetShapeControlPointsCount() const {
    if (!m_base) {
        return GetControlPointsCount();
    }
    return m_hasPoints ? m_base->GetControlPointsCount() : 0;
}

bool KFbxShape::GetShapeControlPoints(KArray<KFbxVector4>& points) const {
    if (!m_base) {
        return detail::CopyItems(GetControlPointArray(), points);
    }
    if (!m_hasPoints) {
        points.SetCount(0);
        return true;
    }
    if (!detail::CopyItems(m_base->GetControlPointArray(), points)) {
        return false;
    }
    for (int i = 0; i < m_pointOffsets.GetCount(); ++i) {
        const Offset& offset = m_pointOffsets[i];
        if (offset.m_point >= 0 && offset.m_point < points.GetCount()) {
            for (int axis = 0; axis < 3; ++axis) {
                points[offset.m_point][axis] += offset.m_move[axis];
            }
        }
    }
    return true;
}

bool KFbxShape::HasShapeNormals() const {
    if (m_base) {
        return m_hasNormals;
    }
    const KFbxLayer* layer = GetLayer(0);
    return layer && layer->GetNormals();
}

bool KFbxShape::GetShapeNormals(KFbxLayerElementNormal& normals) const {
    normals.GetIndexArray().SetCount(0);
    normals.GetDirectArray().SetCount(0);
    normals.SetMappingMode(KFbxLayerElement::kByControlPoint);
    normals.SetReferenceMode(KFbxLayerElement::kDirect);
    if (!HasShapeNormals()) {
        return false;
    }
    const KFbxLayer* layer = m_base ? m_base->GetLayer(0) : GetLayer(0);
    const KFbxLayerElementNormal* source = layer ? layer->GetNormals() : nullptr;
    if (!source) {
        return true;  // a base without normals gives an empty element
    }
    normals.SetMappingMode(source->GetMappingMode());
    normals.SetReferenceMode(source->GetReferenceMode());
    if (!detail::CopyItems(source->GetIndexArray(), normals.GetIndexArray()) ||
        !detail::CopyItems(source->GetDirectArray(), normals.GetDirectArray())) {
        normals.GetIndexArray().SetCount(0);
        return false;
    }
    if (!m_base || m_normalOffsets.GetCount() == 0 || normals.GetDirectArray().GetCount() == 0) {
        return true;
    }
    try {
        MoveNormals(normals);
    } catch (const std::bad_alloc&) {
        normals.GetIndexArray().SetCount(0);
        normals.GetDirectArray().SetCount(0);
        return false;
    }
    return true;
}

void KFbxShape::MoveNormals(KFbxLayerElementNormal& normals) const {
    KArray<KFbxVector4>& direct = normals.GetDirectArray();
    const int mapping = normals.GetMappingMode();
    const KArray<int>& index = normals.GetIndexArray();
    const bool indexed = normals.GetReferenceMode() != KFbxLayerElement::kDirect;
    const int pointCount = m_base->GetControlPointsCount();
    std::vector<int> cornerStart;
    std::vector<int> corners;
    const KFbxMesh* mesh = dynamic_cast<const KFbxMesh*>(m_base);
    if (mapping == KFbxLayerElement::kByPolygonVertex && mesh) {
        CornersByPoint(*mesh, pointCount, cornerStart, corners);
    }
    // The offset that last moved each entry: an entry shared by several corners of one point
    // moves once for that point.
    std::vector<int> movedBy(static_cast<size_t>(direct.GetCount()), -1);
    for (int i = 0; i < m_normalOffsets.GetCount(); ++i) {
        const Offset& offset = m_normalOffsets[i];
        auto move = [&](int position) {
            if (indexed && (position < 0 || position >= index.GetCount())) {
                return;
            }
            const int entry = indexed ? index[position] : position;
            if (entry < 0 || entry >= direct.GetCount() || movedBy[static_cast<size_t>(entry)] == i) {
                return;
            }
            movedBy[static_cast<size_t>(entry)] = i;
            for (int axis = 0; axis < 3; ++axis) {
                direct[entry][axis] += offset.m_move[axis];
            }
        };
        const int point = offset.m_point;
        if (point < 0 || point >= pointCount) {
            continue;
        }
        if (mapping == KFbxLayerElement::kByControlPoint) {
            move(point);
        } else if (mapping == KFbxLayerElement::kByPolygonVertex && !cornerStart.empty()) {
            for (int c = cornerStart[static_cast<size_t>(point)]; c < cornerStart[static_cast<size_t>(point) + 1]; ++c) {
                move(corners[static_cast<size_t>(c)]);
            }
        }
    }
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
    if (m_heldShapes.Find(shape)) {
        m_error.SetErrorCode(kShapeAlreadyAdded);
        return -1;
    }
    const KString trimmed = KString(name ? name : "").Trim();
    if (trimmed.IsEmpty()) {
        m_error.SetErrorCode(kShapeNameInvalid);
        return -1;
    }
    if (m_usedNames.count(std::string_view(trimmed.Buffer(), static_cast<size_t>(trimmed.GetLen()))) != 0) {
        m_error.SetErrorCode(kShapeNameUsed);
        return -1;
    }
    std::unique_ptr<KString> copy(new (std::nothrow) KString(trimmed));
    if (!copy || !copy->Buffer()) {
        return -1;
    }
    const std::string_view key(copy->Buffer(), static_cast<size_t>(copy->GetLen()));
    try {
        m_usedNames.insert(key);
        m_heldShapes.Insert(shape, true);
    } catch (const std::bad_alloc&) {
        m_usedNames.erase(key);
        return -1;
    }
    if (detail::AppendGrowing(m_shapeNames, copy.get()) < 0) {
        m_usedNames.erase(key);
        m_heldShapes.Erase(shape);
        return -1;
    }
    if (detail::AppendGrowing(m_shapes, shape) < 0) {
        m_shapeNames.SetCount(m_shapeNames.GetCount() - 1);
        m_usedNames.erase(key);
        m_heldShapes.Erase(shape);
        return -1;
    }
    copy.release();  // m_shapeNames owns it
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
    KFCurveNode* root = takeNode && m_shapeNames.GetCount() > 0 ? takeNode->GetRootCurveNode() : nullptr;
    // Last first: the channels were appended in shape order, so each leaves from the end of the
    // root's children. Which channels go does not depend on the order.
    for (int i = m_shapeNames.GetCount() - 1; root && i >= 0; --i) {
        detail::DeleteChannel(root, m_shapeNames[i]->Buffer());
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
