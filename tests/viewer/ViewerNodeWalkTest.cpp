// The listing's node walk: order, the context handed to children, any depth.
#include "viewer/ViewerNodeWalk.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A node of a tree built for the walk alone, so that a very deep one is cheap to make.
struct TreeNode {
    std::string m_name;
    std::vector<std::unique_ptr<TreeNode>> m_children;

    int GetChildCount() const { return static_cast<int>(m_children.size()); }
    TreeNode* GetChild(int index) const { return m_children[static_cast<size_t>(index)].get(); }
    TreeNode* Add(const std::string& name) {
        m_children.push_back(std::make_unique<TreeNode>());
        m_children.back()->m_name = name;
        return m_children.back().get();
    }
};

TEST(ViewerNodeWalkTest, NodesBeforeTheirChildrenInIndexOrderWithTheirParentsContext) {
    TreeNode root{"R", {}};
    TreeNode* a = root.Add("A");
    a->Add("A1")->Add("A11");
    a->Add("A2");
    root.Add("B");
    std::string visits;
    EXPECT_TRUE(viewer::detail::WalkDepthFirst(root, 0, [&visits](TreeNode& node, int depth) {
        visits += node.m_name + ":" + std::to_string(depth) + " ";
        return depth + 1;
    }));
    EXPECT_EQ("R:0 A:1 A1:2 A11:3 A2:2 B:1 ", visits);
}

TEST(ViewerNodeWalkTest, AChainFarDeeperThanTheStackWalks) {
    constexpr int kDepth = 300000;
    TreeNode root{"0", {}};
    TreeNode* last = &root;
    for (int i = 1; i < kDepth; ++i) {
        last = last->Add("");
    }
    int visited = 0;
    int deepest = 0;
    EXPECT_TRUE(viewer::detail::WalkDepthFirst(root, 0, [&](TreeNode&, int depth) {
        ++visited;
        deepest = std::max(deepest, depth);
        return depth + 1;
    }));
    EXPECT_EQ(kDepth, visited);
    EXPECT_EQ(kDepth - 1, deepest);
    // Taken apart from the bottom up: the tree's own destructor would recurse.
    std::vector<std::unique_ptr<TreeNode>> chain;
    for (TreeNode* node = &root; !node->m_children.empty(); node = chain.back().get()) {
        chain.push_back(std::move(node->m_children.back()));
        node->m_children.clear();
    }
}

}  // namespace
