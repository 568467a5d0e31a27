// KFbxExporter: what it keeps, and the manager's New operations that linking the reader enables.
#include "reader/KFbxExporter.h"

#include <gtest/gtest.h>

#include <memory>

#include "reader/KFbxImageHandlerRegistry.h"
#include "reader/KFbxImporter.h"
#include "scene/KFbxManager.h"

namespace {

TEST(KFbxExporterTest, InitializeKeepsTheName) {
    std::unique_ptr<KFbxManager> manager(KFbxManager::Create());
    std::unique_ptr<KFbxExporter> exporter(manager->NewExporter());  // the caller owns it
    ASSERT_NE(nullptr, exporter);
    EXPECT_TRUE(exporter->Initialize("out.fbx"));
    EXPECT_STREQ("out.fbx", exporter->GetFileName().Buffer());
    EXPECT_EQ(-1, exporter->GetLastErrorID());
}

TEST(KFbxExporterTest, TheManagerMakesAndKeepsImportersAndRegistries) {
    std::unique_ptr<KFbxManager> manager(KFbxManager::Create());
    KFbxImporter* importer = manager->CreateImporter();
    ASSERT_NE(nullptr, importer);
    EXPECT_EQ(manager.get(), importer->GetManager());
    KFbxImageHandlerRegistry* registry = manager->CreateImageHandlerRegistry();
    ASSERT_NE(nullptr, registry);
    EXPECT_EQ(manager.get(), registry->GetOwner());
    EXPECT_EQ(1, manager->GetImageHandlerRegistryCount());
    // Using the importer links its file, whose static initialiser gives the manager the table.
    EXPECT_FALSE(importer->Initialize(""));
    EXPECT_TRUE(manager->DestroyImporter(importer));
    EXPECT_FALSE(manager->DestroyImporter(importer));
}

}  // namespace
