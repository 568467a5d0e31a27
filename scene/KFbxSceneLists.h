// KFbxSceneLists: what one scene holds: its root, every attached node, and the shared objects.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/KFlatMap.h"
#include "foundation/KArray.h"
#include "foundation/KError.h"
#include "scene/KFirstIndexTable.h"

class KFbxDeformer;
class KFbxGenericNode;
class KFbxManager;
class KFbxNode;
class KFbxObject;

/// One listed shared object and the number of its users.
struct KFbxSceneListEntry {
    KFbxObject* m_object;
    int m_referenceCount;
};

namespace detail {

/// One kind of listed shared objects with their counts, in order, and what finds an entry
/// without a pass over the others: the place of each object, and the first place of each full
/// name (by a hash of it; a name that meets another's hash is searched for). An entry whose
/// last use goes is only marked gone where it lies, and the gone ones are swept out before an
/// entry is next asked for by its index (or once they outnumber the others), so that a run of
/// removals moves nothing. The indexes follow the list as it grows; the name index starts over
/// after the first entry of a name goes, after a sweep, or once an object anywhere was renamed
/// (KFbxObject::GetRenameCount). Memory running out for them leaves the plain search.
class KFbxSceneListEntries {
public:
    KFbxSceneListEntries() : m_entries(16) {}
    KFbxSceneListEntries(const KFbxSceneListEntries&) = delete;
    KFbxSceneListEntries& operator=(const KFbxSceneListEntries&) = delete;

    int GetCount() const { return m_count; }
    /// The object of entry `index` (0 to count - 1), in list order.
    KFbxObject* GetObject(int index) const;
    /// One use more of `object`: its count goes up, or an entry with count 1 is appended (null
    /// objects too, each in an entry of its own). False when the list cannot grow.
    bool AddUse(KFbxObject* object);
    /// One use less of `object`: -1 when it is not listed (or null), 0 when uses remain, 1 when
    /// its entry went with its last use.
    int RemoveUse(const KFbxObject* object);
    /// Removes the entry of `object` whatever its count; false, nothing done, when it has none.
    bool Drop(const KFbxObject* object);
    /// The first listed object whose current full name is `name` (exact); null when none and
    /// for a null name.
    KFbxObject* FindNamed(const char* name) const;
    /// Empties the list.
    void Clear();
    /// Counts every entry made and every entry gone: the order of the entries, as the indexes
    /// of GetObject name them, is the same while it stays the same.
    uint64_t GetChanges() const { return m_changes; }

private:
    // The place of the entry of `object` among all places, gone ones included; -1 when none.
    int PlaceOf(const KFbxObject* object) const;
    // Marks the entry at `place` gone.
    void Bury(int place);
    // Sweeps out the gone entries.
    void Sweep() const;
    // Brings the indexes up to date with the places; false when they cannot be had.
    bool Follow(bool names) const;
    void Forget() const;
    bool IsGone(int place) const { return m_entries[place].m_referenceCount <= 0; }

    // The entries where they lie: a gone one has count 0. Sweeping them out changes no answer,
    // so it is done when asked.
    mutable KArray<KFbxSceneListEntry> m_entries;
    int m_count = 0;
    mutable int m_gone = 0;
    mutable KFlatMap<const KFbxObject*, int> m_places;
    mutable KFirstIndexTable m_firstOfName;
    mutable int m_placed = 0;
    mutable int m_named = -1;  // -1: the name index is to be made
    mutable uint64_t m_renameCount = 0;
    mutable bool m_searchOnly = false;
    uint64_t m_changes = 0;
};

}  // namespace detail

/// The content index of one scene: the root node, the flat list of every node attached to it
/// (each once, in order of attachment), and the materials, textures, videos, generic nodes and
/// deformers used, each with a count of its users. Owns nothing: every listed object is the
/// manager's. Nodes join and leave through KFbxNode::SetSceneLists.
///
/// Failures record a code of the table below with its message and answer false or null; a
/// remove that reports "still in use" has lowered the count nonetheless.
class KFbxSceneLists {
public:
    /// Error codes.
    static constexpr int kNodeNull = 0;
    static constexpr int kNodeAlreadyListed = 1;
    static constexpr int kNodeNotListed = 2;
    static constexpr int kOutOfRange = 3;
    static constexpr int kMaterialInUse = 4;
    static constexpr int kMaterialNotFound = 5;
    static constexpr int kTextureInUse = 6;
    static constexpr int kTextureNotFound = 7;
    static constexpr int kVideoInUse = 8;
    static constexpr int kVideoNotFound = 9;
    static constexpr int kVideoNameClash = 10;
    static constexpr int kGenericNodeInUse = 11;
    static constexpr int kGenericNodeNotFound = 12;
    static constexpr int kDeformerInUse = 14;
    static constexpr int kDeformerNotFound = 15;

    /// Empty lists; the root node "RootNode" is made through the manager and attached. The
    /// root is null when the manager could not make it.
    explicit KFbxSceneLists(KFbxManager* manager);
    /// Clear, then the entries go (generic nodes forget these lists). No object is destroyed.
    ~KFbxSceneLists();
    KFbxSceneLists(const KFbxSceneLists&) = delete;
    KFbxSceneLists& operator=(const KFbxSceneLists&) = delete;

    /// Every listed node's link to these lists cleared, the root forgotten, the node,
    /// material and texture lists emptied.
    void Clear();

    KFbxNode* GetRootNode() const { return m_root; }
    int GetNodeCount() const { return m_nodes.GetCount(); }
    KFbxNode* GetNode(int index) const { return m_nodes.GetAt(index); }
    /// Null: code 0; already listed: code 1; false.
    bool AddNode(KFbxNode* node);
    /// Null: code 0; not listed: code 2; false. The root leaves the root field too; the node's
    /// link to these lists is cleared.
    bool RemoveNode(KFbxNode* node);
    /// Empties `nodes` and fills it with the nodes whose attribute has type `type`: from the
    /// root depth-first (root included) when recursive, else in list order.
    void FillNodeArrayByAttributeType(KArray<KFbxNode*>& nodes, int type, bool recursive) const;

    int GetMaterialCount() const { return m_materials.GetCount(); }
    KFbxObject* GetMaterial(int index);
    KFbxObject* FindMaterial(const char* name);
    bool AddMaterial(KFbxObject* material);
    bool RemoveMaterial(KFbxObject* material);

    int GetTextureCount() const { return m_textures.GetCount(); }
    KFbxObject* GetTexture(int index);
    KFbxObject* FindTexture(const char* name);
    bool AddTexture(KFbxObject* texture);
    bool RemoveTexture(KFbxObject* texture);

    int GetVideoCount() const { return m_videos.GetCount(); }
    KFbxObject* GetVideo(int index);
    KFbxObject* FindVideo(const char* name);
    /// Refused (code 10) when another listed video has the same full name.
    bool AddVideo(KFbxObject* video);
    bool RemoveVideo(KFbxObject* video);

    int GetGenericNodeCount() const { return m_genericNodes.GetCount(); }
    KFbxObject* GetGenericNode(int index);
    /// Null without recording an error.
    KFbxObject* FindGenericNode(const char* name) const;
    bool AddGenericNode(KFbxObject* genericNode);
    bool RemoveGenericNode(KFbxObject* genericNode);
    /// Removes the generic node's entry whatever its count; no error when absent. For a
    /// generic node that is going away.
    void DropGenericNode(const KFbxObject* genericNode);
    /// Removes the entry of a material, texture, video or deformer whatever its count; no error
    /// when absent. For an object that is going away or leaves the lists for good.
    void DropSharedObject(const KFbxObject* object);
    /// DropSharedObject for an object of every scene's lists there are, in the whole process:
    /// whatever lists hold an object that goes away forget it.
    static void DropFromEveryLists(const KFbxObject* object);
    /// Removes the deformer's entry whatever its count; false, no error, when it has none.
    bool DropDeformer(const KFbxObject* deformer);
    /// The generic nodes that point back at these lists, told when the lists go. A generic
    /// node links itself while it holds the lists and unlinks itself when it lets them go.
    void LinkGenericNode(KFbxGenericNode* genericNode);
    void UnlinkGenericNode(KFbxGenericNode* genericNode);

    /// Kind 0 every deformer, 1 skins, 2 clusters; 0 for other kinds.
    int GetDeformerCount(int kind) const;
    /// Null (no error) for a bad kind or index. The places of each kind are kept while the list
    /// stays the same, so that a pass over the skins asks no pass over the list per skin.
    KFbxDeformer* GetDeformer(int index, int kind) const;
    /// One more use; false for null.
    bool AddDeformer(KFbxDeformer* deformer);
    bool RemoveDeformer(KFbxDeformer* deformer);

    KError& GetError() { return m_error; }

private:
    struct Codes {
        int m_inUse;
        int m_notFound;
    };
    using Entries = detail::KFbxSceneListEntries;

    KFbxObject* GetAt(const Entries& entries, int index);
    // The indexes of the deformers of kind 1 or 2 in list order, made again when the list
    // changed since; null when memory for them runs out.
    const std::vector<int>* DeformersOfKind(int kind) const;
    KFbxObject* FindByName(const Entries& entries, const char* name, int notFound);
    bool Remove(Entries& entries, KFbxObject* object, Codes codes);
    static bool IsOfKind(const KFbxObject* deformer, int kind);

    KFbxNode* m_root;
    KArray<KFbxNode*> m_nodes;
    // The same nodes, so that listing one more does not walk the others. Only an index: when
    // memory for it runs out it is dropped and the list is searched instead, so listing a
    // node fails only when the list itself cannot grow.
    KFlatMap<const KFbxNode*, bool> m_listedNodes;
    bool m_indexed = true;
    bool IsListed(const KFbxNode* node) const;
    Entries m_materials;
    Entries m_textures;
    Entries m_videos;
    Entries m_genericNodes;
    KArray<KFbxGenericNode*> m_linkedGenericNodes;
    Entries m_deformers;
    mutable std::vector<int> m_deformersOfKind[2];  // skins, clusters
    mutable uint64_t m_deformersSeen = UINT64_MAX;  // m_deformers' changes when they were made
    KError m_error;
    // Every scene's lists of the process, linked in both directions, so that an object going
    // away can leave all of them without a walk over the nodes that could reach them.
    KFbxSceneLists* m_previousLive = nullptr;
    KFbxSceneLists* m_nextLive = nullptr;
};
