// Tests of KFbxManager: names, the lists and their Create/Destroy/Find, the reading layer's
// factory, teardown, and the library services.
#include "scene/KFbxManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "foundation/KCallbackList.h"
#include "foundation/KFbxPropertyHandler.h"
#include "foundation/KMemoryPool.h"
#include "foundation/KObject.h"
#include "foundation/KPlugHandlePool.h"
#include "foundation/KProperty.h"
#include "scene/KFbxCamera.h"
#include "scene/KFbxCluster.h"
#include "scene/KFbxDeformer.h"
#include "scene/KFbxGenericNode.h"
#include "scene/KFbxGlobalCameraSettings.h"
#include "scene/KFbxIOFactory.h"
#include "scene/KFbxMaterial.h"
#include "scene/KFbxMesh.h"
#include "scene/KFbxNode.h"
#include "scene/KFbxNodeAttribute.h"
#include "scene/KFbxPose.h"
#include "scene/KFbxScene.h"
#include "scene/KFbxSceneInfo.h"
#include "scene/KFbxSceneLists.h"
#include "scene/KFbxTexture.h"
#include "scene/KFbxVideo.h"
#include "scene/KFbxUserProperty.h"
#include "tests/scene/SceneTestObjects.h"

// The reading layer is not linked into these tests: stand-ins for its classes, made through the
// factory the way that layer will install it.
class KFbxImporter {
public:
    explicit KFbxImporter(KFbxManager* manager) : m_manager(manager) { ++s_live; }
    virtual ~KFbxImporter() {
        --s_live;
        if (m_onDelete) {
            m_onDelete();
        }
    }
    KFbxManager* m_manager;
    std::function<void()> m_onDelete;
    static int s_live;
};
int KFbxImporter::s_live = 0;

class KFbxImageHandlerRegistry {
public:
    KFbxImageHandlerRegistry() { ++s_live; }
    ~KFbxImageHandlerRegistry() { --s_live; }
    static int s_live;
};
int KFbxImageHandlerRegistry::s_live = 0;

class KFbxExporter {};

namespace {

using scenetest::TestContainer;

const detail::IOFactory kFactory = {
    [](KFbxManager* manager) { return new (std::nothrow) KFbxImporter(manager); },
    [](KFbxImporter* importer) { delete importer; },
    [](KFbxManager*) { return new (std::nothrow) KFbxExporter; },
    [](KFbxManager*) { return new (std::nothrow) KFbxImageHandlerRegistry; },
    [](KFbxImageHandlerRegistry* registry) { delete registry; },
};

// Installs the stand-in factory for one test.
class WithReadingLayer : public ::testing::Test {
protected:
    void SetUp() override { m_previous = detail::SetIOFactory(&kFactory); }
    void TearDown() override {
        detail::SetIOFactory(m_previous);
        EXPECT_EQ(0, KFbxImporter::s_live);
        EXPECT_EQ(0, KFbxImageHandlerRegistry::s_live);
    }
    const detail::IOFactory* m_previous = nullptr;
};

std::unique_ptr<KFbxManager> NewManager() { return std::unique_ptr<KFbxManager>(KFbxManager::Create()); }

TEST(KFbxManagerNames, MakeObjectName) {
    struct Case {
        const char* prefix;
        const char* name;
        const char* expected;
    };
    const Case cases[] = {
        {"Model::", "Cube", "Model::Cube"},
        {"Model::", "Model::Cube", "Model::Cube"},
        {"Model::", "Material::Cube", "Model::Cube"},
        {"Model::", "mODEL::Cube", "Model::Cube"},
        {"Model::", "a::b::c", "Model::b::c"},
        {"Model::", "::Cube", "Model::Cube"},
        {"Model::", "", "Model::Name"},
        {"Model::", "Model::", "Model::Name"},
        {"Model::", nullptr, "Model::Name"},
        {nullptr, "Texture::Wood", "Wood"},
        {"", "Wood", "Wood"},
        {"Material::", "Wood", "Material::Wood"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(c.expected, KFbxManager::MakeObjectName(c.prefix, c.name).Buffer())
            << (c.prefix ? c.prefix : "(null)") << " + " << (c.name ? c.name : "(null)");
    }
}

TEST(KFbxManagerNames, DeformerPrefixIgnoresCase) {
    for (const char* cluster : {"Cluster", "cluster", "CLUSTER"}) {
        EXPECT_STREQ("SubDeformer::", KFbxManager::DeformerPrefix(cluster)) << cluster;
    }
    for (const char* other : {"Skin", "Clusters", "", static_cast<const char*>(nullptr)}) {
        EXPECT_STREQ("Deformer::", KFbxManager::DeformerPrefix(other));
    }
}

TEST(KFbxManager, UserPropertiesAreListedFoundAndDestroyed) {
    auto manager = NewManager();
    ASSERT_NE(nullptr, manager);
    EXPECT_EQ(nullptr, manager->CreateUserProperty(nullptr, "Real", "label"));
    EXPECT_EQ(nullptr, manager->CreateUserProperty("Speed", "Real", nullptr));
    EXPECT_EQ(nullptr, manager->CreateUserPropertyFromProperty(nullptr));
    EXPECT_EQ(0, manager->GetUserPropertyCount());

    KFbxUserProperty* first = manager->CreateUserProperty("Speed", "Real", "");
    KFbxUserProperty* second = manager->CreateUserProperty("Speed", "Integer", "");
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(2, manager->GetUserPropertyCount());
    EXPECT_EQ(manager.get(), first->GetManager());
    EXPECT_EQ(first, manager->FindUserProperty("Speed"));
    EXPECT_EQ(nullptr, manager->FindUserProperty("speed"));
    EXPECT_EQ(nullptr, manager->FindUserProperty(nullptr));
    EXPECT_EQ(-1, manager->GetError().GetErrorCode()) << "a user property not found records nothing";

    EXPECT_TRUE(manager->DestroyUserProperty(first));
    EXPECT_EQ(second, manager->FindUserProperty("Speed"));
    EXPECT_FALSE(manager->DestroyUserProperty(first));
    EXPECT_EQ(KFbxManager::kObjectNotFound, manager->GetError().GetErrorCode());
    EXPECT_STREQ("Object not found", manager->GetError().GetMessage());
    EXPECT_FALSE(manager->DestroyUserProperty(nullptr));
    EXPECT_EQ(1, manager->GetUserPropertyCount());
}

TEST(KFbxManager, NodesAreNamedFoundAndDestroyed) {
    std::unique_ptr<KFbxManager> manager(KFbxManager::Create());
    KFbxNode* first = manager->CreateNode("Box");
    KFbxNode* second = manager->CreateNode("Material::Box");
    ASSERT_TRUE(first && second);
    EXPECT_STREQ(second->GetName(), "Model::Box");
    for (const char* name : {"Box", "Model::Box", "any::Box"}) {
        EXPECT_EQ(manager->FindNode(name, 0), first) << name;
        EXPECT_EQ(manager->FindNode(name, 1), second) << name;
    }
    EXPECT_EQ(manager->FindNode("Box", 2), nullptr);
    EXPECT_EQ(manager->GetError().GetErrorCode(), KFbxManager::kObjectNotFound);
    EXPECT_EQ(manager->FindNode("box"), nullptr);

    // Recursive destruction takes the children, their subtrees and attributes.
    for (int i = 0; i < 3; ++i) {
        KFbxNode* child = manager->CreateNode("Child");
        first->AddChild(child);
        child->AddChild(manager->CreateNode("Grandchild"));
        child->SetNodeAttribute(manager->CreateNull());
    }
    EXPECT_EQ(manager->GetNodeCount(), 8);
    EXPECT_TRUE(manager->DestroyNode(first, true));
    EXPECT_EQ(manager->GetNodeCount(), 1);
    EXPECT_EQ(manager->GetNodeAttributeCount(), 0);
    EXPECT_FALSE(manager->DestroyNode(first));
    EXPECT_STREQ(manager->GetError().GetMessage(), "Object not found");

    // Without the flag the children stay, parentless.
    KFbxNode* child = manager->CreateNode("Kept");
    second->AddChild(child);
    EXPECT_TRUE(manager->DestroyNode(second));
    EXPECT_EQ(child->GetParent(), nullptr);
    EXPECT_EQ(manager->GetNodeCount(), 1);
}

// No search, getter or count makes an object: a scene's producer cameras are made with it. So a
// node destroyed before any of them is destroyed once: asked again, the manager answers false
// with "Object not found" (code 0).
TEST(KFbxManager, SearchesMakeNothingAndADestroyedNodeStaysDestroyed) {
    std::unique_ptr<KFbxManager> manager(KFbxManager::Create());
    KFbxScene* scene = manager->CreateScene();
    ASSERT_NE(scene, nullptr);
    KFbxManager& m = *manager;
    const struct {
        const char* m_label;
        std::function<void()> m_search;
    } searches[] = {
        {"FindNode of a producer", [&m] { EXPECT_NE(nullptr, m.FindNode("Producer Perspective")); }},
        {"FindNode of no node", [&m] { EXPECT_EQ(nullptr, m.FindNode("Absent")); }},
        {"GetNode of each index",
         [&m] {
             for (int i = 0; i < m.GetNodeCount(); ++i) {
                 EXPECT_NE(nullptr, m.GetNode(i));
             }
         }},
        {"GetNodeAttribute of each index",
         [&m] {
             for (int i = 0; i < m.GetNodeAttributeCount(); ++i) {
                 EXPECT_NE(nullptr, m.GetNodeAttribute(i));
             }
         }},
        {"the producer getters",
         [scene] {
             KFbxGlobalCameraSettings& settings = scene->GetGlobalCameraSettings();
             EXPECT_NE(nullptr, settings.GetCameraProducerLeft());
             EXPECT_NE(nullptr, settings.GetProducerNode(KFbxGlobalCameraSettings::kFront));
         }},
    };
    for (const auto& search : searches) {
        SCOPED_TRACE(search.m_label);
        KFbxNode* top = manager->CreateNode("Top");
        ASSERT_NE(nullptr, top);
        top->AddChild(manager->CreateNode("Child"));
        top->SetNodeAttribute(manager->CreateNull());
        scene->GetRootNode()->AddChild(top);
        ASSERT_TRUE(manager->DestroyNode(top, true));
        const int nodes = manager->GetNodeCount();
        const int attributes = manager->GetNodeAttributeCount();
        const int plugs = KPlugHandlePool::GetLivePlugCount();
        search.m_search();
        EXPECT_EQ(nodes, manager->GetNodeCount());
        EXPECT_EQ(attributes, manager->GetNodeAttributeCount());
        EXPECT_EQ(plugs, KPlugHandlePool::GetLivePlugCount());
        EXPECT_FALSE(manager->DestroyNode(top, true));
        EXPECT_EQ(KFbxManager::kObjectNotFound, manager->GetError().GetErrorCode());
        EXPECT_EQ(0, KFbxManager::kObjectNotFound);
        EXPECT_EQ(nodes, manager->GetNodeCount());
    }
    // The root, the camera switcher and the seven producers.
    EXPECT_EQ(9, manager->GetNodeCount());
}

// Materials, textures and videos of one name are told apart by the match index, as nodes are.
TEST(KFbxManager, MaterialsTexturesAndVideosOfOneNameAreFoundByMatchIndex) {
    std::unique_ptr<KFbxManager> manager(KFbxManager::Create());
    struct Kind {
        std::function<KFbxObject*(const char*)> m_create;
        std::function<KFbxObject*(const char*, int)> m_find;
    };
    KFbxManager& m = *manager;
    const Kind kinds[] = {
        {[&m](const char* n) { return m.CreateMaterial(n); }, [&m](const char* n, int i) { return m.FindMaterial(n, i); }},
        {[&m](const char* n) { return m.CreateTexture(n); }, [&m](const char* n, int i) { return m.FindTexture(n, i); }},
        {[&m](const char* n) { return m.CreateVideo(n); }, [&m](const char* n, int i) { return m.FindVideo(n, i); }},
    };
    for (const Kind& kind : kinds) {
        KFbxObject* first = kind.m_create("Wood");
        KFbxObject* other = kind.m_create("Stone");
        KFbxObject* second = kind.m_create("Model::Wood");
        ASSERT_TRUE(first && other && second);
        SCOPED_TRACE(first->GetName());
        EXPECT_EQ(first, kind.m_find("Wood", 0));
        EXPECT_EQ(second, kind.m_find("Wood", 1));
        EXPECT_EQ(second, kind.m_find("any::Wood", 1));
        manager->GetError().Clear();
        EXPECT_EQ(nullptr, kind.m_find("Wood", 2));
        EXPECT_EQ(KFbxManager::kObjectNotFound, manager->GetError().GetErrorCode());
        EXPECT_EQ(nullptr, kind.m_find("Wood", -1));
        EXPECT_EQ(first, kind.m_find("Wood", 0)) << "the index defaults to the first match";
    }
}

TEST(KFbxManager, WithoutTheReadingLayerItsObjectsAreNull) {
    ASSERT_EQ(nullptr, detail::GetIOFactory());
    auto manager = NewManager();
    ASSERT_NE(nullptr, manager);
    EXPECT_EQ(nullptr, manager->CreateImporter());
    EXPECT_EQ(nullptr, manager->NewExporter());
    EXPECT_EQ(nullptr, manager->NewImageHandlerRegistry());
    EXPECT_EQ(nullptr, manager->CreateImageHandlerRegistry());
    EXPECT_EQ(0, manager->GetImporterCount());
    EXPECT_EQ(0, manager->GetImageHandlerRegistryCount());
    EXPECT_FALSE(manager->DestroyImporter(nullptr));
    EXPECT_EQ(KFbxManager::kObjectNotFound, manager->GetError().GetErrorCode());
}

TEST(KFbxManager, PointerHolderHoldsTheManager) {
    auto manager = NewManager();
    std::unique_ptr<KPointerHolder> holder(manager->NewPointerHolder());
    ASSERT_NE(nullptr, holder);
    EXPECT_EQ(manager.get(), holder->m_pointer);
}

TEST_F(WithReadingLayer, ImportersAndRegistriesAreKeptAndDestroyed) {
    auto manager = NewManager();
    KFbxImporter* importer = manager->CreateImporter();
    ASSERT_NE(nullptr, importer);
    EXPECT_EQ(manager.get(), importer->m_manager);
    ASSERT_NE(nullptr, manager->CreateImporter());
    EXPECT_EQ(2, manager->GetImporterCount());
    EXPECT_TRUE(manager->DestroyImporter(importer));
    EXPECT_EQ(1, KFbxImporter::s_live);
    EXPECT_FALSE(manager->DestroyImporter(importer));
    EXPECT_STREQ("Object not found", manager->GetError().GetMessage());

    // Registries: none unless one is created; the created ones are kept in order.
    EXPECT_EQ(0, manager->GetImageHandlerRegistryCount());
    KFbxImageHandlerRegistry* registry = manager->CreateImageHandlerRegistry();
    ASSERT_NE(nullptr, registry);
    EXPECT_EQ(registry, manager->GetImageHandlerRegistry(0));
    EXPECT_EQ(nullptr, manager->GetImageHandlerRegistry(1));

    // What New gives is the caller's and no list keeps it.
    std::unique_ptr<KFbxExporter> exporter(manager->NewExporter());
    EXPECT_NE(nullptr, exporter);
    std::unique_ptr<KFbxImageHandlerRegistry> loose(manager->NewImageHandlerRegistry());
    EXPECT_EQ(1, manager->GetImageHandlerRegistryCount());
    loose.reset();
    manager.reset();  // deletes the importer and the registry still listed
}

// A manager deleted with objects of every kind it knows: everything goes (the sanitizers watch
// for leaks and for use after free), also when destructors destroy or make other objects
// through the manager during the teardown.
TEST_F(WithReadingLayer, DeletingTheManagerDestroysEverythingSafely) {
    auto manager = NewManager();
    KFbxManager* raw = manager.get();
    TestContainer container(raw);
    KProperty* weight = container.AddAnimatable("Weight", KProperty::kTypeDouble);
    container.Finish();
    container.CreateUserProperties();
    ASSERT_EQ(1, raw->GetUserPropertyCount());
    ASSERT_NE(nullptr, weight);

    KFbxUserProperty* defined = raw->CreateUserProperty("Defined", "Color", "a colour");
    ASSERT_NE(nullptr, defined);
    KFbxImporter* first = raw->CreateImporter();
    KFbxImporter* second = raw->CreateImporter();
    KFbxImporter* third = raw->CreateImporter();
    ASSERT_TRUE(first && second && third);
    KFbxImageHandlerRegistry* registry = raw->CreateImageHandlerRegistry();
    ASSERT_NE(nullptr, registry);
    ASSERT_NE(nullptr, raw->CreateImageHandlerRegistry());
    // The first importer's end destroys the third importer and a registry, both still listed,
    // and makes an object of a kind already emptied: the teardown still ends with nothing left.
    first->m_onDelete = [raw, third, registry] {
        EXPECT_TRUE(raw->DestroyImporter(third));
        EXPECT_TRUE(raw->DestroyImageHandlerRegistry(registry));
        EXPECT_NE(nullptr, raw->CreateUserProperty("Late", "Bool", ""));
    };

    raw->DestroyAllObjects();
    EXPECT_EQ(0, raw->GetUserPropertyCount());
    EXPECT_EQ(0, raw->GetImporterCount());
    EXPECT_EQ(0, raw->GetImageHandlerRegistryCount());
    EXPECT_EQ(0, KFbxImporter::s_live);

    // The container outlives its user properties; its own end touches none of them.
    EXPECT_NE(nullptr, raw->CreateUserProperty("Again", "Vector", ""));
    EXPECT_NE(nullptr, raw->CreateImporter());
    manager.reset();
}

// Two scenes of one manager, each with a skinned mesh node carrying a material, a texture and a
// shape, a skin and a cluster deformer in its lists, the mesh's cluster, a bind pose held by
// both scenes and a rest pose of its own, a generic node, and a scene information with its
// thumbnail; a video on the texture.
struct FullManager {
    FullManager() : m_manager(KFbxManager::Create()) {
        KFbxManager& manager = *m_manager;
        m_bindPose = manager.CreatePose("Bind", true);
        m_video = manager.CreateVideo("Clip");
        for (KFbxScene*& scene : m_scenes) {
            scene = manager.CreateScene();
            KFbxNode* node = manager.CreateNode("Body");
            KFbxMesh* mesh = manager.CreateMesh();
            node->SetNodeAttribute(mesh);
            scene->GetRootNode()->AddChild(node);
            m_material = manager.CreateMaterial("Skin");
            m_texture = manager.CreateTexture("Wood");
            m_texture->GetPropertyHandler()->ConnectSrc(m_video->GetPropertyHandler());
            mesh->AddMaterial(m_material);
            mesh->AddTexture(m_texture);
            KFbxShape* shape = manager.CreateShape();
            shape->AddMaterial(m_material);
            mesh->AddShape(shape, "Smile");
            m_skin = manager.CreateDeformer("Skin", "Skin");
            m_clusterDeformer = manager.CreateDeformer("Arm", "Cluster");
            KFbxNode* bone = manager.CreateNode("Bone");
            scene->GetRootNode()->AddChild(bone);
            node->GetPropertyHandler()->ConnectSrc(m_skin->GetPropertyHandler());
            m_skin->GetPropertyHandler()->ConnectSrc(m_clusterDeformer->GetPropertyHandler());
            m_clusterDeformer->GetPropertyHandler()->ConnectSrc(bone->GetPropertyHandler());
            scene->AddDeformer(m_skin);
            scene->AddDeformer(m_clusterDeformer);
            scene->ConvertDeformersToClusters();
            m_cluster = mesh->GetCluster(0);
            m_mesh = mesh;
            m_bone = bone;
            scene->AddPose(m_bindPose);
            KFbxPose* rest = manager.CreatePose("Rest", false);
            rest->Add("Model::Body", KFbxMatrix());
            scene->AddPose(rest);
            m_bindPose->Add("Model::Bone", KFbxMatrix());
            scene->AddGenericNode(manager.CreateGenericNode("Settings"));
            KFbxSceneInfo* info = manager.CreateSceneInfo();
            info->SetSceneThumbnail(manager.CreateThumbnail());
            scene->SetSceneInfo(info);
        }
    }
    // Whether every object was made and wired.
    bool IsWhole() const {
        return m_scenes[0] && m_scenes[1] && m_cluster && m_cluster->GetLink() == m_bone &&
               m_manager->GetDeformerCount() == 4 && m_manager->GetClusterCount() == 2 &&
               m_manager->GetPoseCount() == 3 && m_scenes[1]->GetPoseCount() == 2 &&
               m_scenes[1]->GetSceneLists()->GetMaterialCount() == 1;
    }

    std::unique_ptr<KFbxManager> m_manager;
    KFbxScene* m_scenes[2] = {};
    KFbxPose* m_bindPose = nullptr;
    KFbxVideo* m_video = nullptr;
    // Those of the second scene.
    KFbxMaterial* m_material = nullptr;
    KFbxTexture* m_texture = nullptr;
    KFbxDeformer* m_skin = nullptr;
    KFbxDeformer* m_clusterDeformer = nullptr;
    KFbxCluster* m_cluster = nullptr;
    KFbxMesh* m_mesh = nullptr;
    KFbxNode* m_bone = nullptr;
};

// Whatever goes first, nothing dangles and nothing leaks (the sanitizers watch).
TEST(KFbxManagerTeardown, AManagerOfScenesWithEverythingEndsClean) {
    struct Path {
        const char* m_name;
        std::function<void(FullManager&)> m_first;
    };
    const Path paths[] = {
        {"the manager alone", [](FullManager&) {}},
        {"scenes with their trees first",
         [](FullManager& full) {
             for (KFbxScene* scene : full.m_scenes) {
                 EXPECT_TRUE(full.m_manager->DestroyScene(scene, true));
             }
         }},
        {"shared objects first",
         [](FullManager& full) {
             KFbxManager& manager = *full.m_manager;
             EXPECT_TRUE(manager.DestroyVideo(full.m_video));
             EXPECT_TRUE(manager.DestroyMaterial(full.m_material));
             EXPECT_TRUE(manager.DestroyTexture(full.m_texture));
             EXPECT_TRUE(manager.DestroyPose(full.m_bindPose));
             EXPECT_TRUE(manager.DestroyDeformer(full.m_skin));
             EXPECT_TRUE(manager.DestroyCluster(full.m_cluster));
             EXPECT_TRUE(manager.DestroyNode(full.m_bone));
             EXPECT_EQ(full.m_mesh->GetClusterCount(), 0);
         }},
        {"the read scene's completion first",
         [](FullManager& full) {
             for (KFbxScene* scene : full.m_scenes) {
                 scene->DestroyAllDeformers();
                 scene->Clear();
             }
             EXPECT_EQ(full.m_manager->GetDeformerCount(), 0);
         }},
    };
    for (const Path& path : paths) {
        SCOPED_TRACE(path.m_name);
        FullManager full;
        ASSERT_TRUE(full.IsWhole());
        path.m_first(full);
        full.m_manager.reset();
    }
}

// Writes what a set's peer hears: "s23" state event 23, "c8@0" connection event 8 at index 0,
// "o5@-1" object event 5 with its index.
class PeerJournal : public KPlug, public KObjectPeer {
public:
    void* QueryInterface(uint32_t id, void* extra) override {
        return id == kInterfaceId ? static_cast<KObjectPeer*>(this) : KPlug::QueryInterface(id, extra);
    }
    void OnPeerValueEvent(const KPlugChain*, int event, KPlug*, const void*, const void*, const void*) override {
        m_heard += "v" + std::to_string(event) + " ";
    }
    void OnPeerStateEvent(const KPlugChain*, int event, KPlug*, const void*, const void*, const void*) override {
        m_heard += "s" + std::to_string(event) + " ";
    }
    bool OnPeerConnectionEvent(const KPlugChain*, int event, KPlug*, int index, KPlug*, uint32_t, KPlug*) override {
        m_heard += "c" + std::to_string(event) + "@" + std::to_string(index) + " ";
        return true;
    }
    void OnPeerObjectEvent(const KPlugHandle&, int code, const KPlugHandle&, const char*, int index) override {
        m_heard += "o" + std::to_string(code) + "@" + std::to_string(index) + " ";
    }

    std::string m_heard;
};

// A listener on one object hears the manager's end as it always has: with a peer on the bone's
// set and a callback list on the skin's, every object ends alone, in the same order, each event
// heard where it was.
TEST(KFbxManagerTeardown, ListenersOnOneObjectHearTheWholeEndAsBefore) {
    PeerJournal journal;
    std::string kinds;
    {
        FullManager full;
        ASSERT_TRUE(full.IsWhole());
        full.m_bone->GetPropertyHandler()->SetPeer(journal.GetHandle());
        KCallbackList* callbacks = full.m_skin->GetPropertyHandler()->GetCallbackList(true);
        ASSERT_NE(callbacks, nullptr);
        callbacks->Add(&kinds, [](void* target, void*, KCallbackEvent* event) {
            *static_cast<std::string*>(target) += std::to_string(static_cast<KObjectConnectionEvent*>(event)->m_kind);
        });
        journal.m_heard.clear();
        full.m_manager.reset();
    }
    EXPECT_EQ(journal.m_heard, "c7@-1 c9@0 s23 o1@-1 c7@-1 c9@0 s23 s23 s23 s23 s23 s23 o1@-1 s23 ");
    EXPECT_EQ(kinds, "25");
}

// With nothing listening, the objects end together: every handle to them, to their sets and to
// their properties, connected ones too, resolves to null, and no plug is left behind.
TEST(KFbxManagerTeardown, HandlesToWhatEndedTogetherResolveToNull) {
    const int livePlugs = KPlugHandlePool::GetLivePlugCount();
    std::vector<KPlugHandle> handles;
    {
        FullManager full;
        ASSERT_TRUE(full.IsWhole());
        KFbxPropertyHandler* bone = full.m_bone->GetPropertyHandler();
        KFbxPropertyHandler* material = full.m_material->GetPropertyHandler();
        // A link between properties of two objects, as a file's property links make.
        KProperty* translation = bone->FindPropertyByName("Lcl Translation");
        KProperty* diffuse = material->FindPropertyByName("Diffuse");
        ASSERT_TRUE(translation && diffuse);
        ASSERT_TRUE(diffuse->ConnectSrc(translation));
        KFbxCamera* camera = full.m_manager->CreateCamera();
        ASSERT_NE(camera, nullptr);
        full.m_bone->SetNodeAttribute(camera);
        for (KObject* set : {static_cast<KObject*>(bone), static_cast<KObject*>(material), camera->GetPropertySet(),
                             static_cast<KObject*>(full.m_texture->GetPropertyHandler()),
                             static_cast<KObject*>(full.m_video->GetPropertyHandler()),
                             static_cast<KObject*>(full.m_skin->GetPropertyHandler()),
                             static_cast<KObject*>(full.m_scenes[1]->GetRootNode()->GetPropertyHandler())}) {
            ASSERT_NE(set, nullptr);
            handles.push_back(set->GetHandle());
        }
        handles.push_back(translation->GetHandle());
        handles.push_back(diffuse->GetHandle());
        full.m_manager.reset();
    }
    for (const KPlugHandle& handle : handles) {
        EXPECT_EQ(handle.GetPlug(), nullptr);
    }
    EXPECT_EQ(KPlugHandlePool::GetLivePlugCount(), livePlugs);
}

// New operations only construct: the caller owns what it gets and the lists stay empty.
TEST(KFbxManager, NewOperationsListNothing) {
    std::unique_ptr<KFbxManager> manager(KFbxManager::Create());
    std::unique_ptr<KFbxShape> shape(manager->NewShape());
    std::unique_ptr<KFbxCluster> cluster(manager->NewCluster());
    std::unique_ptr<KFbxPose> pose(manager->NewPose("Pose::Bind", true));
    std::unique_ptr<KFbxDeformer> deformer(manager->NewDeformer("SubDeformer::Arm", "Cluster"));
    ASSERT_TRUE(shape && cluster && pose && deformer);
    EXPECT_STREQ(pose->GetName(), "Pose::Bind");
    EXPECT_EQ(manager->NewPose(nullptr, true), nullptr);
    EXPECT_EQ(manager->GetShapeCount() + manager->GetClusterCount() + manager->GetPoseCount() +
                  manager->GetDeformerCount(),
              0);
    EXPECT_FALSE(manager->DestroyPose(pose.get()));
}

TEST(KFbxManagerTeardown, DestroyingAnObjectTakesItOutOfEveryScene) {
    FullManager full;
    ASSERT_TRUE(full.IsWhole());
    KFbxManager& manager = *full.m_manager;
    KFbxSceneLists* lists = full.m_scenes[1]->GetSceneLists();

    ASSERT_TRUE(manager.DestroyPose(full.m_bindPose));
    for (KFbxScene* scene : full.m_scenes) {
        ASSERT_EQ(scene->GetPoseCount(), 1);
        EXPECT_TRUE(scene->GetPose(0)->IsRestPose());
    }
    EXPECT_EQ(lists->GetDeformerCount(0), 2);
    ASSERT_TRUE(manager.DestroyDeformer(full.m_clusterDeformer));
    ASSERT_EQ(lists->GetDeformerCount(0), 1);
    EXPECT_EQ(lists->GetDeformer(0, 0), full.m_skin);
    ASSERT_TRUE(manager.DestroyCluster(full.m_cluster));
    EXPECT_EQ(full.m_mesh->GetClusterCount(), 0);
    EXPECT_FALSE(manager.DestroyCluster(full.m_cluster));
    EXPECT_EQ(manager.GetError().GetErrorCode(), KFbxManager::kObjectNotFound);
    ASSERT_TRUE(manager.DestroyMaterial(full.m_material));
    EXPECT_EQ(lists->GetMaterialCount(), 0);

    // The purge alone leaves the object with the manager.
    KFbxPose* rest = full.m_scenes[0]->GetPose(0);
    manager.PurgeObject(rest);
    manager.PurgeObject(nullptr);
    EXPECT_EQ(full.m_scenes[0]->GetPoseCount(), 0);
    EXPECT_EQ(manager.FindPose("Pose::Rest"), rest);
}

// A material, texture, video or deformer that goes away leaves every scene's lists that hold
// it, those of another manager's scene too, which none of its manager's nodes reaches; lists
// gone before are not asked.
TEST(KFbxManagerTeardown, AnObjectGoingAwayLeavesTheListsOfEveryScene) {
    std::unique_ptr<KFbxManager> manager(KFbxManager::Create());
    std::unique_ptr<KFbxManager> other(KFbxManager::Create());
    KFbxScene* gone = manager->CreateScene();
    KFbxScene* elsewhere = other->CreateScene();
    KFbxMaterial* material = manager->CreateMaterial("Shared");
    KFbxDeformer* skin = manager->CreateDeformer("Skin", "Skin");
    ASSERT_TRUE(gone && elsewhere && material && skin);
    KFbxSceneLists* lists = elsewhere->GetSceneLists();
    ASSERT_TRUE(gone->GetSceneLists()->AddMaterial(material));
    ASSERT_TRUE(lists->AddMaterial(material));
    ASSERT_TRUE(lists->AddMaterial(material));
    ASSERT_TRUE(elsewhere->AddDeformer(skin));
    ASSERT_TRUE(manager->DestroyScene(gone));

    ASSERT_TRUE(manager->DestroyMaterial(material));
    EXPECT_EQ(lists->GetMaterialCount(), 0);
    ASSERT_TRUE(manager->DestroyDeformer(skin));
    EXPECT_EQ(lists->GetDeformerCount(0), 0);
}

// The services run from program start, before any manager; managers come and go without
// stopping them.
TEST(KFbxManagerServices, RunFromProgramStartWhateverManagersDo) {
    KMemoryPool* pool = KMemoryPool::GetDefaultPool();
    ASSERT_NE(nullptr, pool);
    auto first = NewManager();
    auto second = NewManager();
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    first.reset();
    EXPECT_EQ(pool, KMemoryPool::GetDefaultPool());
    second.reset();
    EXPECT_EQ(pool, KMemoryPool::GetDefaultPool());
    // A manager on the stack counts the same way.
    {
        KFbxManager onStack;
        EXPECT_NE(nullptr, onStack.CreateUserProperty("x", "Real", ""));
    }
    EXPECT_EQ(pool, KMemoryPool::GetDefaultPool());
}

}  // namespace
