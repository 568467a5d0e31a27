// Tests of KFbxManager: names, the lists and their Create/Destroy/Find, the reading layer's
// factory, teardown, and the library services.
#include "scene/KFbxManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <new>
#include <string>

#include "foundation/KMemoryPool.h"
#include "foundation/KProperty.h"
#include "scene/KFbxIOFactory.h"
#include "scene/KFbxNode.h"
#include "scene/KFbxNodeAttribute.h"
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
    KFbxImporter* other = manager->CreateImporter();
    EXPECT_EQ(2, manager->GetImporterCount());
    EXPECT_EQ(other, manager->GetImporter(1));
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
