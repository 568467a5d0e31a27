// KFbxSceneLists: what one scene holds: its root, every attached node, and the shared objects.
#include "scene/KFbxSceneLists.h"

#include <cstring>
#include <new>

#include "scene/KFbxDeformer.h"
#include "scene/KFbxGenericNode.h"
#include "scene/KFbxGeometry.h"
#include "scene/KFbxManager.h"
#include "scene/KFbxNode.h"
#include "scene/KFbxNodeAttribute.h"

namespace {

// Keeps one scene's nodes in a flat list beside its root, and its materials, textures, videos,
// generic nodes and deformers as use-counted entries. Additions and removals pass through
// KFbxSceneListEntries, which marks dead entries and compacts them later, and builds its pointer
// and name indexes only when a lookup asks. If an index cannot get memory, lookups fall back to
// linear search with the same answers. Live lists are chained from s_firstLive so that one object
// can be dropped from all of them. The error codes index this table, so its order and the 11 given
// to the constructor must change together.
const char* const kListMessages[] = {
    "Node is null.",
    "Node is already owned by the entity.",
    "Node does not belong to the entity.",
    "Parameter is out of range.",
    "Material still in use.",
    "Material not found.",
    "Texture still in use.",
    "Texture not found.",
    "Video still in use.",
    "Video not found.",
    "Video name clash.",
};  // the codes after these have no text: past the table, they read as ""

// The first of every scene's lists of the process (single-threaded, as the library is).
KFbxSceneLists* s_firstLive = nullptr;

}  // namespace

// The lists join the front of the process-wide chain before the root is made. m_root is set only
// once the root has accepted its link to these lists; with a null manager or a failed creation it
// stays null, and recursive searches then find nothing.
KFbxSceneLists::KFbxSceneLists(KFbxManager* manager)
    : m_root(nullptr), m_nodes(16), m_linkedGenericNodes(16), m_error(kListMessages, 11) {
    m_nextLive = s_firstLive;
    if (s_firstLive) {
        s_firstLive->m_previousLive = this;
    }
    s_firstLive = this;
    KFbxNode* root = manager ? manager->CreateNode("RootNode") : nullptr;
    if (root && root->SetSceneLists(this, true)) {
        m_root = root;
    }
}

// Nodes are only detached here, not destroyed. The chain is repaired last: the predecessor, or
// s_firstLive when this was the head, takes over m_nextLive, so DropFromEveryLists cannot walk
// into freed lists.
KFbxSceneLists::~KFbxSceneLists() {
    Clear();
    // A generic node outliving these lists must not reach back into them.
    for (int i = 0; i < m_linkedGenericNodes.GetCount(); ++i) {
        m_linkedGenericNodes[i]->ClearSceneListsLink();
    }
    (m_previousLive ? m_previousLive->m_nextLive : s_firstLive) = m_nextLive;
    if (m_nextLive) {
        m_nextLive->m_previousLive = m_previousLive;
    }
}

// Nodes and their geometries lose their link first, while m_nodes can still reach them. This
// function empties the material and texture lists but does not touch those of videos, generic
// nodes and deformers.
void KFbxSceneLists::Clear() {
    for (int i = 0; i < m_nodes.GetCount(); ++i) {
        m_nodes[i]->ClearSceneListsLink();
        if (KFbxGeometry* geometry = m_nodes[i]->GetGeometry()) {
            geometry->ClearSceneListsLinks();
        }
    }
    m_root = nullptr;
    m_nodes.Clear();
    m_listedNodes.clear();
    // An empty index matches an empty list, so indexing resumes here even if memory had run out
    // earlier.
    m_indexed = true;
    m_materials.Clear();
    m_textures.Clear();
}

// Fails with a code for null or a node already listed, and without one when the array cannot grow.
bool KFbxSceneLists::AddNode(KFbxNode* node) {
    if (!node) {
        m_error.SetErrorCode(kNodeNull);
        return false;
    }
    if (IsListed(node)) {
        m_error.SetErrorCode(kNodeAlreadyListed);
        return false;
    }
    if (detail::AppendGrowing(m_nodes, node) < 0) {
        return false;
    }
    // The index is only a shortcut. When it cannot grow it is emptied and switched off until
    // Clear, and the node still counts as added, since IsListed then searches m_nodes. A partial
    // index left on would report listed nodes as absent.
    if (m_indexed) {
        try {
            m_listedNodes.Insert(node, true);
        } catch (const std::bad_alloc&) {
            m_listedNodes.clear();
            m_indexed = false;
        }
    }
    return true;
}

bool KFbxSceneLists::RemoveNode(KFbxNode* node) {
    if (!node) {
        m_error.SetErrorCode(kNodeNull);
        return false;
    }
    // Asking IsListed first spares the linear Find for a node that is not here, as long as the
    // index is in use.
    const int index = IsListed(node) ? m_nodes.Find(node) : -1;
    if (index < 0) {
        m_error.SetErrorCode(kNodeNotListed);
        return false;
    }
    // The root may be removed like other nodes; the pointer must go with it, or a recursive search
    // would start from a node no longer held.
    if (node == m_root) {
        m_root = nullptr;
    }
    m_nodes.RemoveAt(index);
    m_listedNodes.Erase(node);
    // A node that left the lists keeps no link to them, which could outlive them.
    if (node->GetSceneLists() == this) {
        node->ClearSceneListsLink();
    }
    return true;
}

bool KFbxSceneLists::IsListed(const KFbxNode* node) const {
    return m_indexed ? m_listedNodes.Find(node) != nullptr : m_nodes.Find(const_cast<KFbxNode*>(node)) >= 0;
}

// Replaces the content of `nodes`. The flat form follows m_nodes; the recursive form walks the
// hierarchy from the root, parents before children, through child links, without asking whether a
// child is listed.
void KFbxSceneLists::FillNodeArrayByAttributeType(KArray<KFbxNode*>& nodes, int type, bool recursive) const {
    nodes.Clear();
    auto matches = [type](const KFbxNode* node) {
        return node->GetNodeAttribute() && node->GetNodeAttribute()->GetAttributeType() == type;
    };
    if (!recursive) {
        for (int i = 0; i < m_nodes.GetCount(); ++i) {
            if (matches(m_nodes[i])) {
                detail::AppendGrowing(nodes, m_nodes[i]);
            }
        }
        return;
    }
    if (!m_root) {
        return;
    }
    if (matches(m_root)) {
        detail::AppendGrowing(nodes, m_root);
    }
    KArray<KFbxNode*> pending;
    // Children are pushed last to first so that the first is popped first. With root children A
    // and B, and A1 under A, the stack holds B, A; popping A pushes A1, and the visit order is A,
    // A1, B.
    for (int i = m_root->GetChildCount() - 1; i >= 0; --i) {
        detail::AppendGrowing(pending, m_root->GetChild(i));
    }
    while (pending.GetCount() > 0) {
        KFbxNode* node = pending[pending.GetCount() - 1];
        pending.RemoveAt(pending.GetCount() - 1);
        if (!node) {
            continue;
        }
        // A node that does not match still has its children visited.
        if (matches(node)) {
            detail::AppendGrowing(nodes, node);
        }
        for (int i = node->GetChildCount() - 1; i >= 0; --i) {
            detail::AppendGrowing(pending, node->GetChild(i));
        }
    }
}

// ---- reference-counted objects --------------------------------------------------------------

namespace detail {

namespace {

// Bytes are read as unsigned so that characters above 127 hash alike whether or not plain char is
// signed. `name` must not be null; FindNamed checks this before hashing.
uint64_t NameHash(const char* name) {
    // 64-bit FNV-1a.
    uint64_t hash = 14695981039346656037ull;
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(name); *c; ++c) {
        hash = (hash ^ *c) * 1099511628211ull;
    }
    return hash;
}

}  // namespace

// Brings the pointer index, and with `names` also the name index, up to the end of m_entries.
// False tells the caller to search linearly.
bool KFbxSceneListEntries::Follow(bool names) const {
    if (m_searchOnly) {
        return false;
    }
    const int places = m_entries.GetCount();
    // The rename count is shared by all objects, so a change restarts the name index even if the
    // renamed object is not in this list.
    if (names && m_renameCount != KFbxObject::GetRenameCount()) {
        m_named = -1;
        m_renameCount = KFbxObject::GetRenameCount();
    }
    try {
        if (names && m_named < 0) {
            m_firstOfName.Reset(static_cast<size_t>(m_count));
            m_named = 0;
        }
        // m_placed marks how far indexing has come, so only new entries are handled: with 5
        // entries and m_placed at 3, just places 3 and 4 are inserted.
        for (; m_placed < places; ++m_placed) {
            const KFbxObject* object = m_entries[m_placed].m_object;
            if (object && !IsGone(m_placed)) {
                m_places.Insert(object, m_placed);
            }
        }
        for (; names && m_named < places; ++m_named) {
            const KFbxObject* object = m_entries[m_named].m_object;
            if (object && !IsGone(m_named)) {
                m_firstOfName.Add(NameHash(object->GetName()), m_named);
            }
        }
    } catch (const std::bad_alloc&) {
        // A half-filled index would give wrong answers, so both are dropped, and m_searchOnly
        // stops further attempts until Clear.
        Forget();
        m_searchOnly = true;
        return false;
    }
    return true;
}

void KFbxSceneListEntries::Forget() const {
    m_places.clear();
    m_firstOfName.Reset(0);
    m_placed = 0;
    // -1, unlike 0, makes the next name lookup reset the table to the current count before filling
    // it.
    m_named = -1;
}

int KFbxSceneListEntries::PlaceOf(const KFbxObject* object) const {
    if (!object) {
        return -1;
    }
    if (Follow(false)) {
        const int* place = m_places.Find(object);
        return place ? *place : -1;
    }
    for (int i = 0; i < m_entries.GetCount(); ++i) {
        if (m_entries[i].m_object == object && !IsGone(i)) {
            return i;
        }
    }
    return -1;
}

KFbxObject* KFbxSceneListEntries::FindNamed(const char* name) const {
    if (!name) {
        return nullptr;
    }
    auto named = [this, name](int place) {
        const KFbxObject* object = m_entries[place].m_object;
        return object && !IsGone(place) && std::strcmp(object->GetName(), name) == 0;
    };
    if (Follow(true)) {
        const int first = m_firstOfName.Find(NameHash(name));
        // No place for the hash proves the name absent, because Follow has just covered every live
        // entry. A place found must still pass the text comparison, as two names can share a hash.
        if (first < 0 || named(first)) {
            return first < 0 ? nullptr : m_entries[first].m_object;
        }
        // Another name with the same hash came first: the search decides.
    }
    for (int i = 0; i < m_entries.GetCount(); ++i) {
        if (named(i)) {
            return m_entries[i].m_object;
        }
    }
    return nullptr;
}

// `index` counts live entries, so dead ones are swept out first. With A, B, C and B dead, index 1
// gives C. The sweep moves entries, so places obtained earlier must not be used after this call.
KFbxObject* KFbxSceneListEntries::GetObject(int index) const {
    Sweep();
    return m_entries[index].m_object;
}

bool KFbxSceneListEntries::AddUse(KFbxObject* object) {
    const int place = PlaceOf(object);
    if (place >= 0) {
        // One more use moves nothing, so m_changes stays as it is and lists derived from the
        // places remain valid.
        ++m_entries[place].m_referenceCount;
        return true;
    }
    if (AppendGrowing(m_entries, KFbxSceneListEntry{object, 1}) < 0) {
        return false;
    }
    ++m_count;
    ++m_changes;
    return true;
}

// Answers -1 for an unknown object, 0 when uses remain and 1 when the last one went. An object
// added twice gives 0, then 1.
int KFbxSceneListEntries::RemoveUse(const KFbxObject* object) {
    const int place = PlaceOf(object);
    if (place < 0) {
        return -1;
    }
    if (--m_entries[place].m_referenceCount > 0) {
        return 0;
    }
    Bury(place);
    return 1;
}

// Removes the entry whatever its use count, unlike RemoveUse.
bool KFbxSceneListEntries::Drop(const KFbxObject* object) {
    const int place = PlaceOf(object);
    if (place >= 0) {
        Bury(place);
    }
    return place >= 0;
}

// The entry keeps its slot with a zero count, so other places, and the indexes built on them, stay
// valid. The object's name may be read here, so the object must still exist when it is dropped.
void KFbxSceneListEntries::Bury(int place) {
    KFbxSceneListEntry& entry = m_entries[place];
    // The first entry of its name: the next one of that name is not known, the index starts
    // over. Another entry of the name is not in the index.
    if (m_named > place && entry.m_object && m_firstOfName.Find(NameHash(entry.m_object->GetName())) == place) {
        m_named = -1;
    }
    if (m_placed > place && entry.m_object) {
        m_places.Erase(entry.m_object);
    }
    entry.m_referenceCount = 0;
    --m_count;
    ++m_gone;
    ++m_changes;
    // Sweeping only when the dead outnumber the living by more than 16 spreads its cost over many
    // removals. From 100 live entries, the 59th removal triggers it: 59 dead against 41 + 16 = 57.
    if (m_gone > m_count + 16) {
        Sweep();
    }
}

void KFbxSceneListEntries::Sweep() const {
    if (m_gone == 0) {
        return;
    }
    int kept = 0;
    // Compacts in place and keeps the order; `kept` never passes `i`, so no unread entry is
    // overwritten. m_changes need not move, since positions among live entries are the same as
    // before.
    for (int i = 0; i < m_entries.GetCount(); ++i) {
        if (!IsGone(i)) {
            m_entries[kept++] = m_entries[i];
        }
    }
    m_entries.SetCount(kept);
    m_gone = 0;
    // Places moved: the indexes are made again when next asked.
    Forget();
}

void KFbxSceneListEntries::Clear() {
    m_entries.Clear();
    m_count = 0;
    // The counter moves on rather than restarting, so a cache built from the old content is seen
    // to be stale.
    ++m_changes;
    m_gone = 0;
    Forget();
    m_searchOnly = false;
}

}  // namespace detail

KFbxObject* KFbxSceneLists::GetAt(const Entries& entries, int index) {
    if (index < 0 || index >= entries.GetCount()) {
        m_error.SetErrorCode(kOutOfRange);
        return nullptr;
    }
    return entries.GetObject(index);
}

// A negative `notFound` leaves the error untouched when the name is missing.
KFbxObject* KFbxSceneLists::FindByName(const Entries& entries, const char* name, int notFound) {
    if (KFbxObject* found = entries.FindNamed(name)) {
        return found;
    }
    if (notFound >= 0) {
        m_error.SetErrorCode(notFound);
    }
    return nullptr;
}

// True only when the last use went. False with the in-use code still means that one use was taken
// away, so a caller must not repeat the call as if nothing had happened.
bool KFbxSceneLists::Remove(Entries& entries, KFbxObject* object, Codes codes) {
    const int removed = entries.RemoveUse(object);
    if (removed < 0) {
        m_error.SetErrorCode(codes.m_notFound);
    } else if (removed == 0) {
        m_error.SetErrorCode(codes.m_inUse);
    }
    return removed > 0;
}

KFbxObject* KFbxSceneLists::GetMaterial(int index) { return GetAt(m_materials, index); }
KFbxObject* KFbxSceneLists::FindMaterial(const char* name) { return FindByName(m_materials, name, kMaterialNotFound); }
bool KFbxSceneLists::AddMaterial(KFbxObject* material) { return m_materials.AddUse(material); }
bool KFbxSceneLists::RemoveMaterial(KFbxObject* material) {
    return Remove(m_materials, material, Codes{kMaterialInUse, kMaterialNotFound});
}

KFbxObject* KFbxSceneLists::GetTexture(int index) { return GetAt(m_textures, index); }
KFbxObject* KFbxSceneLists::FindTexture(const char* name) { return FindByName(m_textures, name, kTextureNotFound); }
bool KFbxSceneLists::AddTexture(KFbxObject* texture) { return m_textures.AddUse(texture); }
bool KFbxSceneLists::RemoveTexture(KFbxObject* texture) {
    return Remove(m_textures, texture, Codes{kTextureInUse, kTextureNotFound});
}

KFbxObject* KFbxSceneLists::GetVideo(int index) { return GetAt(m_videos, index); }
KFbxObject* KFbxSceneLists::FindVideo(const char* name) { return FindByName(m_videos, name, kVideoNotFound); }

// Unlike materials and textures, videos are checked for a name clash on joining. Adding the same
// video again just counts another use.
bool KFbxSceneLists::AddVideo(KFbxObject* video) {
    // The first entry of the video's name is the one a pass in order meets before any other of
    // that name: the video's own (one more use), or another's (a clash).
    KFbxObject* named = video ? m_videos.FindNamed(video->GetName()) : nullptr;
    if (named && named != video) {
        m_error.SetErrorCode(kVideoNameClash);
        return false;
    }
    return m_videos.AddUse(video);
}

bool KFbxSceneLists::RemoveVideo(KFbxObject* video) {
    return Remove(m_videos, video, Codes{kVideoInUse, kVideoNotFound});
}

KFbxObject* KFbxSceneLists::GetGenericNode(int index) { return GetAt(m_genericNodes, index); }

KFbxObject* KFbxSceneLists::FindGenericNode(const char* name) const { return m_genericNodes.FindNamed(name); }

bool KFbxSceneLists::AddGenericNode(KFbxObject* genericNode) { return m_genericNodes.AddUse(genericNode); }
bool KFbxSceneLists::RemoveGenericNode(KFbxObject* genericNode) {
    return Remove(m_genericNodes, genericNode, Codes{kGenericNodeInUse, kGenericNodeNotFound});
}

void KFbxSceneLists::DropGenericNode(const KFbxObject* genericNode) { m_genericNodes.Drop(genericNode); }

// The caller need not know the object's kind: Drop does nothing in a list that does not hold it.
// Generic nodes have their own DropGenericNode.
void KFbxSceneLists::DropSharedObject(const KFbxObject* object) {
    m_materials.Drop(object);
    m_textures.Drop(object);
    m_videos.Drop(object);
    m_deformers.Drop(object);
}

void KFbxSceneLists::DropFromEveryLists(const KFbxObject* object) {
    for (KFbxSceneLists* lists = s_firstLive; lists; lists = lists->m_nextLive) {
        lists->DropSharedObject(object);
    }
}

bool KFbxSceneLists::DropDeformer(const KFbxObject* deformer) { return m_deformers.Drop(deformer); }

// Records who points back to these lists, apart from the use-counted m_genericNodes, so the
// destructor can cut those links. Each node is kept once, so a single UnlinkGenericNode suffices.
void KFbxSceneLists::LinkGenericNode(KFbxGenericNode* genericNode) {
    if (genericNode && m_linkedGenericNodes.Find(genericNode) < 0) {
        m_linkedGenericNodes.Add(genericNode);
    }
}

void KFbxSceneLists::UnlinkGenericNode(KFbxGenericNode* genericNode) {
    const int index = m_linkedGenericNodes.Find(genericNode);
    if (index >= 0) {
        m_linkedGenericNodes.RemoveAt(index);
    }
}

// Only deformers join the deformer list.
bool KFbxSceneLists::IsOfKind(const KFbxObject* deformer, int kind) {
    // The cast is valid because AddDeformer, which takes a KFbxDeformer, is what fills this list.
    return kind == 0 || static_cast<const KFbxDeformer*>(deformer)->GetDeformerType() == kind;
}

// Caches, for kinds 1 and 2, the positions of matching deformers, rebuilt only when the list's
// change count differs from the one last seen. Kinds 1, 2, 1 in the list give {0, 2} and {1}. Null
// means memory ran out and the caller must count or search itself.
const std::vector<int>* KFbxSceneLists::DeformersOfKind(int kind) const {
    std::vector<int>* const kinds = m_deformersOfKind;
    if (m_deformersSeen != m_deformers.GetChanges()) {
        try {
            for (int k = 0; k < 2; ++k) {
                kinds[k].clear();
            }
            for (int i = 0; i < m_deformers.GetCount(); ++i) {
                const int own = static_cast<const KFbxDeformer*>(m_deformers.GetObject(i))->GetDeformerType();
                if (own == KFbxDeformer::kSkin || own == KFbxDeformer::kCluster) {
                    kinds[own - 1].push_back(i);
                }
            }
        } catch (const std::bad_alloc&) {
            // A value the change count will not reach in practice, so the next call rebuilds the
            // partly filled vectors instead of trusting them.
            m_deformersSeen = UINT64_MAX;
            return nullptr;
        }
        m_deformersSeen = m_deformers.GetChanges();
    }
    return &kinds[kind - 1];
}

int KFbxSceneLists::GetDeformerCount(int kind) const {
    if (kind < 0 || kind > 2) {
        return 0;
    }
    if (kind == 0) {
        return m_deformers.GetCount();
    }
    if (const std::vector<int>* places = DeformersOfKind(kind)) {
        return static_cast<int>(places->size());
    }
    int count = 0;
    for (int i = 0; i < m_deformers.GetCount(); ++i) {
        count += IsOfKind(m_deformers.GetObject(i), kind) ? 1 : 0;
    }
    return count;
}

// `index` counts within the kind: for kinds 1, 2, 1, index 1 of kind 1 is the deformer at position
// 2. Out of range gives null and sets no error code.
KFbxDeformer* KFbxSceneLists::GetDeformer(int index, int kind) const {
    if (kind < 0 || kind > 2 || index < 0) {
        return nullptr;
    }
    if (kind == 0) {
        return index < m_deformers.GetCount() ? static_cast<KFbxDeformer*>(m_deformers.GetObject(index)) : nullptr;
    }
    if (const std::vector<int>* places = DeformersOfKind(kind)) {
        return index < static_cast<int>(places->size())
                   ? static_cast<KFbxDeformer*>(m_deformers.GetObject((*places)[static_cast<size_t>(index)]))
                   : nullptr;
    }
    for (int i = 0; i < m_deformers.GetCount(); ++i) {
        // The countdown runs only for a deformer of the right kind, because && skips `index--` for
        // the others.
        if (IsOfKind(m_deformers.GetObject(i), kind) && index-- == 0) {
            return static_cast<KFbxDeformer*>(m_deformers.GetObject(i));
        }
    }
    return nullptr;
}

bool KFbxSceneLists::AddDeformer(KFbxDeformer* deformer) { return deformer && m_deformers.AddUse(deformer); }
bool KFbxSceneLists::RemoveDeformer(KFbxDeformer* deformer) {
    return Remove(m_deformers, deformer, Codes{kDeformerInUse, kDeformerNotFound});
}
