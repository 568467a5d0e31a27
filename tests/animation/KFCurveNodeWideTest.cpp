// Tests of KFCurveNode searches in trees of many children: every search answers as a walk over the tree does, whatever was added, removed, cleared, renamed or moved before it.
#include "animation/KFCurveNode.h"

#include "foundation/KDataType.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

char Fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(const char* left, const std::string& right)
{
    if (std::strlen(left) != right.size()) {
        return false;
    }
    for (size_t i = 0; i < right.size(); ++i) {
        if (Fold(left[i]) != Fold(right[i])) {
            return false;
        }
    }
    return true;
}

const KDataType* TransformTypeOf(const std::string& segment)
{
    return segment == "T" ? KDataType::DTLclTranslation()
           : segment == "R" ? KDataType::DTLclRotation()
           : segment == "S" ? KDataType::DTLclScaling()
                            : nullptr;
}

// The search as the tree reads: the first node below `node`, depth first in child order, whose
// name matches the segment (ASCII case ignored) or whose data type its one letter stands for.
const KFCurveNode* WalkSegment(const KFCurveNode* node, const std::string& segment)
{
    const KDataType* type = TransformTypeOf(segment);
    for (int i = 0; i < node->GetCount(); ++i) {
        const KFCurveNode* child = node->Get(i);
        if (SameName(child->GetName(), segment) || (type && child->GetDataType() == type)) {
            return child;
        }
        if (const KFCurveNode* inside = WalkSegment(child, segment)) {
            return inside;
        }
    }
    return nullptr;
}

const KFCurveNode* WalkPath(const KFCurveNode* node, const std::string& path)
{
    size_t start = 0;
    for (;;) {
        const size_t slash = path.find('/', start);
        node = WalkSegment(node, path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (!node || slash == std::string::npos) {
            return node;
        }
        start = slash + 1;
    }
}

int WalkIndex(const KFCurveNode* node, const std::string& name)
{
    for (int i = 0; i < node->GetCount(); ++i) {
        if (SameName(node->Get(i)->GetName(), name)) {
            return i;
        }
    }
    return -1;
}

// Names drawn from a small set, so that many nodes share one, in either case.
const char* const kNames[] = {"a", "B", "b", "T", "t", "R", "S", "X", "Y", "Z", "Visibility", "visibility",
                              "", "Lcl Translation", "p1", "P1", "p2", "long channel name past sixteen bytes"};

class WideTree {
public:
    explicit WideTree(uint32_t seed) : m_random(seed), m_root(KFCurveNode::Create("Defaults", nullptr, 0, 0)) {
        m_nodes.push_back(m_root.get());
    }

    KFCurveNode& Root() { return *m_root; }

    std::string Name() { return kNames[m_random() % (sizeof kNames / sizeof kNames[0])]; }

    KFCurveNode* NewNode() {
        const std::string name = Name();
        KDataType* type = nullptr;
        switch (m_random() % 8) {
            case 0: type = KDataType::DTLclTranslation(); break;
            case 1: type = KDataType::DTLclRotation(); break;
            case 2: type = KDataType::DTLclScaling(); break;
            default: break;
        }
        return KFCurveNode::Create(name.c_str(), type, 0, 0);
    }

    // A holder: the root most often (it grows past the size from which a node keeps an index),
    // else any node of the tree.
    KFCurveNode* Holder() {
        Refresh();
        return m_random() % 3 == 0 ? m_nodes[m_random() % m_nodes.size()] : m_root.get();
    }

    // One change to the tree.
    void Change() {
        KFCurveNode* holder = Holder();
        const int count = holder->GetCount();
        switch (m_random() % 16) {
            case 0:
                if (count > 0) {
                    holder->Delete(static_cast<int>(m_random() % count));
                }
                break;
            case 1:
                if (count > 0) {
                    // Taken out, then put back at the end.
                    KFCurveNode* child = holder->Get(static_cast<int>(m_random() % count));
                    holder->Remove(holder->GetChildIndex(child));
                    holder->Add(child);
                }
                break;
            case 2:
                if (count > 0 && m_random() % 4 == 0) {
                    holder->Get(static_cast<int>(m_random() % count))->Clear();
                }
                break;
            case 3:
                if (count > 0) {
                    delete holder->Get(static_cast<int>(m_random() % count));  // leaves its parent itself
                }
                break;
            case 4:
                if (count > 0 && holder != m_root.get()) {
                    // A copy of a whole subtree added elsewhere.
                    m_root->Add(holder->Get(static_cast<int>(m_random() % count))->Clone(false));
                }
                break;
            default: {
                // Grows wider than deeper: a child with children of its own now and then.
                KFCurveNode* child = NewNode();
                holder->Add(child);
                for (int i = 0; m_random() % 3 == 0 && i < 3; ++i) {
                    child->Add(NewNode());
                }
                break;
            }
        }
    }

    // Every search of a one-, two- or three-segment path of the set, and every index by name, as
    // the walk finds them.
    void ExpectSearchesAsWalks(const char* when) {
        Refresh();
        for (const char* first : kNames) {
            EXPECT_EQ(m_root->Find(first), WalkPath(m_root.get(), first)) << when << ": \"" << first << '"';
            EXPECT_EQ(m_root->FindIndex(first), WalkIndex(m_root.get(), first)) << when << ": \"" << first << '"';
            for (const char* second : {"X", "t", "p1", "Visibility", ""}) {
                const std::string path = std::string(first) + "/" + second;
                EXPECT_EQ(m_root->Find(path.c_str()), WalkPath(m_root.get(), path)) << when << ": \"" << path << '"';
            }
        }
        for (KFCurveNode* node : m_nodes) {
            for (const char* name : {"a", "T", "X", "p2"}) {
                EXPECT_EQ(node->Find(name), WalkPath(node, name)) << when;
                EXPECT_EQ(node->FindIndex(name), WalkIndex(node, name)) << when;
            }
        }
    }

private:
    // Every node of the tree, depth first.
    void Refresh() {
        m_nodes.clear();
        std::vector<KFCurveNode*> stack{m_root.get()};
        while (!stack.empty()) {
            KFCurveNode* node = stack.back();
            stack.pop_back();
            m_nodes.push_back(node);
            for (int i = 0; i < node->GetCount(); ++i) {
                stack.push_back(node->Get(i));
            }
        }
    }

    std::mt19937 m_random;
    std::unique_ptr<KFCurveNode> m_root;
    std::vector<KFCurveNode*> m_nodes;
};

TEST(KFCurveNodeWideTest, SearchesOfWideTreesAnswerAsAWalkThroughEveryChange)
{
    for (const uint32_t seed : {1u, 2u, 3u, 4u}) {
        WideTree tree(seed);
        for (int step = 0; step < 600; ++step) {
            tree.Change();
            if (step % 50 == 49) {
                tree.ExpectSearchesAsWalks(("seed " + std::to_string(seed) + ", step " + std::to_string(step)).c_str());
            }
        }
        // A copy of the whole tree searches as the tree does.
        std::unique_ptr<KFCurveNode> copy(tree.Root().Clone(false));
        for (const char* name : kNames) {
            const KFCurveNode* found = copy->Find(name);
            const KFCurveNode* walked = WalkPath(copy.get(), name);
            EXPECT_EQ(found, walked) << name;
        }
    }
}

// Changes that the counts of a wide node cannot follow: the node then searches by the walk.
TEST(KFCurveNodeWideTest, WideNodesSearchAsAWalkAfterSortedInsertionsMovesAndReferenceOnlyHolders)
{
    struct Case {
        const char* m_name;
        void (*m_change)(KFCurveNode& root, KFCurveNode& inner, KFCurveNode& other);
    };
    const Case cases[] = {
        {"a sorted insertion under a child", [](KFCurveNode&, KFCurveNode& inner, KFCurveNode&) {
             inner.AddSorted(KFCurveNode::Create("q", nullptr, 0, 0));
         }},
        {"a child added to another node as well", [](KFCurveNode&, KFCurveNode& inner, KFCurveNode& other) {
             other.Add(inner.Get(0));
         }},
        {"a child made reference-only", [](KFCurveNode&, KFCurveNode& inner, KFCurveNode&) {
             inner.SetFlags(inner.GetFlags() | KFCurveNode::kFlagReferenceOnly);
         }},
        {"a sorted insertion into the wide node", [](KFCurveNode& root, KFCurveNode&, KFCurveNode&) {
             root.AddSorted(KFCurveNode::Create("Q", nullptr, 0, 0));
         }},
    };
    for (const Case& c : cases) {
        std::unique_ptr<KFCurveNode> root(KFCurveNode::Create("Defaults", nullptr, 0, 0));
        std::unique_ptr<KFCurveNode> other(KFCurveNode::Create("Other", nullptr, 0, 0));
        KFCurveNode* inner = KFCurveNode::Create("inner", nullptr, 0, 0);
        root->Add(inner);
        inner->Add(KFCurveNode::Create("x", nullptr, 0, 0));
        for (int i = 0; i < 200; ++i) {
            root->Add(KFCurveNode::Create(("c" + std::to_string(i)).c_str(), nullptr, 0, 0));
        }
        c.m_change(*root, *inner, *other);
        // Names made below the child from now on.
        KFCurveNode* late = KFCurveNode::Create("c150", nullptr, 0, 0);
        inner->Get(0)->Add(late);
        KFCurveNode* lateQ = KFCurveNode::Create("q", nullptr, 0, 0);
        inner->Get(0)->Add(lateQ);
        for (const char* name : {"c150", "q", "Q", "x", "c7", "inner", "none"}) {
            EXPECT_EQ(root->Find(name), WalkPath(root.get(), name)) << c.m_name << ": " << name;
            EXPECT_EQ(root->FindIndex(name), WalkIndex(root.get(), name)) << c.m_name << ": " << name;
        }
        // Nodes held twice or by reference are let go of before the trees end.
        if (other->GetCount() > 0) {
            other->Remove(0);
        }
        if (inner->IsReferenceOnly()) {
            inner->SetFlags(inner->GetFlags() & ~KFCurveNode::kFlagReferenceOnly);
        }
    }
}

}  // namespace
