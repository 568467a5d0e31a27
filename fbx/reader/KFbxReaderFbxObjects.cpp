// KFbxReaderFbx, objects: definitions, the dispatch of version-6 objects, version-5 models and their child names.
#include <algorithm>
#include <string>
#include <vector>

#include "fbx/reader/KFbxReaderFbx.h"
#include "fbx/reader/KFbxSceneFile.h"
#include "scene/KFbxManager.h"
#include "scene/KFbxNode.h"
#include "scene/KFbxScene.h"

namespace {

// The object types the dispatch reads, in its order: types a file's definitions leave out are
// read after the listed ones in this order.
const char* const kKnownObjectTypes[] = {"SceneInfo", "Model",      "Material",   "Texture",        "Video",
                                         "Deformer",  "Pose",       "GenericNode", "Constraint", "ControlSetPlug"};

}  // namespace

// Exact, case-sensitive search that gives the first match or -1. ReadDefinitions and ReadObjects
// use it to keep type names unique; the name must not be null.
int KFbxReaderFbx::FindObjectType(const char* typeName, const std::vector<std::string>& types) {
    for (size_t i = 0; i < types.size(); ++i) {
        if (types[i] == typeName) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Appends the type names in file order, which later decides the order in which ReadObjects reads
// them. A version-5 file or one without the section leaves the list as it came and still succeeds.
bool KFbxReaderFbx::ReadDefinitions(std::vector<std::string>& types) {
    KFbxSceneFile& file = *File();
    if (file.IsLayout5() || !file.FieldReadBegin("Definitions")) {
        return true;
    }
    if (file.FieldReadBlockBegin()) {
        const int count = file.FieldGetInstanceCount("ObjectType");
        for (int i = 0; i < count; ++i) {
            if (file.FieldReadBeginInstance("ObjectType", i)) {
                const char* name = file.FieldReadS();
                // ReadObjects reads all instances of a type for each list entry, so a type listed
                // twice would have its objects read twice: three models would give six nodes.
                if (FindObjectType(name, types) < 0) {
                    types.emplace_back(name);
                }
                file.FieldReadEnd();
            }
        }
        file.FieldReadBlockEnd();
    }
    file.FieldReadEnd();
    return true;
}

bool KFbxReaderFbx::ReadObjects(KFbxScene& scene, const std::vector<std::string>& listed) {
    KFbxSceneFile& file = *File();
    if (!file.FieldReadBegin("Objects")) {
        return true;
    }
    if (file.FieldReadBlockBegin()) {
        // Files name some types in their definitions differently from their object fields
        // ("Character" for a "Constraint"): known types left out are read after the listed ones.
        std::vector<std::string> types = listed;
        for (const char* known : kKnownObjectTypes) {
            // With Model and Constraint listed, the order becomes Model, Constraint, SceneInfo,
            // Material, Texture, Video, Deformer, Pose, GenericNode, ControlSetPlug.
            if (FindObjectType(known, types) < 0) {
                types.emplace_back(known);
            }
        }
        for (const std::string& type : types) {
            const int count = file.FieldGetInstanceCount(type.c_str());
            for (int i = 0; i < count; ++i) {
                if (!file.FieldReadBeginInstance(type.c_str(), i)) {
                    continue;
                }
                // The name comes before the subtype in the field, and both are kept as copies
                // while ReadObject goes on to read the fields inside the block.
                const std::string name = file.FieldReadS();
                const std::string subtype = file.FieldReadS();
                // An object without a block is passed over, so no node is created for it;
                // ReadModels5 differs and creates its node first.
                if (file.FieldReadBlockBegin()) {
                    ReadObject(scene, type.c_str(), subtype.c_str(), name.c_str());
                    file.FieldReadBlockEnd();
                }
                file.FieldReadEnd();
            }
        }
        file.FieldReadBlockEnd();
    }
    file.FieldReadEnd();
    return true;
}

// Expects the object's block to be open and leaves closing it to ReadObjects. The name is not used
// for a SceneInfo, and types without a branch here change nothing.
bool KFbxReaderFbx::ReadObject(KFbxScene& scene, const char* type, const char* subtype, const char* name) {
    const std::string kind = type;
    if (kind == "SceneInfo") {
        scene.SetSceneInfo(ReadSceneInfoContent(subtype));
    } else if (kind == "Model") {
        KFbxNode* node = CreateReadNode(name);
        if (node) {
            // The subtype is handed to ReadModel through this member and cleared afterwards, so
            // that it does not carry over to the next model.
            m_subtype = subtype;
            ReadModel(*node);
            m_subtype.clear();
            // The node's property handler is registered in place of the node itself, under the
            // name the node reports and not the raw text of the field.
            File()->RegisterObject(node->GetName(), node->GetPropertyHandler());
        }
    }
    // Materials, textures, videos, deformers, poses, generic nodes, characters and control-set
    // plugs come with their readers.
    return true;
}

// Records each node twice: the list keeps reading order for ResolveChildren, the index serves
// FindReadNode. Without a manager, or when creation fails, nothing is recorded and the result is
// null.
KFbxNode* KFbxReaderFbx::CreateReadNode(const char* name) {
    KFbxNode* node = m_manager ? m_manager->CreateNode(name) : nullptr;
    if (node) {
        m_readNodes.emplace_back(node->GetName(), node);
        m_readNodeIndex.emplace(node->GetName(), node);
    }
    return node;
}

// The index is keyed by the nodes' own names, so the name is first put into the full form with the
// Model:: prefix. Null means that no such node was read.
KFbxNode* KFbxReaderFbx::FindReadNode(const char* name) const {
    const KString fullName = KFbxManager::MakeObjectName("Model::", name);
    auto found = m_readNodeIndex.find(fullName.Buffer());
    return found == m_readNodeIndex.end() ? nullptr : found->second;
}

bool KFbxReaderFbx::ReadModels5() {
    KFbxSceneFile& file = *File();
    const int count = file.FieldGetInstanceCount("Model");
    for (int i = 0; i < count; ++i) {
        if (!file.FieldReadBeginInstance("Model", i)) {
            continue;
        }
        // The node is recorded before its block is opened, so a model without a block still takes
        // part in ResolveChildren, though it is not registered with the file.
        KFbxNode* node = CreateReadNode(file.FieldReadS());
        if (node && file.FieldReadBlockBegin()) {
            ReadModel(*node);
            file.FieldReadBlockEnd();
            file.RegisterObject(node->GetName(), node->GetPropertyHandler());
        }
        file.FieldReadEnd();
    }
    return true;
}

// Must run after ReadModels5 has read all models, because a name may refer to a model that comes
// later in the file. Other layouts return at once.
bool KFbxReaderFbx::ResolveNameLinks(KFbxNode& root) {
    if (!File()->IsLayout5()) {
        return true;
    }
    ResolveChildren(root);
    ResolveTargets(m_lookAtMap, &KFbxNode::SetTarget);
    ResolveTargets(m_upVectorMap, &KFbxNode::SetTargetUp);
    return true;
}

// The map's key is the target's name and its value the node that aims at it. The member pointer
// lets one loop serve both targets and up vectors; names that match no read node are skipped.
void KFbxReaderFbx::ResolveTargets(KStringMap& targets, bool (KFbxNode::*set)(KFbxNode*)) {
    targets.Sort();
    for (int i = 0; i < targets.GetCount(); ++i) {
        const char* name = nullptr;
        auto* node = static_cast<KFbxNode*>(targets.GetAt(i, &name));
        KFbxNode* target = name ? FindReadNode(name) : nullptr;
        if (node && target) {
            (node->*set)(target);
        }
    }
}

bool KFbxReaderFbx::ResolveChildren(KFbxNode& root) {
    const std::vector<ReadNode> order = SortedReadNodes();
    for (const ReadNode& entry : order) {
        KFbxNode* node = entry.second;
        for (int c = 0; c < node->GetChildNameCount(); ++c) {
            KFbxNode* child = FindReadNode(node->GetChildName(c));
            // A name that leads back to the node or one of its parents would make a cycle.
            if (!child || IsSelfOrAncestor(child, node)) {
                // If A and B name each other as child, A sorts first and takes B; at B, A is
                // already its parent and is skipped. A then stays without a parent and goes under
                // the root.
                continue;
            }
            node->AddChild(child);
        }
    }
    // A second pass, because a node without a parent during the first may still be claimed by a
    // node that sorts after it.
    for (const ReadNode& entry : order) {
        KFbxNode* node = entry.second;
        if (!node->GetParent()) {
            root.AddChild(node);
        }
    }
    return true;
}

std::vector<KFbxReaderFbx::ReadNode> KFbxReaderFbx::SortedReadNodes() const {
    std::vector<ReadNode> order;
    order.reserve(m_readNodes.size());
    for (const ReadNode& entry : m_readNodes) {
        if (entry.second) {
            order.push_back(entry);
        }
    }
    // The stable sort keeps nodes of equal name in reading order, so the hierarchy comes out the
    // same on each run.
    std::stable_sort(order.begin(), order.end(),
                     [](const ReadNode& a, const ReadNode& b) { return a.first < b.first; });
    return order;
}

// Starts at the node itself, so a node counts as its own ancestor here. The walk ends only if the
// parent chain has no cycle, which the check in ResolveChildren preserves.
bool KFbxReaderFbx::IsSelfOrAncestor(const KFbxNode* candidate, const KFbxNode* node) {
    for (const KFbxNode* at = node; at; at = at->GetParent()) {
        if (at == candidate) {
            return true;
        }
    }
    return false;
}
