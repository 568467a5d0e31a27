// KFbxSceneWalker: collects a subtree's nodes and shared objects and finds their name clashes.
#include "scene/KFbxSceneWalker.h"

#include <cstring>
#include <initializer_list>
#include <new>

#include "scene/KFbxGeometry.h"
#include "scene/KFbxMaterial.h"
#include "scene/KFbxNode.h"
#include "scene/KFbxSceneLists.h"
#include "scene/KFbxTexture.h"
#include "scene/KFbxVideo.h"

namespace {

// Walks a subtree without recursion and gathers its nodes along with the materials, textures and
// videos of their geometry layers. The base walker calls AcceptNode on a node before its children;
// the scene walker's version checks the node's name, collects the geometry's objects and answers
// true on a clash, so the nodes Walk returns are the clashing ones. Names are compared with the
// reference lists and, when switched on, with what was collected earlier. The collected objects
// can afterwards be added to or removed from a scene's lists. Results pile up until Reset.
struct VisitFrame {
    KFbxNode* m_node;
    int m_next;
};

}  // namespace

// The result refers to the walker's own list, so a later walk extends it and Reset empties it.
const KArray<KFbxNode*>& KFbxNodeWalker::Walk(KFbxNode* node) {
    m_root = node;
    VisitNode(node);
    return m_accepted;
}

void KFbxNodeWalker::VisitNode(KFbxNode* node) {
    // An explicit stack in place of recursion, so that any depth fits. `node` is the root, then
    // each child met (null ones passed over).
    KArray<VisitFrame> stack;
    VisitFrame room[16];  // most trees are shallower
    stack.UseRoom(room, 16);
    for (;;) {
        if (node && AcceptNode(node)) {
            Append(m_accepted, node);
        }
        // A node is pushed whether or not it was accepted: a refused node still has its children
        // visited.
        if (node && detail::AppendGrowing(stack, VisitFrame{node, 0}) < 0) {
            m_complete = false;
            return;
        }
        if (stack.GetCount() == 0) {
            return;
        }
        // Taken anew on each turn, since a push may move the frames.
        VisitFrame& frame = stack[stack.GetCount() - 1];
        node = frame.m_next < frame.m_node->GetChildCount() ? frame.m_node->GetChild(frame.m_next++) : nullptr;
        // A null child alone does not end the frame. With children A, null, B, the null just leads
        // to the next turn, which fetches B; the frame stays below B's and is popped on the first
        // turn that finds no child left.
        if (!node && frame.m_next >= frame.m_node->GetChildCount()) {
            stack.RemoveAt(stack.GetCount() - 1);
        }
    }
}

KFbxSceneWalker::KFbxSceneWalker(KFbxSceneLists* reference)
    : m_options{true, false, false, false}, m_nodes(16), m_clashingNodes(16), m_materials(16),
      m_clashingMaterials(16), m_textures(16), m_clashingTextures(16), m_videos(16), m_clashingVideos(16),
      m_reference(reference) {
    m_nodes.UseRoom(m_nodeRoom, 16);
}

void KFbxSceneWalker::SetOption(int option, bool on) {
    if (option >= 0 && option < 4) {
        m_options[option] = on;
    }
}

// Options, the reference lists and the comparison within the walk keep their settings.
void KFbxSceneWalker::Reset() {
    m_nodes.Clear();
    m_nodeSet.clear();
    m_nodeNames.clear();
    // Must return to 0 with the list, or the next walk's first nodes would count as indexed
    // already and be missing from the sets.
    m_indexedNodes = 0;
    m_clashingNodes.Clear();
    m_materials.Clear();
    m_clashingMaterials.Clear();
    m_textures.Clear();
    m_clashingTextures.Clear();
    m_videos.Clear();
    m_clashingVideos.Clear();
    ClearAccepted();
}

bool KFbxSceneWalker::AcceptNode(KFbxNode* node) {
    bool clash = CheckNodeName(node);
    if (node->GetNodeAttribute() && node->GetGeometry()) {
        // The call stands before the "or" so that the objects are collected even when the node's
        // name already clashes.
        clash = CollectGeometryObjects(node) || clash;
    }
    return clash;
}

bool KFbxSceneWalker::CheckNodeName(KFbxNode* node) {
    if (!m_options[kCheckNodeNames]) {
        // With the check off the sets are not consulted, so a node walked twice is listed twice.
        Append(m_nodes, node);
        return false;
    }
    bool clash = false;
    if (m_reference && m_reference->GetRootNode()) {
        clash = m_reference->GetRootNode()->FindChild(node->GetName(), true, false) != nullptr;
    }
    // Memory running out here leaves the node out of both lists, while a clash with the reference
    // is still reported.
    if (!IndexNodes()) {
        return clash;
    }
    // The node's name is looked up before the node is indexed, so a first visit does not meet its
    // own name.
    if (!clash && m_compareWithinWalk) {
        clash = m_nodeNames.count(node->GetName()) > 0;
    }
    if (clash) {
        Append(m_clashingNodes, node);
    }
    if (m_nodeSet.count(node) == 0) {
        Append(m_nodes, node);
        IndexNodes();
    }
    return clash;
}

bool KFbxSceneWalker::IndexNodes() {
    try {
        // The counter moves on only after both inserts, so a call after a failure resumes at the
        // same node; inserting it again changes nothing.
        for (; m_indexedNodes < m_nodes.GetCount(); ++m_indexedNodes) {
            const KFbxNode* node = m_nodes[m_indexedNodes];
            m_nodeSet.insert(node);
            if (m_compareWithinWalk) {
                m_nodeNames.insert(node->GetName());
            }
        }
    } catch (const std::bad_alloc&) {
        MarkIncomplete();
        return false;
    }
    return true;
}

bool KFbxSceneWalker::CollectGeometryObjects(KFbxNode* node) {
    const KFbxGeometry* geometry = node->GetGeometry();
    bool clash = false;
    for (int i = 0; i < geometry->GetLayerCount(); ++i) {
        const KFbxLayerElementMaterial* element = geometry->GetLayer(i)->GetMaterials();
        for (int m = 0; m < detail::UsedCount(element); ++m) {
            KFbxMaterial* material = element->GetDirectArray()[m];
            clash = (material && CollectObject(material, kCheckMaterialNames, m_materials, m_clashingMaterials,
                                               &KFbxSceneLists::GetMaterialCount, &KFbxSceneLists::GetMaterial)) ||
                    clash;
        }
    }
    // Two passes over the layers: first the textures, then the videos those textures refer to.
    for (const bool videos : {false, true}) {
        for (int i = 0; i < geometry->GetLayerCount(); ++i) {
            const KFbxLayerElementTexture* element = geometry->GetLayer(i)->GetTextures();
            for (int t = 0; t < detail::UsedCount(element); ++t) {
                KFbxTexture* texture = element->GetDirectArray()[t];
                if (!videos) {
                    clash = (texture && CollectObject(texture, kCheckTextureNames, m_textures, m_clashingTextures,
                                                      &KFbxSceneLists::GetTextureCount,
                                                      &KFbxSceneLists::GetTexture)) ||
                            clash;
                } else if (KFbxVideo* video = texture ? texture->GetVideo() : nullptr) {
                    clash = CollectObject(video, kCheckVideoNames, m_videos, m_clashingVideos,
                                          &KFbxSceneLists::GetVideoCount, &KFbxSceneLists::GetVideo) ||
                            clash;
                }
            }
        }
    }
    return clash;
}

bool KFbxSceneWalker::CollectObject(KFbxObject* object, int option, KArray<KFbxObject*>& collected,
                                    KArray<KFbxObject*>& clashing, int (KFbxSceneLists::*count)() const,
                                    KFbxObject* (KFbxSceneLists::*get)(int)) {
    // With the check off, each use makes an entry: a material met three times is later passed to
    // AddMaterial or RemoveMaterial three times, but only once with the check on.
    if (!m_options[option]) {
        Append(collected, object);
        return false;
    }
    // An object used twice, or already listed, has the same name as itself: no clash.
    auto sameName = [object](const KFbxObject* other) {
        return other && other != object && std::strcmp(other->GetName(), object->GetName()) == 0;
    };
    bool clash = false;
    for (int i = 0; m_reference && !clash && i < (m_reference->*count)(); ++i) {
        clash = sameName((m_reference->*get)(i));
    }
    // If two different materials are both named "Wood", the first is collected without a clash and
    // the second clashes with it; both end up in the collected list.
    for (int i = 0; !clash && m_compareWithinWalk && i < collected.GetCount(); ++i) {
        clash = sameName(collected[i]);
    }
    if (clash) {
        Append(clashing, object);
    }
    if (collected.Find(object) < 0) {
        Append(collected, object);
    }
    return clash;
}

// Null lists are left alone. The answers are ignored, since a removal that reports the object
// still in use has lowered its count all the same.
void KFbxSceneWalker::RemoveObjectsFrom(KFbxSceneLists* lists) const {
    for (int i = 0; lists && i < m_materials.GetCount(); ++i) {
        lists->RemoveMaterial(m_materials[i]);
    }
    for (int i = 0; lists && i < m_textures.GetCount(); ++i) {
        lists->RemoveTexture(m_textures[i]);
    }
    for (int i = 0; lists && i < m_videos.GetCount(); ++i) {
        lists->RemoveVideo(m_videos[i]);
    }
}

// Only shared objects are entered here; the collected nodes are not touched.
void KFbxSceneWalker::AddObjectsTo(KFbxSceneLists* lists) const {
    for (int i = 0; lists && i < m_materials.GetCount(); ++i) {
        lists->AddMaterial(m_materials[i]);
    }
    for (int i = 0; lists && i < m_textures.GetCount(); ++i) {
        lists->AddTexture(m_textures[i]);
    }
    for (int i = 0; lists && i < m_videos.GetCount(); ++i) {
        lists->AddVideo(m_videos[i]);
    }
}
