// KFbxPose: a bind or rest pose: one matrix per node, named by the node's full name.
#pragma once

#include <memory>

#include "foundation/KError.h"
#include "foundation/KFbxMatrix.h"
#include "foundation/KString.h"
#include "scene/KFbxTakeNodeContainer.h"

class KFbxPose;

/// The property set of a pose: no properties of its own.
class KFbxPoseProperties : public detail::ContainerPropertyHandler {
public:
    explicit KFbxPoseProperties(KFbxPose* owner);
    ~KFbxPoseProperties() override { PrepareDestroy(); }
    const KClassInfo* GetClassInfo() const override { return KClassId::GetClassInfo(KClassIds::KFbxPoseProperties); }
};

/// One recorded node: its full name (the node itself is not referenced), its matrix, and
/// whether that matrix is relative to the parent.
struct KFbxPoseEntry {
    KString m_nodeName;
    KFbxMatrix m_matrix;
    bool m_localMatrix;
};

/// A pose of type 11 ("Pose::" names), a bind pose or a rest pose for good. Add, the call of a
/// program building a pose, records a node once; in a bind pose it also refuses a matrix that
/// contradicts, by more than 1e-6 in any element, the matrix another bind pose of any scene of
/// the same manager holds for that node. A file's poses are kept as written (AddAsRead). A new
/// pose has no entries and no take node. Refusals answer -1 and record nothing.
class KFbxPose : public KFbxTakeNodeContainer {
public:
    /// Incomplete (IsComplete false) when memory ran out; the manager then hands out none.
    KFbxPose(KFbxManager* manager, const char* name, bool bindPose);
    ~KFbxPose() override;
    bool IsComplete() const { return m_properties != nullptr; }

    /// Cuts the set's connections.
    void Destroy() override;
    int GetType() const override { return kTypePose; }
    KFbxPropertyHandler* GetPropertyHandler() override { return m_properties.get(); }
    /// "BindPose" or "RestPose".
    KString GetTypeName() const override;
    /// The channels of every animatable property of the set, in order.
    void CreateTakeNodeChannels(KFbxTakeNode* takeNode) override;

    bool IsBindPose() const { return m_type == 'b'; }
    bool IsRestPose() const { return m_type == 'r'; }
    int GetCount() const { return m_entries.GetCount(); }

    /// Records `matrix` for the node of that full name. A bind pose first asks every other bind
    /// pose of every scene of its manager: one that holds the node with another matrix refuses
    /// (-1). Then this pose: the node held with another matrix: -1; with an equal one: that
    /// entry's index (its local flag unchanged). Otherwise a new entry's index. -1 also for a
    /// null name or when memory runs out.
    int Add(const char* nodeName, const KFbxMatrix& matrix, bool localMatrix = false);
    /// Appends an entry as a file holds it, without the rule of Add: a reader keeps every entry
    /// of a file's pose as written, a node the pose names twice or another bind pose holds with
    /// another matrix included. The new entry's index; -1 for a null name or when memory runs
    /// out.
    int AddAsRead(const char* nodeName, const KFbxMatrix& matrix, bool localMatrix);
    /// The entry's node name; "" outside 0 to count - 1.
    const char* GetItemName(int index) const;
    /// The entry's matrix; the identity outside 0 to count - 1.
    KFbxMatrix GetItemMatrix(int index) const;
    /// The entry's local flag; false outside 0 to count - 1.
    bool IsLocalMatrix(int index) const;

    KError& GetError() { return m_error; }

private:
    // Whether this pose agrees with `matrix` for the node (true when it does not hold it);
    // `position` gets the entry's index or -1.
    bool IsConsistent(const char* nodeName, const KFbxMatrix& matrix, int& position) const;

    std::unique_ptr<KFbxPoseProperties, detail::PropertySetEnd> m_properties;
    KError m_error;
    char m_type;
    detail::KOwnedPointerList<KFbxPoseEntry> m_entries;
};
