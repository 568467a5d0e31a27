// KFbxCluster: a geometry's skin link to one node: weighted control points and four transforms.
#pragma once

#include "foundation/KArray.h"
#include "foundation/KFbxMatrix.h"
#include "foundation/KFbxVector4.h"
#include "foundation/KPlugHandle.h"
#include "foundation/KString.h"

class KFbxDeformer;
class KFbxGeometry;
class KFbxNode;

/// One bone's hold on a geometry: the linked node, the control points it moves with their
/// weights (one weight per index, the two counts always equal), the link mode, user data, and
/// the Transform, TransformLink, associate-model and TransformParent transforms, each kept
/// split into translation, Euler XYZ rotation in degrees and scaling.
///
/// The linked node and the associate model are held weakly: once the node is destroyed they
/// read null, while the names recorded stay. Made by the manager; a geometry that holds it
/// destroys it with itself. Nothing here records an error.
class KFbxCluster {
public:
    /// Link modes.
    static constexpr int kNormalize = 0;
    static constexpr int kAdditive = 1;
    static constexpr int kTotal1 = 2;

    /// As after Reset.
    KFbxCluster();
    /// Leaves the geometry that holds it.
    virtual ~KFbxCluster();
    KFbxCluster(const KFbxCluster&) = delete;
    KFbxCluster& operator=(const KFbxCluster&) = delete;

    /// Every field back to its default: no link, empty names and user data, mode kAdditive,
    /// translations and rotations (0, 0, 0, 1), scalings (1, 1, 1, 1), no TransformParent, no
    /// control points. The geometry holding it stays.
    void Reset();

    /// Stores the node and copies its full name as the link name; null changes nothing.
    void SetLink(KFbxNode* node);
    /// The linked node; null when none or when it has been destroyed.
    KFbxNode* GetLink() const;
    KString GetLinkName() const { return m_linkName; }
    /// Drops the linked node and records `name` for it alone, to be resolved to a node later.
    void SetLinkName(const KString& name);
    /// Stores the node (null: none) and its full name ("" for null).
    void SetAssociateModel(KFbxNode* node);
    KFbxNode* GetAssociateModel() const;
    /// The associate model's current full name when it is still alive, else the name stored.
    KString GetAssociateModelName();
    /// Drops the associate model and records `name` for it alone, to be resolved later.
    void SetAssociateModelName(const KString& name);

    void SetLinkMode(int mode) { m_linkMode = mode; }
    int GetLinkMode() const { return m_linkMode; }
    void SetUserData(const KString& id, const KString& data);
    KString GetUserDataID() const { return m_userDataId; }
    KString GetUserData() const { return m_userData; }

    /// Split a matrix into its group; the vectors come back with w = 0. The TransformParent
    /// setter also marks TransformParent present.
    void SetTransformMatrix(const KFbxMatrix& matrix);
    void SetTransformLinkMatrix(const KFbxMatrix& matrix);
    void SetTransformAssociateModelMatrix(const KFbxMatrix& matrix);
    void SetTransformParentMatrix(const KFbxMatrix& matrix);
    void SetTransformLinkTranslation(const KFbxVector4& vector) { m_link.m_translation = vector; }
    void SetTransformLinkRotation(const KFbxVector4& vector) { m_link.m_rotation = vector; }
    void SetTransformLinkScaling(const KFbxVector4& vector) { m_link.m_scaling = vector; }

    KFbxVector4 GetTransformTranslation() const { return m_transform.m_translation; }
    KFbxVector4 GetTransformRotation() const { return m_transform.m_rotation; }
    KFbxVector4 GetTransformScaling() const { return m_transform.m_scaling; }
    KFbxVector4 GetTransformLinkTranslation() const { return m_link.m_translation; }
    KFbxVector4 GetTransformLinkRotation() const { return m_link.m_rotation; }
    KFbxVector4 GetTransformLinkScaling() const { return m_link.m_scaling; }
    KFbxVector4 GetTransformAssociateModelTranslation() const { return m_associateModel.m_translation; }
    KFbxVector4 GetTransformAssociateModelRotation() const { return m_associateModel.m_rotation; }
    KFbxVector4 GetTransformAssociateModelScaling() const { return m_associateModel.m_scaling; }
    KFbxVector4 GetTransformParentTranslation() const { return m_parent.m_translation; }
    KFbxVector4 GetTransformParentRotation() const { return m_parent.m_rotation; }
    KFbxVector4 GetTransformParentScaling() const { return m_parent.m_scaling; }
    bool IsTransformParentSet() const { return m_parentPresent; }

    int GetControlPointIndicesCount() const { return m_indices.GetCount(); }
    /// The indices and the weights (weight i belongs to index i), to read and write in place;
    /// null when there are none.
    int* GetControlPointIndices() { return m_indices.GetCount() ? m_indices.GetArray() : nullptr; }
    double* GetControlPointWeights() { return m_weights.GetCount() ? m_weights.GetArray() : nullptr; }
    /// Resizes both arrays to `count` (new entries index 0, weight 0). False, both unchanged,
    /// for a negative count or when memory runs out.
    bool SetControlPointIndicesCount(int count);
    /// Appends an index with its weight; false, both unchanged, when memory runs out.
    bool AddControlPointIndex(int index, double weight);

    /// Reset, then a cluster deformer's link mode, user data, control points and the four
    /// transforms split from its matrices, and its TransformParent flag. A skin leaves the
    /// cluster reset; so does a deformer whose arrays memory could not take. The link and the
    /// associate model are the caller's to set.
    void CopyFromDeformer(const KFbxDeformer& deformer);

    /// The geometry that holds the cluster; null when none. Kept by the geometry.
    KFbxGeometry* GetGeometry() const { return m_geometry; }
    void SetGeometry(KFbxGeometry* geometry) { m_geometry = geometry; }

private:
    struct Group {
        KFbxVector4 m_translation;
        KFbxVector4 m_rotation;
        KFbxVector4 m_scaling;
    };
    static void ResetGroup(Group& group);
    static void SplitInto(Group& group, const KFbxMatrix& matrix);

    KPlugHandle m_linkHandle;
    KString m_linkName;
    int m_linkMode = kAdditive;
    KPlugHandle m_associateModelHandle;
    KString m_associateModelName;
    KString m_userDataId;
    KString m_userData;
    Group m_transform;
    Group m_link;
    Group m_associateModel;
    bool m_parentPresent = false;
    Group m_parent;
    KArray<int> m_indices;
    KArray<double> m_weights;
    KFbxGeometry* m_geometry = nullptr;
};
