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

// Stores control points, layer 0 normals and named shapes, and lets a shape stay as a base
// geometry plus offsets until its own arrays are asked for. SetBase registers such a late shape
// through AddLateShape, which counts it and shares the base's normals; the shape's ComposeLate
// builds the arrays and gives the count back. Before a base changes, its own ComposeLate makes the
// shapes that depend on it build themselves from the old data. A geometry also holds clusters and
// shapes, and gives each shape a property and take channels on its node, matched by shape name.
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
    ComposeLate(kLatePoints);  // what is composed from the points, or into them, first
    // The old points go before the count is checked, so a negative count still empties the array
    // and then gives false.
    m_controlPoints.SetCount(0);
    return count >= 0 && m_controlPoints.SetCount(count);
}

// Gives layer 0's normals with an empty direct array, making the layer and the element where they
// are missing; null when either could not be made. The caller sizes the array.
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
    // The count alone picks the mapping: with 8 control points, 24 normals are taken as one per
    // polygon corner, while 8, 0 or a negative count means one per control point.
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
    // One slot more than there are points: counts go in at point + 1, so that the sums below turn
    // them into start positions and the last slot holds the total.
    start.assign(static_cast<size_t>(pointCount) + 1, 0);
    for (int c = 0; c < vertices.GetCount(); ++c) {
        const int point = vertices[c];
        if (point >= 0 && point < pointCount) {
            ++start[static_cast<size_t>(point) + 1];
        }
    }
    // Corners of points {0,1,2,0,2,3} over 4 points give counts {0,2,1,2,1}, summed here to
    // {0,2,3,5,6}. The corners then fill in as {0,3,1,2,4,5}: point 0 has corners 0 and 3, point 2
    // has 2 and 4.
    for (size_t p = 0; p < static_cast<size_t>(pointCount); ++p) {
        start[p + 1] += start[p];
    }
    corners.assign(static_cast<size_t>(start.back()), 0);
    // A moving copy of the starts, so that `start` itself stays intact for the caller. The range
    // test below must match that of the counting pass, or corners would be written past their
    // group.
    std::vector<int> next(start.begin(), start.end() - 1);
    for (int c = 0; c < vertices.GetCount(); ++c) {
        const int point = vertices[c];
        if (point >= 0 && point < pointCount) {
            corners[static_cast<size_t>(next[static_cast<size_t>(point)]++)] = c;
        }
    }
}

// `target` becomes a copy of `source`'s modes and arrays, or, without a source, an empty element
// by control point and Direct; false, both arrays empty, when memory ran out.
bool CopyNormals(const KFbxLayerElementNormal* source, KFbxLayerElementNormal& target) {
    target.GetIndexArray().SetCount(0);
    target.GetDirectArray().SetCount(0);
    target.SetMappingMode(source ? source->GetMappingMode() : KFbxLayerElement::kByControlPoint);
    target.SetReferenceMode(source ? source->GetReferenceMode() : KFbxLayerElement::kDirect);
    if (source && !(detail::CopyItems(source->GetIndexArray(), target.GetIndexArray()) &&
                    detail::CopyItems(source->GetDirectArray(), target.GetDirectArray()))) {
        target.GetIndexArray().SetCount(0);
        return false;
    }
    return true;
}

}  // namespace

KFbxShape::~KFbxShape() {
    // Gives back the base's count while the base link still stands, so that the base does not go
    // on looking for a late shape that is gone.
    LeaveLate();
    DetachFromNode();
}

void KFbxShape::LeaveLate() {
    // Taken before the flags go. The base counted this shape once, whether points, normals or both
    // were late, so it is told once.
    const bool late = IsLate();
    m_latePoints = false;
    m_lateNormals = false;
    if (late && m_base) {
        m_base->RemoveLateShape();
    }
}

void KFbxShape::SetBase(KFbxGeometry* base, bool points, bool normals) {
    // Gives the former base its count back and clears both flags, so the InitControlPoints call
    // below finds nothing to compose and does not read a base.
    ForgetBase();
    // What the shape held gives way to what it is composed from.
    KFbxSceneLists* lists = GetSceneLists();
    ReleaseSceneLists();
    DestroyAllLayers();
    InitControlPoints(0);
    SetSceneLists(lists);
    m_pointOffsets.SetCount(0);
    m_normalOffsets.SetCount(0);
    // Told before it is this shape's base, which the base's shapes composed first are not.
    // Without room to keep what it would be composed from, the shape answers nothing.
    const bool late = base && (points || normals) && base->AddLateShape(normals);
    m_base = base;
    m_latePoints = late && points;
    m_lateNormals = late && normals;
}

void KFbxShape::ForgetBase() {
    LeaveLate();
    m_base = nullptr;
}

// The point index is not checked here; composing skips one outside the base. Offsets for the same
// point add up, so two of (1,0,0) move it by 2. They are read only while the points are still
// late.
bool KFbxShape::AddControlPointOffset(int point, const KFbxVector4& offset) {
    return detail::AppendGrowing(m_pointOffsets, Offset{point, {offset[0], offset[1], offset[2]}}) >= 0;
}

bool KFbxShape::AddNormalOffset(int point, const KFbxVector4& offset) {
    return detail::AppendGrowing(m_normalOffsets, Offset{point, {offset[0], offset[1], offset[2]}}) >= 0;
}

// Answers from the base what the late part will hold, without composing it: as many points as the
// base has, or one layer when the normals are late.
int KFbxShape::LateCount(int part) const {
    if (part == kLatePoints) {
        return m_latePoints ? m_base->GetControlPointsCount() : 0;
    }
    return part == kLateLayer && m_lateNormals ? 1 : 0;
}

void KFbxShape::ComposeLate(int parts) {
    const bool late = IsLate();
    if ((parts & kLatePoints) != 0 && m_latePoints) {
        m_latePoints = false;  // the array asked for below is the shape's own from now on
        KArray<KFbxVector4>& points = GetControlPointArray();
        if (!ComposePoints(points)) {
            points.SetCount(0);
            m_latePoints = true;  // tried again when next asked for
        }
    }
    if ((parts & kLateLayer) != 0 && m_lateNormals) {
        m_lateNormals = false;  // layer 0, made below, is the shape's own
        KFbxLayer* layer = LayerAt(0);
        std::unique_ptr<KFbxLayerElementNormal> normals(new (std::nothrow) KFbxLayerElementNormal);
        if (layer && normals && ComposeNormals(*normals)) {
            layer->SetNormals(normals.release());
        } else {
            // LayerAt may have made layer 0 just above. It goes again, so that a failed attempt
            // leaves no empty layer that passes for the shape's own.
            DestroyAllLayers();
            m_lateNormals = true;  // tried again when next asked for
        }
    }
    // A shape with both parts late gives its count back only when the second is composed. This
    // comes after ComposeNormals because the last count to go also drops the shared normals that
    // it reads.
    if (late && !IsLate()) {
        m_base->RemoveLateShape();
    }
}

// Copies the base's points, then adds each offset to x, y and z: (1,2,3) with offset (0,0.5,0)
// becomes (1,2.5,3). The fourth component stays the base's.
bool KFbxShape::ComposePoints(KArray<KFbxVector4>& points) const {
    // Read through the base's const accessor: reading it changes nothing to compose first.
    const KFbxGeometryBase& base = *m_base;
    if (!detail::CopyItems(base.GetControlPointArray(), points)) {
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

bool KFbxShape::ComposeNormals(KFbxLayerElementNormal& normals) const {
    // Reads the element the base kept when the shape was registered, not whatever its layer holds
    // now. Without one, the result is an empty element by control point and still counts as
    // success.
    if (!CopyNormals(m_base->GetLateShapeNormals(), normals)) {
        return false;
    }
    if (m_normalOffsets.GetCount() == 0 || normals.GetDirectArray().GetCount() == 0) {
        return true;
    }
    try {
        MoveNormals(normals);
    } catch (const std::bad_alloc&) {
        // Memory for the lookup tables ran out. The unmoved copy is emptied so that the base's
        // normals are not mistaken for the shape's.
        CopyNormals(nullptr, normals);
        return false;
    }
    return true;
}

// Composes into the caller's array and leaves the shape late, so reading a shape this way neither
// fills its own array nor changes the base's count.
bool KFbxShape::GetShapeControlPoints(KArray<KFbxVector4>& points) const {
    return m_latePoints ? ComposePoints(points) : detail::CopyItems(GetControlPointArray(), points);
}

bool KFbxShape::HasShapeNormals() const {
    const KFbxLayer* layer = m_lateNormals ? nullptr : GetLayer(0);
    return m_lateNormals || (layer && layer->GetNormals());
}

bool KFbxShape::GetShapeNormals(KFbxLayerElementNormal& normals) const {
    if (m_lateNormals) {
        return ComposeNormals(normals);
    }
    const KFbxLayer* layer = GetLayer(0);
    const KFbxLayerElementNormal* own = layer ? layer->GetNormals() : nullptr;
    // A shape without normals of its own leaves `normals` empty and gives false, as running out of
    // memory does.
    return CopyNormals(own, normals) && own;
}

// Turns offsets given per control point into moves of direct array entries. By control point, the
// point is the position; by polygon vertex, each corner of the point is one, found through the
// mesh. Other mappings, and corners without a mesh, leave the normals as copied. The moved normals
// are plain sums, not brought back to unit length.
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
            // With an index array the position is first looked up there, so it must lie inside
            // that array before it is used; the entry it yields is checked again below against the
            // direct array.
            if (indexed && (position < 0 || position >= index.GetCount())) {
                return;
            }
            const int entry = indexed ? index[position] : position;
            if (entry < 0 || entry >= direct.GetCount() || movedBy[static_cast<size_t>(entry)] == i) {
                return;
            }
            // If corners 0 and 3 of a point both index entry 7, offset i moves it at corner 0 and
            // is turned away at corner 3. Another offset has another i and moves the entry again,
            // so an entry shared by two points receives both moves.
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
        // The link is cut before the cluster goes, so that its destruction cannot reach through it
        // to a geometry that is itself being destroyed.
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
    // Shapes composed from this geometry that others hold stop reading it.
    for (int i = 0; m_shapeRecord && m_shapeRecord->m_lateShapes > 0 && GetCreator() && i < GetCreator()->GetShapeCount(); ++i) {
        KFbxShape* shape = GetCreator()->GetShape(i);
        if (shape->GetBase() == this) {
            // Forgetting a late shape lowers m_lateShapes through LeaveLate and RemoveLateShape,
            // so the loop ends as soon as no late shape is left instead of walking all the
            // manager's shapes.
            shape->ForgetBase();
        }
    }
    for (int i = m_shapeNames.GetCount() - 1; i >= 0; --i) {
        delete m_shapeNames[i];
    }
}

// Made on first use, so a geometry without shapes carries no record. Null when memory ran out,
// which callers must check.
KFbxGeometry::ShapeRecord* KFbxGeometry::Record() {
    if (!m_shapeRecord) {
        m_shapeRecord.reset(new (std::nothrow) ShapeRecord);
    }
    return m_shapeRecord.get();
}

bool KFbxGeometry::AddLateShape(bool normals) {
    ShapeRecord* record = Record();
    if (!record) {
        return false;
    }
    if (normals) {
        const KFbxLayer* layer = GetLayer(0);
        static const std::shared_ptr<KFbxLayerElementNormal> kNone;
        const std::shared_ptr<KFbxLayerElementNormal>& current = layer ? layer->ShareNormals() : kNone;
        // The late shapes share one normals element, so the record can serve only one at a time.
        // When the layer's element is another than the recorded one, the earlier late shapes are
        // composed first, including those late in their points alone.
        if (record->m_lateNormals != current) {
            // The shapes read before keep the normals they were read with.
            ComposeLateShapes();
            record->m_lateNormals = current;
        }
    }
    // Counted last, so ComposeLateShapes above deals only with the shapes registered before. Each
    // success here needs one RemoveLateShape.
    ++record->m_lateShapes;
    return true;
}

void KFbxGeometry::RemoveLateShape() {
    if (m_shapeRecord && m_shapeRecord->m_lateShapes > 0 && --m_shapeRecord->m_lateShapes == 0) {
        m_shapeRecord->m_lateNormals.reset();  // the layer's element is its own again
    }
}

const KFbxLayerElementNormal* KFbxGeometry::GetLateShapeNormals() const {
    return m_shapeRecord ? m_shapeRecord->m_lateNormals.get() : nullptr;
}

// The requested parts matter only to the base class call. The late shapes are all asked to
// compose, because each reads this geometry's data and would otherwise mix new data with old
// offsets.
void KFbxGeometry::ComposeLate(int parts) {
    KFbxGeometryBase::ComposeLate(parts);
    ComposeLateShapes();
}

void KFbxGeometry::ComposeLateShapes() {
    // The held shapes first; shapes held elsewhere (refused, or built in code) are the manager's.
    for (int i = 0; m_shapeRecord && m_shapeRecord->m_lateShapes > 0 && i < m_shapes.GetCount(); ++i) {
        if (m_shapes[i]->GetBase() == this) {
            // Composing lowers m_lateShapes, which the loop condition reads again each time, so
            // the walk stops once the last late shape is done.
            m_shapes[i]->ComposeBeforeBaseChange();
        }
    }
    for (int i = 0; m_shapeRecord && m_shapeRecord->m_lateShapes > 0 && GetCreator() && i < GetCreator()->GetShapeCount(); ++i) {
        KFbxShape* shape = GetCreator()->GetShape(i);
        if (shape->GetBase() == this) {
            shape->ComposeBeforeBaseChange();
        }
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
    // Adding a cluster twice makes no second entry: the index it already has is returned.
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

// Drops the entry only. The cluster is not destroyed and its link back is left for AddCluster to
// set to the new holder.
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
    if (m_shapeRecord && m_shapeRecord->m_held.Find(shape)) {
        m_error.SetErrorCode(kShapeAlreadyAdded);
        return -1;
    }
    // Names are compared and stored trimmed, so " Smile " is refused once "Smile" is held, and a
    // null or blank name is invalid.
    const KString trimmed = KString(name ? name : "").Trim();
    if (trimmed.IsEmpty()) {
        m_error.SetErrorCode(kShapeNameInvalid);
        return -1;
    }
    if (m_shapeRecord &&
        m_shapeRecord->m_usedNames.count(std::string_view(trimmed.Buffer(), static_cast<size_t>(trimmed.GetLen()))) != 0) {
        m_error.SetErrorCode(kShapeNameUsed);
        return -1;
    }
    std::unique_ptr<KString> copy(new (std::nothrow) KString(trimmed));
    ShapeRecord* record = Record();
    if (!copy || !copy->Buffer() || !record) {
        return -1;
    }
    // The key is a view into the stored string, not a copy. That string must stay alive and
    // unchanged while its name is in m_usedNames, and the failure paths below erase the key before
    // `copy` goes.
    const std::string_view key(copy->Buffer(), static_cast<size_t>(copy->GetLen()));
    // The name set, the held set and the two arrays must agree, with a shape and its name at the
    // same index. Each failure below therefore undoes the steps already taken, and a refused shape
    // leaves no trace.
    try {
        record->m_usedNames.insert(key);
        record->m_held.Insert(shape, true);
    } catch (const std::bad_alloc&) {
        record->m_usedNames.erase(key);
        return -1;
    }
    if (detail::AppendGrowing(m_shapeNames, copy.get()) < 0) {
        record->m_usedNames.erase(key);
        record->m_held.Erase(shape);
        return -1;
    }
    if (detail::AppendGrowing(m_shapes, shape) < 0) {
        m_shapeNames.SetCount(m_shapeNames.GetCount() - 1);
        record->m_usedNames.erase(key);
        record->m_held.Erase(shape);
        return -1;
    }
    copy.release();  // m_shapeNames owns it
    const int index = m_shapes.GetCount() - 1;
    // Without a node there is nowhere to put a property or channels; ConnectNode adds the property
    // later and AddChannels the channels of a take.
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
    // An existing property of this name is left with its value, so connecting a node that already
    // has it does not reset the shape to 0.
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
        // The colours repeat after 20 shapes: index 20 gets the red of index 0 again.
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
        // Find only looks. A channel that was never added is reported as missing and not created
        // by asking for it.
        channel = root ? root->Find(name) : nullptr;
    }
    if (!channel || !channel->GetCurve()) {
        m_error.SetErrorCode(kNoShapeCurve);
        return nullptr;
    }
    return channel->GetCurve();
}

// The value of the shape's curve in the default take, or 0.0 when there is no node, no default
// take or no such curve.
double KFbxGeometry::GetDefaultShape(int index) {
    KFbxTakeNode* takeNode = GetNode() ? GetNode()->GetDefaultTakeNode() : nullptr;
    KFCurve* curve = takeNode ? GetShapeChannel(takeNode, index) : nullptr;
    return curve ? static_cast<double>(curve->GetValue()) : 0.0;
}

// Moves animation from channels under older names to the channel named after the shape. For a
// first shape "Smile", "Smile (Shape)" is tried and then "Shape 01 (Shape)". Meshes and geometries
// without a node are left alone.
void KFbxGeometry::CleanShapeChannels(KFbxTakeNode* takeNode) {
    KFCurveNode* root = takeNode ? takeNode->GetRootCurveNode() : nullptr;
    if (!root || !GetNode() || GetAttributeType() == kMesh) {
        return;
    }
    const int suffixLength = static_cast<int>(std::strlen(kOldShapeSuffix));
    for (int i = 0; i < m_shapeNames.GetCount(); ++i) {
        KString oldName = m_shapeNames[i]->Trim(0);
        // A name that already ends in the suffix is not given a second one. The old and new
        // channels are then the same, and the index test below skips it, so it is not copied onto
        // itself and deleted.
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
        // Copied before the old channel is deleted, as deleting can shift the indexes. Both
        // channels must exist: without a new one to receive it, the old animation stays.
        root->Get(newIndex)->CopyFrom(root->Get(oldIndex), true);
        root->Delete(oldIndex);
    }
}

// ---- node and scene lists ---------------------------------------------------------------------

void KFbxGeometry::ConnectNode(KFbxNode* node) {
    // The base class goes first because AddShapeProperty below finds the property set through
    // GetNode().
    KFbxGeometryBase::ConnectNode(node);
    KFbxSceneLists* lists = node ? node->GetSceneLists() : nullptr;
    for (int i = 0; i < m_shapes.GetCount(); ++i) {
        m_shapes[i]->SetSceneLists(lists);
        AddShapeProperty(i);
    }
    SetSceneLists(lists);
}

void KFbxGeometry::DisconnectNode() {
    // The reverse order of ConnectNode: this geometry and its shapes leave the scene lists while
    // the node is still connected, and the node link goes last.
    ReleaseSceneLists();
    for (int i = 0; i < m_shapes.GetCount(); ++i) {
        m_shapes[i]->ReleaseSceneLists();
    }
    KFbxGeometryBase::DisconnectNode();
}

// Gives one take node a channel for each shape held. Existing channels are found by name, so
// calling it again for the same take node adds no second one.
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

// The shapes' links are cleared along with the geometry's own, since a shape that kept its link
// would point to lists that are gone.
void KFbxGeometry::ClearSceneListsLinks() {
    ClearSceneListsLink();
    for (int i = 0; i < m_shapes.GetCount(); ++i) {
        m_shapes[i]->ClearSceneListsLink();
    }
}
