// Test helpers of the node tests: a manager for each test and a node maker.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "scene/KFbxManager.h"
#include "scene/KFbxNode.h"

namespace scenetest {

class NodeFixture : public ::testing::Test {
protected:
    void SetUp() override {
        m_manager.reset(KFbxManager::Create());
        ASSERT_NE(m_manager, nullptr);
    }
    KFbxNode* Node(const char* name) {
        KFbxNode* node = m_manager->CreateNode(name);
        EXPECT_NE(node, nullptr);
        return node;
    }
    std::unique_ptr<KFbxManager> m_manager;
};

}  // namespace scenetest
