// KFbxGeometryBase, KFbxShape and KFbxGeometry: control points, normals and named shapes.
#include "scene/KFbxGeometry.h"

#include <new>

#include "scene/KFbxManager.h"

namespace {

const char* const kGeometryMessages[] = {
    "Parameter out of range.", "Parameter is NULL.",   "Material not found.",        "Material already added.",
    "Texture not found.",      "Texture already added.", "Shape already added.",     "Shape name is invalid.",
    "Shape name is already used.", "No shape curve found."};

}  // namespace

// ---- geometry base --------------------------------------------------------------------------

bool KFbxGeometryBase::InitControlPoints(int count) {
    m_controlPoints.SetCount(0);
    return count >= 0 && m_controlPoints.SetCount(count);
}

bool KFbxGeometryBase::InitNormals(int count) {
    KFbxLayer* layer = LayerAt(0);
    if (!layer) {
        return false;
    }
    if (!layer->GetNormals()) {
        layer->SetNormals(new (std::nothrow) KFbxLayerElementNormal);
    }
    KFbxLayerElementNormal* normals = layer->GetNormals();
    if (!normals) {
        return false;
    }
    const int points = GetControlPointsCount();
    const bool byCorner = count > 0 && count != points;
    normals->SetMappingMode(byCorner ? KFbxLayerElement::kByPolygonVertex : KFbxLayerElement::kByControlPoint);
    normals->SetReferenceMode(KFbxLayerElement::kDirect);
    normals->GetDirectArray().SetCount(0);
    return normals->GetDirectArray().SetCount(count > 0 ? count : points);
}

KFbxVector4* KFbxGeometryBase::GetNormals() {
    KFbxLayer* layer = GetLayer(0);
    KFbxLayerElementNormal* normals = layer ? layer->GetNormals() : nullptr;
    return normals && normals->GetDirectArray().GetCount() ? normals->GetDirectArray().GetArray() : nullptr;
}

// ---- geometry -------------------------------------------------------------------------------

KFbxGeometry::KFbxGeometry(KFbxManager* creator) : KFbxGeometryBase(creator), m_error(kGeometryMessages, 10) {}

KFbxGeometry::~KFbxGeometry() {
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
    shape->SetSceneLists(GetSceneLists());
    return m_shapes.GetCount() - 1;
}
