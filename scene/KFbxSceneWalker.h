// KFbxSceneWalker: collects a subtree's nodes and shared objects and finds their name clashes.
#pragma once

#include <string>
#include <unordered_set>

#include "foundation/KArray.h"
#include "scene/KOwnedPointerList.h"

class KFbxNode;
class KFbxObject;
class KFbxSceneLists;

/// Visits a node and its descendants depth-first (a node before its children, children in
/// order, counted again after each visit) and keeps the nodes that AcceptNode accepts. The walk
/// is iterative: any depth fits. A second walk adds to the lists of the first.
class KFbxNodeWalker {
public:
    KFbxNodeWalker() : m_root(nullptr), m_accepted(16) {}
    virtual ~KFbxNodeWalker() = default;
    KFbxNodeWalker(const KFbxNodeWalker&) = delete;
    KFbxNodeWalker& operator=(const KFbxNodeWalker&) = delete;

    /// Empties what the walker collected.
    virtual void Reset() = 0;
    /// Stores `node` as the root, visits its subtree, and returns the accepted nodes.
    const KArray<KFbxNode*>& Walk(KFbxNode* node);
    /// Visits the subtree of `node`.
    virtual void VisitNode(KFbxNode* node);
    virtual bool AcceptNode(KFbxNode* node) = 0;

    KFbxNode* GetRoot() const { return m_root; }
    /// False when memory ran out during a walk: the lists may then be short.
    bool IsComplete() const { return m_complete; }

protected:
    void ClearAccepted() { m_accepted.Clear(); }
    void MarkIncomplete() { m_complete = false; }
    // Appends, noting a failure.
    template <typename T>
    void Append(KArray<T*>& list, T* item) {
        if (detail::AppendGrowing(list, item) < 0) {
            m_complete = false;
        }
    }

private:
    KFbxNode* m_root;
    KArray<KFbxNode*> m_accepted;
    bool m_complete = true;
};

/// Collects every node of a subtree and, for geometry nodes, the materials, textures and videos
/// of their layers, and lists those whose full names clash with the reference lists' objects
/// or with objects collected earlier in the same walk. Made on the caller's stack for one task.
class KFbxSceneWalker : public KFbxNodeWalker {
public:
    /// Options.
    static constexpr int kCheckNodeNames = 0;
    static constexpr int kCheckMaterialNames = 1;
    static constexpr int kCheckTextureNames = 2;
    static constexpr int kCheckVideoNames = 3;

    /// Node names checked, the others not; `reference` (may be null) not owned.
    explicit KFbxSceneWalker(KFbxSceneLists* reference);

    /// Sets option 0 to 3; others: nothing.
    void SetOption(int option, bool on);
    /// Whether names are also compared with the objects collected earlier in the walk (on by
    /// default). Moving a subtree between scene lists compares with the target lists only.
    void SetCompareWithinWalk(bool on) { m_compareWithinWalk = on; m_indexedNodes = 0; }  // names are kept only when on

    void Reset() override;
    /// Checks the node's name and collects its geometry's objects; true on any clash.
    bool AcceptNode(KFbxNode* node) override;

    const KArray<KFbxNode*>& GetNodes() const { return m_nodes; }
    const KArray<KFbxNode*>& GetClashingNodes() const { return m_clashingNodes; }
    const KArray<KFbxObject*>& GetMaterials() const { return m_materials; }
    const KArray<KFbxObject*>& GetClashingMaterials() const { return m_clashingMaterials; }
    const KArray<KFbxObject*>& GetTextures() const { return m_textures; }
    const KArray<KFbxObject*>& GetClashingTextures() const { return m_clashingTextures; }
    const KArray<KFbxObject*>& GetVideos() const { return m_videos; }
    const KArray<KFbxObject*>& GetClashingVideos() const { return m_clashingVideos; }

    /// Removes every collected material, texture and video from `lists` once per collection.
    void RemoveObjectsFrom(KFbxSceneLists* lists) const;
    /// Adds every collected material, texture and video to `lists` once per collection.
    void AddObjectsTo(KFbxSceneLists* lists) const;

protected:
    /// Collects the materials, textures and videos of a geometry node's layers (none from an
    /// element in Index mode, null entries skipped); true on a clash.
    virtual bool CollectGeometryObjects(KFbxNode* node);

private:
    bool CheckNodeName(KFbxNode* node);
    // Brings the sets of collected nodes and names up to date with the nodes list (false when
    // memory runs out), so that a check costs a look-up, not a pass over the list.
    bool IndexNodes();
    // Collects one object of a kind: listed every time with its option off, else once, and
    // as clashing when its full name is among the reference lists' or (with nothing found
    // there) among those collected.
    bool CollectObject(KFbxObject* object, int option, KArray<KFbxObject*>& collected,
                       KArray<KFbxObject*>& clashing, int (KFbxSceneLists::*count)() const,
                       KFbxObject* (KFbxSceneLists::*get)(int));

    bool m_options[4];
    bool m_compareWithinWalk = true;
    KFbxNode* m_nodeRoom[16];  // m_nodes' first entries: a walk is mostly a small subtree
    KArray<KFbxNode*> m_nodes;
    std::unordered_set<const KFbxNode*> m_nodeSet;
    std::unordered_set<std::string> m_nodeNames;
    int m_indexedNodes = 0;
    KArray<KFbxNode*> m_clashingNodes;
    KArray<KFbxObject*> m_materials;
    KArray<KFbxObject*> m_clashingMaterials;
    KArray<KFbxObject*> m_textures;
    KArray<KFbxObject*> m_clashingTextures;
    KArray<KFbxObject*> m_videos;
    KArray<KFbxObject*> m_clashingVideos;
    KFbxSceneLists* m_reference;
};
