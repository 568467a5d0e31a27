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
    "",
    "",
    "",
    "",
    "",
    "",
};

bool NameIs(const KFbxObject* object, const char* name) {
    return object && name && std::strcmp(object->GetName(), name) == 0;
}

}  // namespace

KFbxSceneLists::KFbxSceneLists(KFbxManager* manager)
    : m_root(nullptr), m_nodes(16), m_materials(16), m_textures(16), m_videos(16), m_genericNodes(16),
      m_linkedGenericNodes(16), m_deformers(16), m_error(kListMessages, 17) {
    KFbxNode* root = manager ? manager->CreateNode("RootNode") : nullptr;
    if (root && root->SetSceneLists(this, true)) {
        m_root = root;
    }
}

KFbxSceneLists::~KFbxSceneLists() {
    Clear();
    // A generic node outliving these lists must not reach back into them.
    for (int i = 0; i < m_linkedGenericNodes.GetCount(); ++i) {
        m_linkedGenericNodes[i]->ClearSceneListsLink();
    }
}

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
    m_indexed = true;
    m_materials.Clear();
    m_textures.Clear();
}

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
    const int index = IsListed(node) ? m_nodes.Find(node) : -1;
    if (index < 0) {
        m_error.SetErrorCode(kNodeNotListed);
        return false;
    }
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
    for (int i = m_root->GetChildCount() - 1; i >= 0; --i) {
        detail::AppendGrowing(pending, m_root->GetChild(i));
    }
    while (pending.GetCount() > 0) {
        KFbxNode* node = pending[pending.GetCount() - 1];
        pending.RemoveAt(pending.GetCount() - 1);
        if (!node) {
            continue;
        }
        if (matches(node)) {
            detail::AppendGrowing(nodes, node);
        }
        for (int i = node->GetChildCount() - 1; i >= 0; --i) {
            detail::AppendGrowing(pending, node->GetChild(i));
        }
    }
}

// ---- reference-counted objects --------------------------------------------------------------

int KFbxSceneLists::IndexOf(const Entries& entries, const KFbxObject* object) {
    for (int i = 0; object && i < entries.GetCount(); ++i) {
        if (entries[i].m_object == object) {
            return i;
        }
    }
    return -1;
}

KFbxObject* KFbxSceneLists::GetAt(const Entries& entries, int index) {
    if (index < 0 || index >= entries.GetCount()) {
        m_error.SetErrorCode(kOutOfRange);
        return nullptr;
    }
    return entries[index].m_object;
}

KFbxObject* KFbxSceneLists::FindByName(const Entries& entries, const char* name, int notFound) {
    for (int i = 0; i < entries.GetCount(); ++i) {
        if (NameIs(entries[i].m_object, name)) {
            return entries[i].m_object;
        }
    }
    if (notFound >= 0) {
        m_error.SetErrorCode(notFound);
    }
    return nullptr;
}

bool KFbxSceneLists::Add(Entries& entries, KFbxObject* object) {
    const int index = IndexOf(entries, object);
    if (index >= 0) {
        ++entries[index].m_referenceCount;
        return true;
    }
    return entries.Add(KFbxSceneListEntry{object, 1}) >= 0;
}

bool KFbxSceneLists::Remove(Entries& entries, KFbxObject* object, Codes codes) {
    const int index = IndexOf(entries, object);
    if (index < 0) {
        m_error.SetErrorCode(codes.m_notFound);
        return false;
    }
    if (--entries[index].m_referenceCount > 0) {
        m_error.SetErrorCode(codes.m_inUse);
        return false;
    }
    entries.RemoveAt(index);
    return true;
}

KFbxObject* KFbxSceneLists::GetMaterial(int index) { return GetAt(m_materials, index); }
KFbxObject* KFbxSceneLists::FindMaterial(const char* name) { return FindByName(m_materials, name, kMaterialNotFound); }
bool KFbxSceneLists::AddMaterial(KFbxObject* material) { return Add(m_materials, material); }
bool KFbxSceneLists::RemoveMaterial(KFbxObject* material) {
    return Remove(m_materials, material, Codes{kMaterialInUse, kMaterialNotFound});
}

KFbxObject* KFbxSceneLists::GetTexture(int index) { return GetAt(m_textures, index); }
KFbxObject* KFbxSceneLists::FindTexture(const char* name) { return FindByName(m_textures, name, kTextureNotFound); }
bool KFbxSceneLists::AddTexture(KFbxObject* texture) { return Add(m_textures, texture); }
bool KFbxSceneLists::RemoveTexture(KFbxObject* texture) {
    return Remove(m_textures, texture, Codes{kTextureInUse, kTextureNotFound});
}

KFbxObject* KFbxSceneLists::GetVideo(int index) { return GetAt(m_videos, index); }
KFbxObject* KFbxSceneLists::FindVideo(const char* name) { return FindByName(m_videos, name, kVideoNotFound); }

bool KFbxSceneLists::AddVideo(KFbxObject* video) {
    for (int i = 0; video && i < m_videos.GetCount(); ++i) {
        if (m_videos[i].m_object == video) {
            ++m_videos[i].m_referenceCount;
            return true;
        }
        if (NameIs(m_videos[i].m_object, video->GetName())) {
            m_error.SetErrorCode(kVideoNameClash);
            return false;
        }
    }
    return m_videos.Add(KFbxSceneListEntry{video, 1}) >= 0;
}

bool KFbxSceneLists::RemoveVideo(KFbxObject* video) {
    return Remove(m_videos, video, Codes{kVideoInUse, kVideoNotFound});
}

KFbxObject* KFbxSceneLists::GetGenericNode(int index) { return GetAt(m_genericNodes, index); }

KFbxObject* KFbxSceneLists::FindGenericNode(const char* name) const {
    for (int i = 0; i < m_genericNodes.GetCount(); ++i) {
        if (NameIs(m_genericNodes[i].m_object, name)) {
            return m_genericNodes[i].m_object;
        }
    }
    return nullptr;
}

bool KFbxSceneLists::AddGenericNode(KFbxObject* genericNode) { return Add(m_genericNodes, genericNode); }
bool KFbxSceneLists::RemoveGenericNode(KFbxObject* genericNode) {
    return Remove(m_genericNodes, genericNode, Codes{kGenericNodeInUse, kGenericNodeNotFound});
}

void KFbxSceneLists::DropGenericNode(const KFbxObject* genericNode) { Drop(m_genericNodes, genericNode); }

void KFbxSceneLists::DropSharedObject(const KFbxObject* object) {
    Drop(m_materials, object);
    Drop(m_textures, object);
    Drop(m_videos, object);
    Drop(m_deformers, object);
}

void KFbxSceneLists::Drop(Entries& entries, const KFbxObject* object) {
    const int index = IndexOf(entries, object);
    if (index >= 0) {
        entries.RemoveAt(index);
    }
}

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
    return kind == 0 || static_cast<const KFbxDeformer*>(deformer)->GetDeformerType() == kind;
}

int KFbxSceneLists::GetDeformerCount(int kind) const {
    if (kind < 0 || kind > 2) {
        return 0;
    }
    int count = 0;
    for (int i = 0; i < m_deformers.GetCount(); ++i) {
        count += IsOfKind(m_deformers[i].m_object, kind) ? 1 : 0;
    }
    return count;
}

KFbxDeformer* KFbxSceneLists::GetDeformer(int index, int kind) const {
    if (kind < 0 || kind > 2 || index < 0) {
        return nullptr;
    }
    for (int i = 0; i < m_deformers.GetCount(); ++i) {
        if (IsOfKind(m_deformers[i].m_object, kind) && index-- == 0) {
            return static_cast<KFbxDeformer*>(m_deformers[i].m_object);
        }
    }
    return nullptr;
}

bool KFbxSceneLists::AddDeformer(KFbxDeformer* deformer) { return deformer && Add(m_deformers, deformer); }
bool KFbxSceneLists::RemoveDeformer(KFbxDeformer* deformer) {
    return Remove(m_deformers, deformer, Codes{kDeformerInUse, kDeformerNotFound});
}
