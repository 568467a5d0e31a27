// KFbxDeformer: a skin or cluster deformer of a file, with the property set of its kind.
#pragma once

#include <memory>

#include "foundation/KArray.h"
#include "foundation/KError.h"
#include "foundation/KFbxMatrix.h"
#include "foundation/KPropertyObjectList.h"
#include "scene/KFbxTakeNodeContainer.h"

class KFbxDeformer;

namespace detail {

/// The growth block of a deformer's and a cluster's index and weight arrays. Small: a cluster
/// often weighs a handful of points, and the reader sets its arrays in one step.
constexpr int kWeightedBlock = 16;

/// Control-point indices and their weights resized together to `count` (new entries 0). False,
/// both unchanged, for a negative count or when memory runs out.
inline bool SetWeightedCount(KArray<int>& indices, KArray<double>& weights, int count) {
    const int old = indices.GetCount();
    if (!indices.SetCount(count)) {
        return false;
    }
    if (!weights.SetCount(count)) {
        indices.SetCount(old);
        return false;
    }
    return true;
}

/// Appends an index with its weight; false, both unchanged, when memory runs out.
inline bool AddWeighted(KArray<int>& indices, KArray<double>& weights, int index, double weight) {
    const int count = indices.GetCount();
    if (!SetWeightedCount(indices, weights, count + 1)) {
        return false;
    }
    indices[count] = index;
    weights[count] = weight;
    return true;
}

}  // namespace detail

/// The property set of a deformer: the deformer is its owner, and changed user properties reach
/// the deformer's channels. The two kinds below derive from it and answer its class.
class KFbxDeformerProperties : public detail::ContainerPropertyHandler {
public:
    explicit KFbxDeformerProperties(KFbxDeformer* owner);
    ~KFbxDeformerProperties() override { PrepareDestroy(); }
    const KClassInfo* GetClassInfo() const override {
        return KClassId::GetClassInfo(KClassIds::KFbxDeformerProperties);
    }
    KFbxDeformer* GetDeformer() const { return m_deformer; }
    /// "Skin" or "Cluster".
    virtual const char* GetTypeName() const = 0;
    /// Whether the set has everything its kind needs.
    virtual bool IsComplete() const { return true; }

private:
    KFbxDeformer* m_deformer;
};

/// A skin's set: no properties of its own.
class KFbxSkinProperties : public KFbxDeformerProperties {
public:
    explicit KFbxSkinProperties(KFbxDeformer* owner) : KFbxDeformerProperties(owner) {}
    const char* GetTypeName() const override { return "Skin"; }
};

/// A cluster deformer's set: the object lists "SrcModel" and "SrcModelReference", which take
/// nodes' property sets as sources and nothing else.
class KFbxClusterProperties : public KFbxDeformerProperties {
public:
    explicit KFbxClusterProperties(KFbxDeformer* owner);
    ~KFbxClusterProperties() override { PrepareDestroy(); }
    const char* GetTypeName() const override { return "Cluster"; }
    bool IsComplete() const override { return GetPropertyCount() == 2; }

    KPropertyObjectList m_srcModel;
    KPropertyObjectList m_srcModelReference;

private:
    void AddNodeList(KPropertyObjectList& list, const char* name);
};

/// A deformer of type 10, named by the manager ("SubDeformer::" for a cluster, "Deformer::"
/// for a skin). Its kind is fixed at construction: 2 (cluster) for the type string "Cluster" in
/// any letter case, 1 (skin) for any other. A cluster deformer carries the link data that the
/// scene copies into a geometry's clusters; the index and weight arrays always have equal
/// counts. Only the take-node container's failures record errors (code 0).
class KFbxDeformer : public KFbxTakeNodeContainer {
public:
    /// Kinds.
    static constexpr int kSkin = 1;
    static constexpr int kCluster = 2;

    /// The set of its kind and the "Default" take; incomplete (IsComplete false) when memory ran
    /// out, and then never handed out by the manager.
    KFbxDeformer(KFbxManager* manager, const char* name, const char* typeName);
    ~KFbxDeformer() override;
    bool IsComplete() const { return m_properties && m_properties->IsComplete() && GetDefaultTakeNode(); }

    void Destroy() override { detail::PrepareSetDestroy(m_properties.get()); }
    int GetType() const override { return kTypeGeneric; }
    KFbxPropertyHandler* GetPropertyHandler() override { return m_properties.get(); }
    KFbxDeformerProperties* GetProperties() const { return m_properties.get(); }
    KString GetTypeName() const override { return KString(m_kind == kCluster ? "Cluster" : "Skin"); }
    KStringList GetTypeFlags() const override { return detail::FlagList({"Deformer"}); }
    /// The channels of every animatable property of the set, in order.
    void CreateTakeNodeChannels(KFbxTakeNode* takeNode) override;

    /// The deformer that owns `plug` when it is a deformer's property set; else null.
    static KFbxDeformer* DeformerOfPlug(const KPlug* plug);

    int GetDeformerType() const { return m_kind; }
    void SetMultiLayer(bool multiLayer) { m_multiLayer = multiLayer; }
    bool GetMultiLayer() const { return m_multiLayer; }
    void SetAccuracy(double accuracy) { m_accuracy = accuracy; }
    double GetAccuracy() const { return m_accuracy; }
    void SetLinkMode(int mode) { m_linkMode = mode; }
    int GetLinkMode() const { return m_linkMode; }
    void SetUserData(const KString& id, const KString& data);
    KString GetUserDataID() const { return m_userDataId; }
    KString GetUserData() const { return m_userData; }

    int GetControlPointIndicesCount() const { return m_indices.GetCount(); }
    /// In place; null when there are none.
    int* GetControlPointIndices() { return m_indices.GetCount() ? m_indices.GetArray() : nullptr; }
    double* GetControlPointWeights() { return m_weights.GetCount() ? m_weights.GetArray() : nullptr; }
    /// Index or weight `i`; 0 outside the arrays.
    int GetControlPointIndexAt(int i) const { return m_indices.GetAt(i); }
    double GetControlPointWeightAt(int i) const { return m_weights.GetAt(i); }
    /// Both arrays to `count` (new entries 0). False, both unchanged, for a negative count or
    /// when memory runs out.
    bool SetControlPointIndicesCount(int count) { return detail::SetWeightedCount(m_indices, m_weights, count); }
    /// False, both unchanged, when memory runs out.
    bool AddControlPointIndex(int index, double weight) {
        return detail::AddWeighted(m_indices, m_weights, index, weight);
    }

    void SetTransformMatrix(const KFbxMatrix& matrix) { m_transform = matrix; }
    void SetTransformLinkMatrix(const KFbxMatrix& matrix) { m_transformLink = matrix; }
    void SetTransformAssociateModelMatrix(const KFbxMatrix& matrix) { m_transformAssociateModel = matrix; }
    /// Also marks TransformParent present.
    void SetTransformParentMatrix(const KFbxMatrix& matrix);
    KFbxMatrix GetTransformMatrix() const { return m_transform; }
    KFbxMatrix GetTransformLinkMatrix() const { return m_transformLink; }
    KFbxMatrix GetTransformAssociateModelMatrix() const { return m_transformAssociateModel; }
    KFbxMatrix GetTransformParentMatrix() const { return m_transformParent; }
    void SetTransformParentSet(bool present) { m_parentPresent = present; }
    bool IsTransformParentSet() const { return m_parentPresent; }

    KError& GetError() { return m_error; }

private:
    std::unique_ptr<KFbxDeformerProperties, detail::PropertySetEnd> m_properties;
    KError m_error;
    bool m_multiLayer = false;
    int m_kind;
    double m_accuracy = 50.0;
    int m_linkMode = 0;
    KString m_userDataId;
    KString m_userData;
    KArray<int> m_indices;
    KArray<double> m_weights;
    KFbxMatrix m_transform;
    KFbxMatrix m_transformLink;
    KFbxMatrix m_transformAssociateModel;
    KFbxMatrix m_transformParent;
    bool m_parentPresent = false;
};
