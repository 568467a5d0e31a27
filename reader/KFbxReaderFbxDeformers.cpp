// KFbxReaderFbx, deformers: version-5 links, version-6 skins and clusters, shapes and version-5 user properties.
#include <cmath>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "reader/KFbxReaderFbx.h"
#include "reader/KFbxReaderFbxArrays.h"
#include "reader/KFbxSceneFile.h"
#include "foundation/KFbxColor.h"
#include "foundation/KFbxMatrix.h"
#include "foundation/KFbxPropertyHandler.h"
#include "foundation/KMath.h"
#include "scene/KFbxCluster.h"
#include "scene/KFbxDeformer.h"
#include "scene/KFbxGeometry.h"
#include "scene/KFbxManager.h"
#include "scene/KFbxNode.h"
#include "scene/KFbxUserProperty.h"

namespace {

/// `first` applied, then `second`.
KFbxMatrix KMatrixThen(const KFbxMatrix& first, const KFbxMatrix& second) {
    KFbxMatrix result;
    KMatrixMultiplyAffine(result, second, first);
    result[0][3] = result[1][3] = result[2][3] = 0.0;
    result[3][3] = 1.0;
    return result;
}

// The link mode a "Mode" text names; any other text is Normalize.
int LinkMode(const char* text) {
    const KString mode(text);
    if (mode.CompareNoCase("Additive") == 0) {
        return KFbxCluster::kAdditive;
    }
    return mode.CompareNoCase("Total1") == 0 ? KFbxCluster::kTotal1 : KFbxCluster::kNormalize;
}

// The named field's matrix into `matrix`; false, `matrix` unchanged, when the field is absent.
bool ReadMatrixField(KFbxSceneFile& file, const char* name, KFbxMatrix& matrix) {
    if (!file.FieldReadBegin(name)) {
        return false;
    }
    matrix = detail::ReadMatrix(file);
    file.FieldReadEnd();
    return true;
}

// The "Transform" matrix inside the "AssociateModel" field already open; false when its block
// or the field is missing.
bool ReadAssociateModelMatrix(KFbxSceneFile& file, KFbxMatrix& matrix) {
    if (!file.FieldReadBlockBegin()) {
        return false;
    }
    const bool found = ReadMatrixField(file, "Transform", matrix);
    file.FieldReadBlockEnd();
    return found;
}

// "Mode", "UserData", "Indexes" and "Weights" of a cluster or cluster deformer: both keep the
// index and weight arrays the same size, so a failed resize leaves both empty.
template <typename Target>
void ReadWeightedPoints(KFbxSceneFile& file, Target& target) {
    target.SetLinkMode(KFbxCluster::kNormalize);
    if (file.FieldReadBegin("Mode")) {
        target.SetLinkMode(LinkMode(file.FieldReadS()));
        file.FieldReadEnd();
    }
    if (file.FieldReadBegin("UserData")) {
        const KString id(file.FieldReadS());
        const KString data(file.FieldReadS());
        target.SetUserData(id, data);
        file.FieldReadEnd();
    }
    if (file.FieldReadBegin("Indexes")) {
        const int count = file.FieldReadGetCount();
        if (target.SetControlPointIndicesCount(count) && count > 0) {
            int* indices = target.GetControlPointIndices();
            for (int i = 0; i < count; ++i) {
                indices[i] = file.FieldReadI();
            }
        }
        file.FieldReadEnd();
    }
    if (file.FieldReadBegin("Weights")) {
        const int count = target.GetControlPointIndicesCount();
        double* weights = target.GetControlPointWeights();
        for (int i = 0; i < count; ++i) {
            weights[i] = file.FieldReadD();
        }
        file.FieldReadEnd();
    }
}

// The entered "UserProperty" block's "Value" by the property's type; nothing for type 0.
void ReadUserPropertyValue(KFbxSceneFile& file, KFbxUserProperty& user) {
    switch (user.GetType()) {
    case KFbxUserProperty::kBool:
        user.SetDefaultBool(file.FieldReadIByName("Value", 0) != 0);
        break;
    case KFbxUserProperty::kReal:
        user.SetDefaultReal(file.FieldReadDByName("Value", 0.0));
        break;
    case KFbxUserProperty::kInteger:
        user.SetDefaultInteger(file.FieldReadIByName("Value", 0));
        break;
    case KFbxUserProperty::kColor:
    case KFbxUserProperty::kVector:
        if (file.FieldReadBegin("Value")) {
            const KFbxVector4 value = detail::ReadVector3(file);
            if (user.GetType() == KFbxUserProperty::kColor) {
                user.SetDefaultColor(KFbxColor(value[0], value[1], value[2], 1.0));
            } else {
                user.SetDefaultVector(value[0], value[1], value[2]);
            }
            file.FieldReadEnd();
        }
        break;
    default:
        break;
    }
}

}  // namespace

bool KFbxReaderFbx::ReadLink5(KFbxCluster& cluster) {
    KFbxSceneFile& file = *File();
    // A version-5 link names its node; the name is resolved once all models are read.
    cluster.SetLinkName(file.FieldReadS());
    if (!file.FieldReadBlockBegin()) {
        return true;
    }
    ReadWeightedPoints(file, cluster);
    // The file's own matrices are multiplied (identity for an absent one), not their splits: a
    // sheared link would lose its shear.
    KFbxMatrix transform;
    ReadMatrixField(file, "Transform", transform);
    KFbxMatrix link;
    if (ReadMatrixField(file, "TransformLink", link)) {
        cluster.SetTransformLinkMatrix(link);
    } else {
        cluster.SetTransformLinkTranslation(KFbxVector4(0.0, 0.0, 0.0, 1.0));
        cluster.SetTransformLinkRotation(KFbxVector4(0.0, 0.0, 0.0, 1.0));
        cluster.SetTransformLinkScaling(KFbxVector4(1.0, 1.0, 1.0, 1.0));
    }
    cluster.SetTransformMatrix(KMatrixThen(transform, link));
    cluster.SetAssociateModelName("");
    if (file.FieldReadBegin("AssociateModel")) {
        cluster.SetAssociateModelName(file.FieldReadS());
        KFbxMatrix associate;
        if (ReadAssociateModelMatrix(file, associate)) {
            cluster.SetTransformAssociateModelMatrix(KMatrixThen(associate, link));
        }
        file.FieldReadEnd();
    }
    KFbxMatrix parent;
    if (ReadMatrixField(file, "TransformParent", parent)) {
        cluster.SetTransformParentMatrix(parent);
    }
    // Resolved by name later, like the link.
    cluster.SetAssociateModelName(cluster.GetAssociateModelName());
    file.FieldReadBlockEnd();
    return true;
}

bool KFbxReaderFbx::ReadDeformer(KFbxDeformer& deformer) {
    KFbxSceneFile& file = *File();
    file.FieldReadIByName("Version", 100);
    deformer.SetMultiLayer(file.FieldReadIByName("MultiLayer", 0) != 0);
    // Entries the deformer's set lacks become its own, so links to them arrive.
    KFbxPropertyHandler* handler = deformer.GetPropertyHandler();
    file.ReadProperties(handler, handler);
    ConnectObjectReferences(deformer);
    if (deformer.GetDeformerType() == KFbxDeformer::kSkin) {
        if (file.FieldReadBegin("Link_DeformAcuracy")) {
            deformer.SetAccuracy(file.FieldReadD());
            file.FieldReadEnd();
        }
        return true;
    }
    ReadWeightedPoints(file, deformer);
    // The file's own matrices are multiplied: a link scaled unevenly under a rotation is sheared,
    // which a split into translation, rotation and scaling cannot hold.
    KFbxMatrix transform;
    ReadMatrixField(file, "Transform", transform);
    KFbxMatrix link;
    ReadMatrixField(file, "TransformLink", link);
    deformer.SetTransformLinkMatrix(link);
    deformer.SetTransformMatrix(KMatrixThen(transform, link));
    if (file.FieldReadBegin("AssociateModel")) {
        KFbxMatrix associate;
        if (ReadAssociateModelMatrix(file, associate)) {
            deformer.SetTransformAssociateModelMatrix(KMatrixThen(associate, link));
        }
        file.FieldReadEnd();
    }
    KFbxMatrix parent;
    if (ReadMatrixField(file, "TransformParent", parent)) {
        deformer.SetTransformParentMatrix(parent);
    }
    return true;
}

bool KFbxReaderFbx::ReadShape(KFbxShape& shape, KFbxGeometry& geometry) {
    KFbxSceneFile& file = *File();
    if (!file.FieldReadBlockBegin()) {
        return true;
    }
    std::vector<int> points;
    if (file.FieldReadBegin("Indexes")) {
        points.resize(static_cast<size_t>(file.FieldReadGetCount()));
        for (int& point : points) {
            point = file.FieldReadI();
        }
        file.FieldReadEnd();
    }
    const int pointCount = geometry.GetControlPointsCount();
    // Offsets past the index list or naming no control point are skipped.
    auto target = [&](int i) {
        const int point = static_cast<size_t>(i) < points.size() ? points[static_cast<size_t>(i)] : -1;
        return point >= 0 && point < pointCount ? point : -1;
    };
    // The shape keeps the offsets alone: its points and normals are the geometry's moved by them.
    const bool isMesh = geometry.GetAttributeType() == KFbxNodeAttribute::kMesh;
    const bool hasPoints = file.FieldReadBegin("Vertices");
    shape.SetBase(&geometry, hasPoints, isMesh);
    // The open field's offsets, each of the point the index list names at its place.
    auto readOffsets = [&](bool (KFbxShape::*add)(int, const KFbxVector4&)) {
        const int offsets = file.FieldReadGetCount() / 3;
        for (int i = 0; i < offsets; ++i) {
            const KFbxVector4 offset = detail::ReadVector3(file);
            const int point = target(i);
            if (point >= 0 && !(shape.*add)(point, offset)) {
                break;
            }
        }
        file.FieldReadEnd();
    };
    if (hasPoints) {
        readOffsets(&KFbxShape::AddControlPointOffset);
    }
    if (isMesh && file.FieldReadBegin("Normals")) {
        readOffsets(&KFbxShape::AddNormalOffset);
    }
    file.FieldReadBlockEnd();
    return true;
}

bool KFbxReaderFbx::ReadUserProperties(KFbxNode& node) {
    KFbxSceneFile& file = *File();
    if (!file.IsLayout5() || !m_manager) {
        return true;
    }
    const int count = file.FieldGetInstanceCount("UserProperty");
    for (int n = 0; n < count; ++n) {
        if (!file.FieldReadBeginInstance("UserProperty", n)) {
            continue;
        }
        if (!file.FieldReadBlockBegin()) {
            file.FieldReadEnd();
            continue;
        }
        std::string name = file.FieldReadSByName("Name", "UserProp");
        const std::string type = file.FieldReadSByName("Type", "");
        const std::string label = file.FieldReadSByName("Label", "");
        // A vector keeps its name: its channel carries the name alone.
        if (KString(type.c_str()).CompareNoCase("Vector") != 0) {
            name += " (" + type + ")";
        }
        KFbxUserProperty* user = m_manager->CreateUserProperty(name.c_str(), type.c_str(), label.c_str());
        if (user) {
            user->SetFlag(KFbxUserProperty::kUser, true);
            user->SetFlag(KFbxUserProperty::kAnimatable, true);
            node.AddUserProperty(user);
            ReadUserPropertyValue(file, *user);
            user->SetMinLimit(file.FieldReadDByName("Min", -std::numeric_limits<double>::infinity()));
            user->SetMaxLimit(file.FieldReadDByName("Max", std::numeric_limits<double>::infinity()));
        }
        file.FieldReadBlockEnd();
        file.FieldReadEnd();
    }
    return true;
}
