// KFbxReaderFbx, objects: definitions, the dispatch of version-6 objects, version-5 models and their child names.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "reader/KFbxImporter.h"
#include "reader/KFbxReaderFbx.h"
#include "reader/KFbxSceneFile.h"
#include "reader/KStreamOptions.h"
#include "scene/KFbxCamera.h"
#include "scene/KFbxCluster.h"
#include "scene/KFbxDeformer.h"
#include "scene/KFbxGenericNode.h"
#include "scene/KFbxGeometry.h"
#include "scene/KFbxManager.h"
#include "scene/KFbxNode.h"
#include "scene/KFbxScene.h"
#include "scene/KFbxSceneLists.h"
#include "scene/KFbxTexture.h"

namespace {

// The object types the dispatch reads, in its order: types a file's definitions leave out are
// read after the listed ones in this order.
const char* const kKnownObjectTypes[] = {"SceneInfo", "Model",      "Material",   "Texture",        "Video",
                                         "Deformer",  "Pose",       "GenericNode", "Constraint", "ControlSetPlug"};

constexpr int kResolveClusterLinksOption = 4;

// Names asked for in every file: made once, not hashed at each call.
constexpr KFbxFieldName kDefinitionsField{"Definitions"};
constexpr KFbxFieldName kObjectTypeField{"ObjectType"};
constexpr KFbxFieldName kModelField{"Model"};

}  // namespace

int KFbxReaderFbx::FindObjectType(const char* typeName, const std::vector<std::string>& types) {
    for (size_t i = 0; i < types.size(); ++i) {
        // Type names come from texts of the file: no zero byte inside.
        if (std::strcmp(types[i].c_str(), typeName) == 0) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

bool KFbxReaderFbx::ReadDefinitions(std::vector<std::string>& types) {
    KFbxSceneFile& file = *File();
    if (file.IsLayout5() || !file.FieldReadBegin(kDefinitionsField)) {
        return true;
    }
    if (file.FieldReadBlockBegin()) {
        const int count = file.FieldGetInstanceCount(kObjectTypeField);
        types.reserve(static_cast<size_t>(count));  // one block, not a growth per type
        for (int i = 0; i < count; ++i) {
            if (file.FieldReadBeginInstance(kObjectTypeField, i)) {
                const char* name = file.FieldReadS();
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
        std::vector<const char*> types;
        types.reserve(listed.size() + std::size(kKnownObjectTypes));
        for (const std::string& type : listed) {
            types.push_back(type.c_str());
        }
        for (const char* known : kKnownObjectTypes) {
            if (FindObjectType(known, listed) < 0) {
                types.push_back(known);
            }
        }
        // Copied out of the values (the next text read may overwrite them), into room kept from
        // one object to the next.
        std::string name;
        std::string subtype;
        for (const char* type : types) {
            // Hashed once for all the objects of the type.
            const KFbxFieldName field(type, std::strlen(type));
            const int count = file.FieldGetInstanceCount(field);
            if (count > 0 && std::strcmp(type, "Model") == 0) {
                ReserveReadNodes(count);
            }
            for (int i = 0; i < count; ++i) {
                if (!file.FieldReadBeginInstance(field, i)) {
                    continue;
                }
                name = file.FieldReadS();
                subtype = file.FieldReadS();
                if (file.FieldReadBlockBegin()) {
                    ReadObject(scene, type, subtype.c_str(), name.c_str());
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

bool KFbxReaderFbx::ReadObject(KFbxScene& scene, const char* type, const char* subtype, const char* name) {
    const std::string_view kind(type);
    const std::string_view sub(subtype);
    if (kind == "SceneInfo") {
        scene.SetSceneInfo(ReadSceneInfoContent(subtype));
    } else if (kind == "Model") {
        KFbxNode* node = CreateReadNode(name);
        if (node) {
            m_subtype = sub;
            ReadModel(*node);
            m_subtype = {};
            RegisterReadObject(name, *node);
        }
    } else if (kind == "Material" || kind == "Texture" || kind == "Video") {
        ReadShadingObject(kind, name);
    } else if (kind == "Deformer" && (sub == "Skin" || sub == "Cluster")) {
        KFbxDeformer* deformer = m_manager ? m_manager->CreateDeformer(name, subtype) : nullptr;
        if (deformer) {
            ReadDeformer(*deformer);
            scene.AddDeformer(deformer);
            RegisterReadObject(name, *deformer);
        }
    } else if (kind == "Pose") {
        // Poses answer to no name: connections never reach them.
        ReadPoseObject(scene, subtype, name);
    } else if (kind == "GenericNode") {
        KFbxGenericNode* generic = m_manager ? m_manager->CreateGenericNode(name) : nullptr;
        if (generic) {
            ReadGenericNode(*generic);
            scene.AddGenericNode(generic);
            RegisterReadObject(name, *generic);
        }
    } else if (kind == "Constraint" && sub == "Character") {
        ReadCharacterObject(scene, name);
    } else if (kind == "ControlSetPlug" && sub == "ControlSetPlug") {
        const int index = scene.CreateControlSetPlug(name);
        if (KFbxTakeNodeContainer* plug = index >= 0 ? scene.GetControlSetPlug(index) : nullptr) {
            ReadUnknownProperties(*plug);
            // The plug answers to the name as the file writes it.
            File()->AddObject(name, plug->GetPropertyHandler());
        }
    }
    return true;
}

void KFbxReaderFbx::ReadGenericNode(KFbxGenericNode& generic) { ReadUnknownProperties(generic); }

void KFbxReaderFbx::ReadUnknownProperties(KFbxObject& object) {
    KFbxSceneFile& file = *File();
    file.FieldReadIByName("Version", 100);
    // No property is known beforehand: every entry of the block is made on the object.
    KFbxPropertyHandler* handler = object.GetPropertyHandler();
    file.ReadProperties(handler, handler);
    ConnectObjectReferences(object);
}

void KFbxReaderFbx::RegisterReadObject(const char* written, KFbxObject& object) {
    // Connections name an object as its field does. Its full name is a name the file wrote as
    // well (a texture's own "TextureName"), unless the manager made it up for an empty one.
    KFbxSceneFile& file = *File();
    file.AddObject(written, object.GetPropertyHandler());
    const char* separator = std::strstr(written, "::");
    const bool empty = !*written || (separator && !separator[2]);
    if (!empty && std::strcmp(written, object.GetName()) != 0) {
        file.AddObject(object.GetName(), object.GetPropertyHandler());
    }
}

KFbxNode* KFbxReaderFbx::CreateReadNode(const char* name) {
    KFbxNode* node = m_manager ? m_manager->CreateNode(name) : nullptr;
    if (node) {
        // The name as it is now (the node may be renamed later), copied once for both.
        const std::string_view fullName(node->GetName());
        char* kept = static_cast<char*>(m_readNodeArena.allocate(fullName.size() + 1, 1));
        std::memcpy(kept, fullName.data(), fullName.size());
        kept[fullName.size()] = '\0';
        m_readNodes.emplace_back(std::string_view(kept, fullName.size()), node);
        m_readNodeIndex->emplace(m_readNodes.back().first, node);
    }
    return node;
}

void KFbxReaderFbx::ReserveReadNodes(int count) {
    const size_t total = m_readNodes.size() + static_cast<size_t>(count);
    m_readNodes.reserve(total);
    m_readNodeIndex->reserve(total);
}

KFbxNode* KFbxReaderFbx::FindReadNode(const char* name) const {
    const KString fullName = KFbxManager::MakeObjectName("Model::", name);
    auto found = m_readNodeIndex->find(std::string_view(fullName.Buffer()));
    return found == m_readNodeIndex->end() ? nullptr : found->second;
}

void KFbxReaderFbx::ReportStatus(const char* text, float percent) {
    if (m_importer) {
        m_importer->ReportStatus(0, text, "", percent);
    }
}

bool KFbxReaderFbx::ReadModels5() {
    KFbxSceneFile& file = *File();
    const int count = file.FieldGetInstanceCount(kModelField);
    if (count > 0) {
        ReserveReadNodes(count);
    }
    ReportStatus("Retrieving models", 0.0f);
    for (int i = 0; i < count; ++i) {
        ReportStatus("", static_cast<float>(i) * 100.0f / static_cast<float>(count));
        if (!file.FieldReadBeginInstance(kModelField, i)) {
            continue;
        }
        KFbxNode* node = CreateReadNode(file.FieldReadS());
        if (node && file.FieldReadBlockBegin()) {
            ReadModel(*node);
            file.FieldReadBlockEnd();
            file.AddObject(node->GetName(), node->GetPropertyHandler());
        }
        file.FieldReadEnd();
    }
    return true;
}

bool KFbxReaderFbx::ResolveNameLinks(KFbxNode& root) {
    if (!File()->IsLayout5()) {
        return true;
    }
    ResolveChildren(root);
    if (!m_options || m_options->GetFlag(kResolveClusterLinksOption)) {
        ResolveClusterLinks(root, root);
    }
    ResolveTargets(m_lookAtMap, &KFbxNode::SetTarget);
    ResolveTargets(m_upVectorMap, &KFbxNode::SetTargetUp);
    return true;
}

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
    const std::vector<const ReadNode*> order = SortedReadNodes();
    for (const ReadNode* entry : order) {
        KFbxNode* node = entry->second;
        for (int c = 0; c < node->GetChildNameCount(); ++c) {
            // A name that leads back to the node or one of its parents is refused: it would
            // close a cycle.
            if (KFbxNode* child = FindReadNode(node->GetChildName(c))) {
                node->AddChild(child);
            }
        }
    }
    for (const ReadNode* entry : order) {
        KFbxNode* node = entry->second;
        if (!node->GetParent()) {
            root.AddChild(node);
        }
    }
    return true;
}

KFbxNode* KFbxReaderFbx::FindNodeFrom(const KFbxNode& root, const char* name) const {
    // The hashed read nodes first; the walk from the root finds nodes the read did not make.
    KFbxNode* node = FindReadNode(name);
    return node ? node : root.FindChild(name, true);
}

bool KFbxReaderFbx::ResolveClusterLinks(KFbxNode& root, KFbxNode& node) {
    // Depth first without recursion: hierarchies read from files may be very deep.
    std::vector<KFbxNode*> pending{&node};
    while (!pending.empty()) {
        KFbxNode* at = pending.back();
        pending.pop_back();
        if (KFbxGeometry* geometry = at->GetGeometry()) {
            for (int i = 0; i < geometry->GetClusterCount(); ++i) {
                KFbxCluster* cluster = geometry->GetCluster(i);
                if (!cluster) {
                    continue;
                }
                if (KFbxNode* link = FindNodeFrom(root, cluster->GetLinkName().Buffer())) {
                    cluster->SetLink(link);
                }
                const KString associate = cluster->GetAssociateModelName();
                if (!associate.IsEmpty()) {
                    cluster->SetAssociateModel(FindNodeFrom(root, associate.Buffer()));
                }
            }
        }
        for (int c = at->GetChildCount() - 1; c >= 0; --c) {
            pending.push_back(at->GetChild(c));
        }
    }
    return true;
}

void KFbxReaderFbx::AddCameraBackground(const char* textureName, KFbxCamera* camera) {
    if (textureName && camera) {
        m_backgroundMap.Add(textureName, camera);
    }
}

bool KFbxReaderFbx::ConnectCameraBackgrounds(KFbxScene& scene) {
    KFbxSceneLists* lists = scene.GetSceneLists();
    if (!lists || m_backgroundMap.GetCount() == 0) {
        return true;
    }
    // Textures by full name, so each background finds its textures without a search.
    std::unordered_map<std::string, std::vector<KFbxTexture*>> textures;
    for (int i = 0; i < lists->GetTextureCount(); ++i) {
        if (auto* texture = static_cast<KFbxTexture*>(lists->GetTexture(i))) {
            textures[texture->GetName()].push_back(texture);
        }
    }
    m_backgroundMap.Sort();
    for (int i = 0; i < m_backgroundMap.GetCount(); ++i) {
        const char* name = nullptr;
        auto* camera = static_cast<KFbxCamera*>(m_backgroundMap.GetAt(i, &name));
        auto found = name ? textures.find(name) : textures.end();
        if (!camera || found == textures.end()) {
            continue;
        }
        for (KFbxTexture* texture : found->second) {
            camera->SetBackgroundTexture(texture);
        }
    }
    return true;
}

std::vector<const KFbxReaderFbx::ReadNode*> KFbxReaderFbx::SortedReadNodes(bool (*keep)(const KFbxNode&)) const {
    // The entries are sorted where they stand, not copied: no name is copied.
    std::vector<const ReadNode*> order;
    if (!keep) {
        order.reserve(m_readNodes.size());
    }
    for (const ReadNode& entry : m_readNodes) {
        if (entry.second && (!keep || keep(*entry.second))) {
            order.push_back(&entry);
        }
    }
    std::stable_sort(order.begin(), order.end(),
                     [](const ReadNode* a, const ReadNode* b) { return a->first < b->first; });
    return order;
}
