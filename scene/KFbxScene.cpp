// KFbxScene: what a file is read into: hierarchy, content lists, takes, settings, meta-data.
#include "scene/KFbxScene.h"

#include <new>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "scene/KFbxCameraSwitcher.h"
#include "scene/KFbxCharacterFactory.h"
#include "scene/KFbxCluster.h"
#include "scene/KFbxDeformer.h"
#include "scene/KFbxGenericNode.h"
#include "scene/KFbxGeometry.h"
#include "scene/KFbxManager.h"
#include "scene/KFbxMaterial.h"
#include "scene/KFbxNode.h"
#include "scene/KFbxPose.h"
#include "scene/KFbxPropertyRows.h"
#include "scene/KFbxSceneInfo.h"
#include "scene/KFbxSceneLists.h"
#include "scene/KFbxTexture.h"

namespace {

// Keeps a scene's content together and turns what a reader connected into usable layers and
// clusters. The constructor makes the lists, the camera switcher node and the camera settings, and
// IsComplete tells whether all of them were had. Clear empties the scene but keeps the root and
// switcher nodes, sharing its teardown steps with the destructor. The take functions reach
// animated objects through one walk, ForEachAnimatedObject. ConvertDeformersToClusters reads the
// listed deformers, so it has to run before DestroyAllDeformers.
const char* const kSceneMessages[] = {"Take error."};
const char* const kSwitcherName = "Camera Switcher";
constexpr int kSwitcherShadingMode = 1;

// One factory shared by all scenes. While it is null, the three character Create functions answer
// -1.
const detail::CharacterFactory* s_characterFactory = nullptr;

}  // namespace

namespace detail {

// Hands back the previous factory so a caller can restore it. Only the pointer is kept, so the
// factory must outlive every scene call that creates through it.
const CharacterFactory* SetCharacterFactory(const CharacterFactory* factory) {
    const CharacterFactory* previous = s_characterFactory;
    s_characterFactory = factory;
    return previous;
}

}  // namespace detail

// Destroy is virtual and runs before the delete, while the object is still whole. `object` must
// not be null.
void KFbxScene::DestroyObject(KFbxObject* object) {
    object->Destroy();
    delete object;
}

// A pointer to DestroyObject does not convert to one taking a KFbxTakeNodeContainer, hence this
// forwarder for the character and plug lists.
void KFbxScene::DestroyContainer(KFbxTakeNodeContainer* container) { DestroyObject(container); }

KFbxScene::KFbxScene(KFbxManager* manager)
    : m_manager(manager),
      m_characters(&DestroyContainer),
      m_controlSetPlugs(&DestroyContainer),
      m_characterPoses(&DestroyObject),
      m_currentTake(""),
      m_error(kSceneMessages, 1),
      m_lists(new (std::nothrow) KFbxSceneLists(manager)) {
    // Without a manager the scene gets no switcher node, and IsComplete stays false.
    if (manager) {
        m_cameraSwitcher = manager->CreateNode(kSwitcherName);
        if (m_cameraSwitcher) {
            // A switcher that memory did not allow leaves the node without attribute.
            m_cameraSwitcher->SetNodeAttribute(manager->CreateCameraSwitcher());
            m_cameraSwitcher->SetVisibility(false);
            m_cameraSwitcher->SetShadingMode(kSwitcherShadingMode);
        }
    }
    // Made last, as it receives this scene, whose lists and switcher are in place by now.
    m_cameraSettings.reset(new (std::nothrow) KFbxGlobalCameraSettings(manager, this));
}

KFbxScene::~KFbxScene() {
    // From here on GetRootNode answers null, so nothing destroyed below can reach the lists
    // through this scene.
    m_lists.reset();
    if (m_cameraSwitcher && m_manager) {
        m_manager->DestroyNode(m_cameraSwitcher, true);
    }
    m_cameraSwitcher = nullptr;
    DestroyInfoAndCharacters();
    m_cameraSettings.reset();
    m_takeInfos.DisposeAllLastFirst();
}

// Shared by Clear and the destructor, so it leaves every pointer null and every list empty, ready
// for reuse.
void KFbxScene::DestroyInfoAndCharacters() {
    if (m_sceneInfo && m_manager) {
        m_manager->DestroySceneInfo(m_sceneInfo);
    }
    m_sceneInfo = nullptr;
    m_characters.DisposeAll();
    m_controlSetPlugs.DisposeAll();
    m_characterPoses.DisposeAll();
    // Poses are only taken off the list, whereas the three lists above dispose of their objects.
    m_poses.Clear();
}

// Checks the switcher attribute as well as its node, because the constructor keeps a node whose
// attribute could not be made.
bool KFbxScene::IsComplete() const {
    return m_lists && m_lists->GetRootNode() && m_cameraSwitcher && m_cameraSwitcher->GetCameraSwitcher() &&
           m_cameraSettings;
}

KFbxNode* KFbxScene::GetRootNode() const { return m_lists ? m_lists->GetRootNode() : nullptr; }

// Returns the switcher to the state the constructor gave it without replacing the node, so
// pointers to it survive Clear.
void KFbxScene::ResetCameraSwitcher() {
    if (!m_cameraSwitcher) {
        return;
    }
    m_cameraSwitcher->SetName(kSwitcherName);
    m_cameraSwitcher->SetVisibility(false);
    m_cameraSwitcher->SetShadingMode(kSwitcherShadingMode);
    if (KFbxCameraSwitcher* switcher = m_cameraSwitcher->GetCameraSwitcher()) {
        switcher->SetDefaultCameraIndex(0);
    }
    // Take node 0 stays. Going from the last down keeps the remaining indices valid: of three take
    // nodes, 2 and then 1 are removed.
    for (int i = m_cameraSwitcher->GetTakeNodeCount() - 1; i > 0; --i) {
        m_cameraSwitcher->RemoveTakeNode(i);
    }
}

// The root node itself is kept: only its children and its take nodes above 0 go.
void KFbxScene::Clear() {
    if (KFbxNode* root = GetRootNode()) {
        // The count is read again each round and the last child taken, so the loop relies on
        // RemoveChild having shortened the list.
        for (int count = root->GetChildCount(); count > 0; count = root->GetChildCount()) {
            KFbxNode* child = root->GetChild(count - 1);
            if (!child) {
                break;
            }
            // Detached first, so the root no longer lists the child while it is being destroyed.
            root->RemoveChild(child);
            if (m_manager) {
                m_manager->DestroyNode(child, true);
            }
        }
        for (int i = root->GetTakeNodeCount() - 1; i > 0; --i) {
            root->RemoveTakeNode(i);
        }
    }
    ResetCameraSwitcher();
    DestroyInfoAndCharacters();
    // Entry 0 is taken each time, so every round must shorten the list; the DropGenericNode calls
    // see to that.
    while (m_lists && m_lists->GetGenericNodeCount() > 0) {
        KFbxObject* object = m_lists->GetGenericNode(0);
        if (!object) {
            break;
        }
        KFbxGenericNode* genericNode =
            object && object->GetType() == KFbxObject::kTypeGeneric ? static_cast<KFbxGenericNode*>(object) : nullptr;
        // An object of another type is only unlisted, not destroyed, since the manager call below
        // takes generic nodes.
        if (!genericNode) {
            m_lists->DropGenericNode(object);
            continue;
        }
        RemoveGenericNode(genericNode);
        // A node listed more than once leaves whatever its count.
        m_lists->DropGenericNode(genericNode);
        if (m_manager) {
            m_manager->DestroyGenericNode(genericNode);
        }
    }
    m_lightSettings.RestoreDefaultSettings();
    if (m_cameraSettings) {
        m_cameraSettings->RestoreDefaultSettings();
    }
    m_timeSettings.RestoreDefaultSettings();
    m_currentTake = "";
    m_takeInfos.DisposeAllLastFirst();
}

// Takes over `node` as the switcher and destroys the one held before, so older pointers to that
// one end here. The scene also destroys the new node in its destructor.
bool KFbxScene::SetCameraSwitcher(KFbxNode* node) {
    if (!node) {
        return false;
    }
    // Without this test, passing the current switcher would destroy the very node about to be
    // kept.
    if (node == m_cameraSwitcher) {
        return true;
    }
    if (m_cameraSwitcher && m_manager) {
        m_manager->DestroyNode(m_cameraSwitcher, true);
    }
    m_cameraSwitcher = node;
    return true;
}

// ---- generic nodes, deformers, poses ----------------------------------------------------------

int KFbxScene::GetGenericNodeCount() const { return m_lists ? m_lists->GetGenericNodeCount() : 0; }

// The type number is checked before the cast; an entry of another type answers null although its
// index counts in GetGenericNodeCount.
KFbxGenericNode* KFbxScene::GetGenericNode(int index) {
    KFbxObject* object = m_lists ? m_lists->GetGenericNode(index) : nullptr;
    return object && object->GetType() == KFbxObject::kTypeGeneric ? static_cast<KFbxGenericNode*>(object) : nullptr;
}

// Listing goes through the node, which is told its scene lists; RemoveGenericNode undoes this by
// giving it null.
bool KFbxScene::AddGenericNode(KFbxGenericNode* genericNode) {
    return genericNode && m_lists && genericNode->SetSceneLists(m_lists.get());
}

bool KFbxScene::RemoveGenericNode(KFbxGenericNode* genericNode) {
    if (!genericNode) {
        return false;
    }
    genericNode->SetSceneLists(nullptr);
    return true;
}

bool KFbxScene::AddDeformer(KFbxDeformer* deformer) { return deformer && m_lists && m_lists->AddDeformer(deformer); }

KFbxPose* KFbxScene::GetPose(int index) const { return m_poses.Get(index); }

// A pose already listed is refused with false, so each appears at most once and one RemovePose is
// enough.
bool KFbxScene::AddPose(KFbxPose* pose) { return !m_poses.Contains(pose) && m_poses.Add(pose); }

// The pose is not deleted; false means it was not listed.
bool KFbxScene::RemovePose(const KFbxPose* pose) { return m_poses.TakeObject(pose) != nullptr; }

// ---- characters -----------------------------------------------------------------------------

template <typename T, typename New>
int KFbxScene::CreateOwned(detail::KOwnedPointerList<T>& list, New make, const char* prefix, const char* name) {
    // `make` is null when no factory is set or when the factory lacks this function.
    if (!make) {
        return -1;
    }
    const KString fullName = KFbxManager::MakeObjectName(prefix, name);
    // A new object goes to the end, so its index is the new count less one: with two already
    // listed, it gets 2.
    return list.Add(make(m_manager, fullName.Buffer())) ? list.GetCount() - 1 : -1;
}

int KFbxScene::CreateCharacter(const char* name) {
    return CreateOwned(m_characters, s_characterFactory ? s_characterFactory->m_newCharacter : nullptr,
                       "Constraint::", name);
}

int KFbxScene::CreateControlSetPlug(const char* name) {
    return CreateOwned(m_controlSetPlugs, s_characterFactory ? s_characterFactory->m_newControlSetPlug : nullptr,
                       "ControlSetPlug::", name);
}

int KFbxScene::CreateCharacterPose(const char* name) {
    return CreateOwned(m_characterPoses, s_characterFactory ? s_characterFactory->m_newCharacterPose : nullptr,
                       "Pose::", name);
}

// ---- takes ----------------------------------------------------------------------------------

template <typename Visit>
void KFbxScene::ForEachAnimatedObject(Visit visit) {
    // The order of the walk (switcher, nodes, textures, materials, generic nodes) also fixes the
    // order in which FillTakeNameArray lists names.
    if (m_cameraSwitcher) {
        visit(static_cast<KFbxTakeNodeContainer*>(m_cameraSwitcher));
    }
    if (!m_lists) {
        return;
    }
    KFbxSceneLists& lists = *m_lists;
    for (int i = 0; i < lists.GetNodeCount(); ++i) {
        visit(static_cast<KFbxTakeNodeContainer*>(lists.GetNode(i)));
    }
    // Objects without take nodes answer null from AsTakeNodeContainer and are passed over.
    auto visitObject = [&visit](KFbxObject* object) {
        if (KFbxTakeNodeContainer* container = object ? object->AsTakeNodeContainer() : nullptr) {
            visit(container);
        }
    };
    for (int i = 0; i < lists.GetTextureCount(); ++i) {
        visitObject(lists.GetTexture(i));
    }
    for (int i = 0; i < lists.GetMaterialCount(); ++i) {
        visitObject(lists.GetMaterial(i));
    }
    for (int i = 0; i < lists.GetGenericNodeCount(); ++i) {
        visitObject(lists.GetGenericNode(i));
    }
}

bool KFbxScene::SetCurrentTake(const char* name) {
    // The name is kept even when some objects lack the take and the answer is false; null counts
    // as "".
    m_currentTake = name ? name : "";
    bool all = true;
    ForEachAnimatedObject([&](KFbxTakeNodeContainer* object) {
        // The call stands before `&& all` so that it runs for every object. With the operands
        // swapped, the first object lacking the take would leave all later ones on their old take.
        all = object->SetCurrentTakeNode(m_currentTake.Buffer()) && all;
    });
    if (!all) {
        // Made in one block: imports report it for most takes.
        constexpr std::string_view kPrefix = "Not all nodes have a take node called ";
        std::string message;
        try {
            message.reserve(kPrefix.size() + static_cast<size_t>(m_currentTake.GetLen()));
            message.append(kPrefix).append(m_currentTake.Buffer(), static_cast<size_t>(m_currentTake.GetLen()));
        } catch (const std::bad_alloc&) {
            // The error code is still set below, only with an empty text.
            message.clear();
        }
        m_error.SetErrorCodeAndMessage(kTakeError, message.c_str());
    }
    return all;
}

// `names` owns its strings: old ones are deleted first, and the caller has to delete the new ones.
void KFbxScene::FillTakeNameArray(KArray<KString*>& names) {
    for (int i = names.GetCount() - 1; i >= 0; --i) {
        delete names[i];
    }
    names.Clear();
    // The names listed so far, so that a scene of many takes finds each without a walk.
    std::unordered_set<std::string_view> listed;
    ForEachAnimatedObject([&](KFbxTakeNodeContainer* object) {
        for (int i = 0; i < object->GetTakeNodeCount(); ++i) {
            const char* takeName = object->GetTakeNodeName(i);
            // A name is listed where it is first met: a switcher with takes A and B followed by a
            // node with B and C gives A, B, C.
            if (!takeName || listed.count(takeName) > 0) {
                continue;
            }
            KString* copy = new (std::nothrow) KString(takeName);
            // A copy the array could not take has no owner, so it is deleted and the name left
            // out.
            if (copy && detail::AppendGrowing(names, copy) < 0) {
                delete copy;
            } else if (copy) {
                try {
                    // The set views the text of the copy, not a text of its own. The copies live
                    // on the heap until the caller deletes them, so the views hold even when the
                    // array grows.
                    listed.insert(copy->Buffer());
                } catch (const std::bad_alloc&) {
                    // Only the memory of what was listed is lost: a later name may repeat.
                }
            }
        }
    });
}

bool KFbxScene::HasTakeNodeNamed(const KFbxTakeInfo& takeInfo) {
    KArray<KString*> names;
    FillTakeNameArray(names);
    bool found = false;
    for (int i = 0; i < names.GetCount(); ++i) {
        // No early exit on a match, because every string in the array still has to be deleted.
        found = found || *names[i] == takeInfo.m_name;
        delete names[i];
    }
    return found;
}

KFbxTakeInfo* KFbxScene::GetTakeInfo(const char* name) const {
    // The first info of that name wins; a null name ends the loop at once and gives null.
    for (int i = 0; name && i < m_takeInfos.GetCount(); ++i) {
        if (m_takeInfos.Get(i)->m_name == name) {
            return m_takeInfos.Get(i);
        }
    }
    return nullptr;
}

bool KFbxScene::SetTakeInfo(const KFbxTakeInfo& takeInfo) {
    // An info is accepted only for a take that some animated object already has, so take nodes
    // must be made before their infos are set.
    if (!HasTakeNodeNamed(takeInfo)) {
        return false;
    }
    // An info of the same name is overwritten in place, so pointers from GetTakeInfo stay valid
    // and no second entry arises.
    if (KFbxTakeInfo* held = GetTakeInfo(takeInfo.m_name.Buffer())) {
        *held = takeInfo;
        return true;
    }
    return AddTakeInfo(takeInfo);
}

// Appends a copy without the checks of SetTakeInfo; GetTakeInfo will not find a second info of the
// same name.
bool KFbxScene::AddTakeInfo(const KFbxTakeInfo& takeInfo) {
    return m_takeInfos.Add(new (std::nothrow) KFbxTakeInfo(takeInfo));
}

// ---- layers of a read scene -------------------------------------------------------------------

namespace {

// The objects of type `type` connected to the node, in connection order.
template <typename T>
bool ConnectedOfType(KFbxNode* node, int type, KArray<T*>& objects) {
    KFbxPropertyHandler* handler = node->GetPropertyHandler();
    for (int i = 0; handler && i < handler->GetSrcCount(); ++i) {
        KFbxObject* owner = detail::OwnerOfPlug(handler->GetSrc(i));
        // `type` must be the type number of T, as the cast rests on it alone. On failure the
        // objects found so far stay in the array.
        if (owner && owner->GetType() == type && detail::AppendGrowing(objects, static_cast<T*>(owner)) < 0) {
            return false;
        }
    }
    return true;
}

template <typename T, typename Element>
bool FillLayers(KFbxSceneLists* lists, int type, int kind, Element* (KFbxLayer::*get)()) {
    bool complete = true;
    for (int i = 0; lists && i < lists->GetNodeCount(); ++i) {
        KFbxNode* node = lists->GetNode(i);
        KFbxGeometry* geometry = node ? node->GetGeometry() : nullptr;
        if (!geometry) {
            continue;
        }
        KArray<T*> connected;
        // The call precedes `&& complete`, so one failure makes the answer false but the remaining
        // nodes are still filled.
        complete = ConnectedOfType(node, type, connected) && complete;
        for (int n = 0; n < geometry->GetLayerCountOfType(kind); ++n) {
            // `get` picks the element matching `kind`. All layers of that kind in a geometry are
            // filled from the same list of connected objects.
            Element* element = (geometry->GetLayerOfType(n, kind)->*get)();
            complete = detail::FillFromConnections(*element, connected) && complete;
        }
    }
    return complete;
}

}  // namespace

bool KFbxScene::FillMaterialLayers() {
    // Type number, layer kind and getter must all name materials; the element type is deduced from
    // the getter.
    return FillLayers<KFbxMaterial>(GetSceneLists(), KFbxObject::kTypeMaterial, KFbxLayer::kMaterials,
                                    &KFbxLayer::GetMaterials);
}

bool KFbxScene::FillTextureLayers() {
    return FillLayers<KFbxTexture>(GetSceneLists(), KFbxObject::kTypeTexture, KFbxLayer::kTextures,
                                   &KFbxLayer::GetTextures);
}

// ---- deformers of a read scene ----------------------------------------------------------------

namespace {

// The node of the first node set among the plug's sources; null when none.
KFbxNode* FirstSourceNode(const KPlug& plug) {
    // Sources that are not node sets are skipped, so the node need not be the plug's first
    // connection.
    for (int i = 0; i < plug.GetSrcCount(); ++i) {
        if (KFbxNode* node = KFbxNodeProperties::NodeOfPlug(plug.GetSrc(i))) {
            return node;
        }
    }
    return nullptr;
}

}  // namespace

// Follows the connections of each skin: its destinations lead to the nodes whose geometry it
// deforms, its sources to its cluster deformers. Each pair gives a new cluster, so a skin with two
// such nodes and three cluster deformers makes six. The deformers themselves stay listed.
int KFbxScene::ConvertDeformersToClusters() {
    if (!m_lists || !m_manager) {
        return 0;
    }
    bool complete = true;
    const int skins = m_lists->GetDeformerCount(KFbxDeformer::kSkin);
    for (int s = 0; s < skins; ++s) {
        KFbxPropertyHandler* skin = m_lists->GetDeformer(s, KFbxDeformer::kSkin)->GetPropertyHandler();
        for (int d = 0; skin && d < skin->GetDstCount(); ++d) {
            KFbxNode* node = KFbxNodeProperties::NodeOfPlug(skin->GetDst(d));
            KFbxGeometry* geometry = node ? node->GetGeometry() : nullptr;
            for (int c = 0; geometry && c < skin->GetSrcCount(); ++c) {
                KFbxDeformer* deformer = KFbxDeformer::DeformerOfPlug(skin->GetSrc(c));
                if (!deformer || deformer->GetDeformerType() != KFbxDeformer::kCluster) {
                    continue;
                }
                KFbxCluster* cluster = m_manager->CreateCluster();
                if (!cluster) {
                    // Losing one cluster does not stop the conversion; it only turns the final
                    // answer into -1.
                    complete = false;
                    continue;
                }
                cluster->CopyFromDeformer(*deformer);
                const KFbxDeformerProperties* set = deformer->GetProperties();
                cluster->SetLink(FirstSourceNode(*set));
                // The cast holds because the deformer's type was checked to be a cluster above.
                // The associate model comes from the sources of this one property, the link from
                // those of the whole set.
                cluster->SetAssociateModel(
                    FirstSourceNode(static_cast<const KFbxClusterProperties*>(set)->m_srcModelReference));
                // A cluster the geometry did not take would be left without a user, so it is
                // destroyed at once.
                if (geometry->AddCluster(cluster) < 0) {
                    m_manager->DestroyCluster(cluster);
                    complete = false;
                }
            }
        }
    }
    // The answer counts skins, not clusters made: 0 means there were none, -1 that at least one
    // cluster was lost.
    return complete ? skins : -1;
}

void KFbxScene::DestroyAllDeformers() {
    // Clusters go in a pass of their own, and the list is gathered anew for the second pass, after
    // their destruction has changed it.
    const int kinds[] = {KFbxDeformer::kCluster, 0};
    for (int kind : kinds) {
        // The deformers of the kind as listed now, each destroyed while it is still listed:
        // taking the first again after each destruction would walk the list once per deformer.
        std::vector<KFbxDeformer*> listed;
        try {
            for (int i = 0; m_lists && i < m_lists->GetDeformerCount(kind); ++i) {
                listed.push_back(m_lists->GetDeformer(i, kind));
            }
        } catch (const std::bad_alloc&) {
            // A partial list is given up, leaving all the work to the loop at the end, which needs
            // no extra memory.
            listed.clear();
        }
        for (KFbxDeformer* deformer : listed) {
            // Destroying one deformer may take others off the list. Those are skipped here, since
            // their pointers may no longer be alive.
            if (!m_lists->DropDeformer(deformer)) {
                continue;
            }
            m_lists->DropSharedObject(deformer);
            if (m_manager) {
                m_manager->DestroyDeformer(deformer);
            }
        }
        // What the destructions listed meanwhile, or all of them when memory ran out above.
        while (KFbxDeformer* deformer = m_lists ? m_lists->GetDeformer(0, kind) : nullptr) {
            m_lists->DropSharedObject(deformer);
            if (m_manager) {
                m_manager->DestroyDeformer(deformer);
            }
        }
    }
}
