// Tests of KFCurveNode: ownership, search by path and data type, clones, copies and notifications.
#include "animation/KFCurveNode.h"

#include "animation/KFCurve.h"
#include "foundation/KDataType.h"
#include "foundation/KProperty.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int64_t kSecond = KTime::kTicksPerSecond;

// Counts the destroy events that curves send to a callback.
struct CurveDestroyCounter {
    int m_destroyed = 0;
    static void OnChange(KFCurve*, KFCurveChange* change, void* object)
    {
        if (change->m_eventMask & KFCurve::kEventDestroy) {
            ++static_cast<CurveDestroyCounter*>(object)->m_destroyed;
        }
    }
    void Watch(KFCurve* curve) { curve->AddCallback(&CurveDestroyCounter::OnChange, this); }
};

KFCurveNode* AddChild(KFCurveNode* parent, const char* name, KDataType* dataType = nullptr, int layerType = 0)
{
    KFCurveNode* child = KFCurveNode::Create(name, dataType, layerType, 0);
    parent->Add(child);
    return child;
}

// X, Y, Z leaves, each with a curve holding one key at `firstSecond` and one a second later.
void AddXyz(KFCurveNode* parent, int firstSecond)
{
    for (const char* name : {"X", "Y", "Z"}) {
        KFCurveNode* leaf = parent->FindOrCreate(name, true);
        leaf->GetCurve()->AppendKeyFast(KTime(firstSecond * kSecond), 1.0f);
        leaf->GetCurve()->AppendKeyFast(KTime((firstSecond + 1) * kSecond), 2.0f);
    }
}

// "Defaults" / "Transform" / {"Lcl Translation", "Lcl Rotation", "Lcl Scaling"} / {X, Y, Z},
// the channel nodes carrying the transform data types, plus a "Visibility" leaf.
struct TransformTree {
    TransformTree()
    {
        m_root = KFCurveNode::Create("Defaults", nullptr, 0, 0);
        m_transform = AddChild(m_root, "Transform");
        m_translation = AddChild(m_transform, "Lcl Translation", KDataType::DTLclTranslation(), 1);
        m_rotation = AddChild(m_transform, "Lcl Rotation", KDataType::DTLclRotation(), 2);
        m_scaling = AddChild(m_transform, "Lcl Scaling", KDataType::DTLclScaling(), 3);
        AddXyz(m_translation, 0);
        AddXyz(m_rotation, 2);
        AddXyz(m_scaling, 4);
        m_visibility = AddChild(m_root, "Visibility", KDataType::DTVisibility(), 1);
    }
    ~TransformTree() { delete m_root; }
    TransformTree(const TransformTree&) = delete;
    TransformTree& operator=(const TransformTree&) = delete;

    KFCurveNode* m_root;
    KFCurveNode* m_transform;
    KFCurveNode* m_translation;
    KFCurveNode* m_rotation;
    KFCurveNode* m_scaling;
    KFCurveNode* m_visibility;
};

// Node change events seen by a callback, in order, with the user value that came with them.
struct NodeEventLog {
    std::vector<unsigned int> m_events;
    std::vector<int> m_callers;
};

struct LoggingCallback {
    NodeEventLog* m_log;
    int m_id;
    static void OnChange(KFCurveNode*, KFCurveNodeChange* change, void* userValue)
    {
        auto* self = static_cast<LoggingCallback*>(userValue);
        self->m_log->m_events.push_back(change->m_eventMask);
        self->m_log->m_callers.push_back(self->m_id);
    }
};

}  // namespace

TEST(KFCurveNodeTest, CreateSetsNamesTypesAndDefaults)
{
    KFCurveNode* node = KFCurveNode::Create("Lcl Rotation", KDataType::DTLclRotation(), 2, 3);
    ASSERT_NE(node, nullptr);
    EXPECT_STREQ(node->GetName(), "Lcl Rotation");
    EXPECT_STREQ(node->GetUserName(), "Lcl Rotation");
    EXPECT_EQ(node->GetDataType(), KDataType::DTLclRotation());
    EXPECT_EQ(node->GetLayerType(), 2);
    EXPECT_EQ(node->GetLayerId(), 3);
    EXPECT_EQ(node->GetFlags(), 0x60);
    EXPECT_FALSE(node->IsReferenceOnly());
    EXPECT_EQ(node->GetLayerRoot(), node);
    EXPECT_EQ(node->GetCurve(), nullptr);
    EXPECT_EQ(node->GetCount(), 0);
    EXPECT_EQ(node->GetParent(), nullptr);
    EXPECT_EQ(node->GetReferenceCount(), 0);
    delete node;

    // Time-warp nodes have no user name; a null name reads as empty.
    KFCurveNode* warp = KFCurveNode::Create("Warp", KDataType::DTTimeWarp(), 0, 0);
    EXPECT_STREQ(warp->GetUserName(), "");
    EXPECT_FALSE(warp->GetNameRecord()->IsUserNameOK());
    delete warp;
    KFCurveNode* unnamed = KFCurveNode::Create(nullptr, nullptr, 0, 0);
    EXPECT_STREQ(unnamed->GetName(), "");
    delete unnamed;

    // User names set in turn: one equal to the name, others, its own text, null.
    KFCurveNode* named = KFCurveNode::Create("T", nullptr, 0, 0);
    const struct {
        const char* m_set;
        const char* m_expected;
        bool m_ok;
    } steps[] = {{"Other", "Other", true}, {"T", "T", true}, {nullptr, "", false}, {"", "", true}, {"U", "U", true}};
    for (const auto& step : steps) {
        named->SetUserName(step.m_set);
        EXPECT_STREQ(named->GetUserName(), step.m_expected) << (step.m_set ? step.m_set : "(null)");
        EXPECT_EQ(named->GetNameRecord()->IsUserNameOK(), step.m_ok);
    }
    named->SetUserName(named->GetUserName());
    EXPECT_STREQ(named->GetUserName(), "U");
    EXPECT_STREQ(named->GetName(), "T");
    delete named;

    // Names of any length read back whole, as do user names equal to them.
    for (const std::string& name : {std::string(15, 'n'), std::string(16, 'n'), std::string(23, 'n'),
                                    std::string(24, 'n'), std::string(300, 'n')}) {
        KFCurveNode* node = KFCurveNode::Create(name.c_str(), nullptr, 0, 0);
        EXPECT_EQ(node->GetName(), name);
        EXPECT_EQ(node->GetUserName(), name);
        node->SetUserName(name.c_str());
        EXPECT_EQ(node->GetUserName(), name);
        delete node;
    }
}

TEST(KFCurveNodeTest, FindFollowsPathsNamesAndTransformDataTypes)
{
    TransformTree tree;
    KFCurveNode* rotationX = tree.m_rotation->Get(0);
    KFCurveNode* translationY = tree.m_translation->Get(1);
    KFCurveNode* plainR = AddChild(tree.m_root, "R");  // no data type: found by name only

    struct Case {
        const char* m_path;
        KFCurveNode* m_expected;
    };
    const Case cases[] = {
        {"Transform/Lcl Rotation/X", rotationX},
        {"transform/LCL ROTATION/x", rotationX},  // names ignore case
        {"Transform/R/X", rotationX},             // "R" also matches by data type
        {"R/X", rotationX},                       // segments need not be direct children
        {"T/Y", translationY},
        {"S", tree.m_scaling},
        {"Y", translationY},                      // depth-first: the first Y in child order
        {"r", plainR},                            // lower case: name rule only, not the data type
        {"t", nullptr},
        {"Transform/Missing", nullptr},
        {"Transform/", nullptr},                  // an empty segment needs a child with an empty name
        {"", nullptr},
        {"Visibility", tree.m_visibility},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tree.m_root->Find(c.m_path), c.m_expected) << c.m_path;
    }
    EXPECT_EQ(tree.m_root->Find(nullptr), nullptr);

    KFCurveNode* empty = AddChild(tree.m_transform, "");
    EXPECT_EQ(tree.m_root->Find("Transform/"), empty);
}

// Searches step over the subtrees whose summed-up names rule a segment out: each must still find
// what a walk finds, also once the tree or a bound property's name has changed.
TEST(KFCurveNodeTest, SearchesAfterAMissFindWhatAWalkFinds)
{
    KProperty property;
    property.Rename("Bound", false);
    KProperty crowd[10];
    TransformTree tree;
    KFCurveNode* root = tree.m_root;
    KFCurveNode* rotationZ = tree.m_rotation->Get(2);
    KFCurveNode* deep = AddChild(rotationZ, "Deep Leaf");
    KFCurveNode* bound = AddChild(tree.m_visibility, "Stored");
    bound->SetProperty(&property);

    struct Step {
        const char* m_path;
        KFCurveNode* m_expected;
    };
    const Step steps[] = {
        {"Missing", nullptr},
        {"Deep Leaf", deep},               // only a deep descendant has it
        {"dEEP lEAF", deep},
        {"Deep Lea", nullptr},
        {"Deep Leaf/X", nullptr},
        {"T", tree.m_translation},         // one letter: by data type
        {"R/Z", rotationZ},
        {"S", tree.m_scaling},
        {"t", nullptr},
        {"z", tree.m_translation->Get(2)},
        {"Bound", bound},                  // a bound channel answers its property's name
        {"Stored", nullptr},
        {"", nullptr},
        {"Transform/Missing", nullptr},    // a miss below another node
        {"Visibility", tree.m_visibility},
        {"Transform/Visibility", nullptr},
        {"Transform/DEEP LEAF", deep},
    };
    for (const Step& step : steps) {
        EXPECT_EQ(root->Find(step.m_path), step.m_expected) << step.m_path;
    }

    // Changes after a miss: a new channel, a renamed property, a channel deleted.
    EXPECT_EQ(root->Find("Late"), nullptr);
    KFCurveNode* late = AddChild(tree.m_translation->Get(0), "Late");
    EXPECT_EQ(root->Find("late"), late);
    EXPECT_EQ(root->Find("Missing"), nullptr);
    property.Rename("Renamed", false);
    EXPECT_EQ(root->Find("Renamed"), bound);
    EXPECT_EQ(root->Find("Bound"), nullptr);
    tree.m_translation->Get(0)->DeleteChild(late);
    EXPECT_EQ(root->Find("Late"), nullptr);

    // More bound channels than are compared one by one: a rename is still seen.
    for (KProperty& member : crowd) {
        AddChild(tree.m_scaling, "Member")->SetProperty(&member);
        member.Rename("Member", false);
    }
    EXPECT_EQ(root->Find("Missing"), nullptr);
    crowd[9].Rename("Last", false);
    EXPECT_EQ(root->Find("Last"), tree.m_scaling->Get(tree.m_scaling->GetCount() - 1));
}

// The one-segment search by its rules, walking every node.
KFCurveNode* WalkFor(const KFCurveNode* node, const std::string& segment)
{
    const KDataType* transform = segment == "T"   ? KDataType::DTLclTranslation()
                                 : segment == "R" ? KDataType::DTLclRotation()
                                 : segment == "S" ? KDataType::DTLclScaling()
                                                  : nullptr;
    for (int i = 0; i < node->GetCount(); ++i) {
        KFCurveNode* child = node->Get(i);
        const std::string name = child->GetName();
        const bool sameName = name.size() == segment.size() &&
                              std::equal(name.begin(), name.end(), segment.begin(), [](char a, char b) {
                                  return std::tolower(static_cast<unsigned char>(a)) ==
                                         std::tolower(static_cast<unsigned char>(b));
                              });
        if (sameName || (transform != nullptr && child->GetDataType() == transform)) {
            return child;
        }
        if (KFCurveNode* inside = WalkFor(child, segment)) {
            return inside;
        }
    }
    return nullptr;
}

// The first child of `name` by a plain pass, ignoring ASCII case; -1 when none.
int WalkForIndex(const KFCurveNode* node, const std::string& name)
{
    for (int i = 0; i < node->GetCount(); ++i) {
        const std::string childName = node->Get(i)->GetName();
        if (childName.size() == name.size() &&
            std::equal(childName.begin(), childName.end(), name.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
            })) {
            return i;
        }
    }
    return -1;
}

// Names made below a node reach every search from above it, however the node is held: by a
// reference-only node, through a sorted insertion, by a holder it was taken from by another
// parent; holders of few children and of many (which search through an index of names). And
// a tree grown and pruned at random answers as a walk does.
TEST(KFCurveNodeTest, SearchesSeeNamesMadeBelowEveryHolder)
{
    for (const int fillers : {0, 40}) {
        SCOPED_TRACE(fillers);
        TransformTree tree;
        KFCurveNode* view = KFCurveNode::Create("View", nullptr, 0, 0);
        view->SetFlags(view->GetFlags() | KFCurveNode::kFlagReferenceOnly);
        view->Add(tree.m_rotation);
        KFCurveNode* sorted = KFCurveNode::Create("Sorted", nullptr, 0, 0);
        KFCurveNode* lone = KFCurveNode::Create("Lone", nullptr, 0, 0);
        sorted->AddSorted(lone);
        KFCurveNode* other = KFCurveNode::Create("Other", nullptr, 0, 0);
        KFCurveNode* moved = AddChild(tree.m_root, "Moved");
        for (KFCurveNode* holder : {view, sorted, other, tree.m_root}) {
            for (int i = 0; i < fillers; ++i) {
                const std::string name = "Filler " + std::to_string(i);
                // The reference-only view holds channels that the tree owns.
                if (holder == view) {
                    view->Add(AddChild(tree.m_visibility, name.c_str()));
                } else {
                    AddChild(holder, name.c_str());
                }
            }
            for (int search = 0; search < 3; ++search) {  // searched enough to be indexed, before the names exist
                EXPECT_EQ(holder->Find("Under Moved"), nullptr);
            }
        }
        moved->SetParent(other);  // still held by the root

        KFCurveNode* underView = AddChild(tree.m_rotation->Get(1), "Under View");
        KFCurveNode* underSorted = AddChild(lone, "Under Sorted");
        KFCurveNode* underMoved = AddChild(moved, "Under Moved");
        EXPECT_EQ(view->Find("Under View"), underView);
        EXPECT_EQ(sorted->Find("Under Sorted"), underSorted);
        EXPECT_EQ(tree.m_root->Find("Under Moved"), underMoved);
        EXPECT_EQ(other->Find("Under Moved"), nullptr);  // a parent by pointer only holds nothing

        moved->SetParent(tree.m_root);
        delete view;
        delete sorted;
        delete other;
    }

    // Adds (appended or sorted), deletes and moves of leaves over few names, half of them at the
    // root so that it holds many, each followed by searches for every name and the transform
    // letters, by path and among the children alone.
    const char* const names[] = {"A", "b", "B", "Ccc", "x", "X", "Lcl Translation", "Long channel name", "T", "r"};
    std::vector<std::string> segments(std::begin(names), std::end(names));
    segments.insert(segments.end(), {"R", "S", "t", "Missing", ""});
    KFCurveNode* root = KFCurveNode::Create("Defaults", nullptr, 0, 0);
    std::vector<KFCurveNode*> nodes{root};
    unsigned seed = 12345;
    auto next = [&seed](unsigned range) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % range;
    };
    KDataType* const types[] = {nullptr, KDataType::DTLclTranslation(), KDataType::DTLclRotation(), nullptr};
    for (int step = 0; step < 600; ++step) {
        KFCurveNode* parent = next(2) == 0 ? root : nodes[next(static_cast<unsigned>(nodes.size()))];
        const unsigned action = next(5);
        if (action == 0 && parent->GetCount() > 0) {
            KFCurveNode* child = parent->Get(static_cast<int>(next(static_cast<unsigned>(parent->GetCount()))));
            if (child->GetCount() == 0) {
                parent->DeleteChild(child);
                nodes.erase(std::find(nodes.begin(), nodes.end(), child));
            }
        } else if (action == 1 && parent->GetCount() > 0) {
            KFCurveNode* leaf = parent->Get(parent->GetCount() - 1);
            KFCurveNode* to = nodes[next(static_cast<unsigned>(nodes.size()))];
            if (leaf->GetCount() == 0 && to != leaf) {
                parent->Remove(parent->GetCount() - 1);
                to->Add(leaf);
            }
        } else if (action == 2 && parent == root) {
            KFCurveNode* child = KFCurveNode::Create(names[next(10)], types[next(4)], 0, 0);
            root->AddSorted(child);
            child->SetParent(root);
            nodes.push_back(child);
        } else {
            KFCurveNode* child = KFCurveNode::Create(names[next(10)], types[next(4)], 0, 0);
            parent->Add(child);
            nodes.push_back(child);
        }
        for (const std::string& segment : segments) {
            for (KFCurveNode* from : {root, nodes[next(static_cast<unsigned>(nodes.size()))]}) {
                ASSERT_EQ(from->Find(segment.c_str()), WalkFor(from, segment)) << "step " << step << ": " << segment;
                ASSERT_EQ(from->FindIndex(segment.c_str()), WalkForIndex(from, segment)) << "step " << step;
            }
        }
    }
    EXPECT_GT(root->GetCount(), 80);
    delete root;
}

TEST(KFCurveNodeTest, FindLeavesTheCallersTextUntouchedAndDoesNotBacktrack)
{
    KFCurveNode* root = KFCurveNode::Create("Root", nullptr, 0, 0);
    AddChild(AddChild(root, "A"), "X");
    KFCurveNode* q = AddChild(AddChild(AddChild(root, "B"), "X"), "Q");

    // The first X found lies under A and has no Q: the search fails rather than trying B's X.
    EXPECT_EQ(root->Find("X/Q"), nullptr);
    EXPECT_EQ(root->Find("B/X/Q"), q);

    char path[] = "B/X/Q";
    const char* readOnly = "B/X/Q";  // a literal: a write into it would fault
    EXPECT_EQ(root->Find(path), q);
    EXPECT_EQ(root->Find(readOnly), q);
    EXPECT_STREQ(path, "B/X/Q");
    delete root;
}

TEST(KFCurveNodeTest, NamesFoldOnlyAsciiLetters)
{
    KFCurveNode* root = KFCurveNode::Create("Root", nullptr, 0, 0);
    AddChild(root, "X");
    AddChild(root, "\xC9t\xE9");  // Latin-1 accented letters: not folded
    EXPECT_EQ(root->FindIndex("x"), 0);
    EXPECT_EQ(root->FindIndex("\xC9T\xE9"), 1);
    EXPECT_EQ(root->FindIndex("\xE9t\xE9"), -1);
    EXPECT_EQ(root->FindIndex("Y"), -1);
    EXPECT_EQ(root->FindIndex(nullptr), -1);
    delete root;
}

TEST(KFCurveNodeTest, AddSortedInsertsInCaseFoldedOrder)
{
    KFCurveNode* root = KFCurveNode::Create("Root", nullptr, 0, 0);
    for (const char* name : {"A", "B", "C"}) {
        root->AddSorted(KFCurveNode::Create(name, nullptr, 0, 0));
    }
    KFCurveNode* b = KFCurveNode::Create("b", nullptr, 0, 0);
    EXPECT_EQ(root->AddSorted(b), 1);  // before "B", which is not below it
    EXPECT_EQ(b->GetParent(), nullptr);
    // Letters fold to lower case, so '_' sorts before them.
    EXPECT_EQ(root->AddSorted(KFCurveNode::Create("_x", nullptr, 0, 0)), 0);
    EXPECT_EQ(root->AddSorted(KFCurveNode::Create("d", nullptr, 0, 0)), 5);
    EXPECT_EQ(root->AddSorted(nullptr), -1);
    EXPECT_EQ(root->Add(nullptr), -1);
    EXPECT_EQ(root->GetCount(), 6);
    delete root;  // children without a parent link are deleted all the same
}

TEST(KFCurveNodeTest, FindsChannelsByDataType)
{
    TransformTree tree;
    EXPECT_EQ(tree.m_transform->FindByDataType(KDataType::DTLclTranslation()), tree.m_translation);
    EXPECT_EQ(tree.m_root->FindByDataType(KDataType::DTLclRotation()), nullptr);  // not a child
    EXPECT_EQ(tree.m_root->FindRecursiveByDataType(KDataType::DTLclRotation()), tree.m_rotation);
    EXPECT_EQ(tree.m_root->FindRecursiveByDataType(KDataType::DTLclScaling()), tree.m_scaling);
    EXPECT_EQ(tree.m_root->FindRecursiveByDataType(KDataType::DTVisibility()), tree.m_visibility);
    EXPECT_EQ(tree.m_root->FindRecursiveByDataType(KDataType::DTTimeWarp()), nullptr);
    // Untyped children match a null data type.
    EXPECT_EQ(tree.m_root->FindByDataType(nullptr), tree.m_transform);
}

TEST(KFCurveNodeTest, IndexOperationsAreChecked)
{
    TransformTree tree;
    KFCurveNode* transform = tree.m_transform;
    EXPECT_EQ(transform->Get(-1), nullptr);
    EXPECT_EQ(transform->Get(3), nullptr);
    EXPECT_EQ(transform->Remove(3), 3);
    EXPECT_EQ(transform->Remove(-1), 3);
    transform->Delete(3);
    transform->Delete(-1);
    EXPECT_EQ(transform->GetCount(), 3);
    EXPECT_EQ(transform->GetChildIndex(tree.m_scaling), 2);
    EXPECT_EQ(transform->GetChildIndex(tree.m_visibility), -1);
    EXPECT_TRUE(tree.m_root->IsChild(tree.m_transform, false));
    EXPECT_FALSE(tree.m_root->IsChild(tree.m_scaling, false));
    EXPECT_TRUE(tree.m_root->IsChild(tree.m_scaling->Get(2), true));
    EXPECT_FALSE(tree.m_scaling->Get(2)->IsChild(tree.m_root, true));
}

TEST(KFCurveNodeTest, DeletingANodeDeletesItsSubtreeAndCurves)
{
    TransformTree tree;
    CurveDestroyCounter counter;
    for (KFCurveNode* channel : {tree.m_translation, tree.m_rotation, tree.m_scaling}) {
        for (int i = 0; i < 3; ++i) {
            counter.Watch(channel->Get(i)->GetCurve());
        }
    }

    // Delete by index: subtree and its three curves go.
    tree.m_transform->Delete(1);
    EXPECT_EQ(counter.m_destroyed, 3);
    EXPECT_EQ(tree.m_transform->GetCount(), 2);
    EXPECT_EQ(tree.m_root->Find("R"), nullptr);

    // Deleting a child directly takes it out of its parent's children.
    delete tree.m_scaling->Get(0);
    EXPECT_EQ(counter.m_destroyed, 4);
    EXPECT_EQ(tree.m_scaling->GetCount(), 2);
    EXPECT_STREQ(tree.m_scaling->Get(0)->GetName(), "Y");

    // DeleteChild by pointer.
    tree.m_transform->DeleteChild(tree.m_scaling);
    EXPECT_EQ(counter.m_destroyed, 6);
    EXPECT_EQ(tree.m_transform->GetCount(), 1);

    // Remove detaches without deleting.
    KFCurveNode* translation = tree.m_translation;
    EXPECT_EQ(tree.m_transform->Remove(0), 0);
    EXPECT_EQ(translation->GetParent(), nullptr);
    EXPECT_EQ(counter.m_destroyed, 6);
    delete translation;
    EXPECT_EQ(counter.m_destroyed, 9);
}

namespace {

// Names, in order, of the nodes whose curves a teardown destroyed.
struct CurveDestroyOrder {
    std::vector<std::string> m_names;
    struct Watch {
        CurveDestroyOrder* m_order;
        std::string m_name;
    };
    std::vector<std::unique_ptr<Watch>> m_watches;
    static void OnChange(KFCurve*, KFCurveChange* change, void* object)
    {
        auto* watch = static_cast<Watch*>(object);
        if (change->m_eventMask & KFCurve::kEventDestroy) {
            watch->m_order->m_names.push_back(watch->m_name);
        }
    }
    // Every curve of the subtree, each named by its node's path below `node`.
    void WatchTree(KFCurveNode* node, const std::string& path)
    {
        if (KFCurve* curve = node->GetCurve()) {
            m_watches.push_back(std::make_unique<Watch>(Watch{this, path}));
            curve->AddCallback(&OnChange, m_watches.back().get());
        }
        for (int i = 0; i < node->GetCount(); ++i) {
            WatchTree(node->Get(i), path + "/" + node->Get(i)->GetName());
        }
    }
};

}  // namespace

TEST(KFCurveNodeTest, TeardownGoesLastChildFirstAndEachCurveAfterItsChildren)
{
    // The same order whether the tree is deleted or cleared: children last first, depth first,
    // and a node's own curve after its children's.
    const std::vector<std::string> expected = {"/Z/B", "/Z/A", "/Z", "/Y", "/X", ""};
    for (bool clear : {false, true}) {
        KFCurveNode* root = KFCurveNode::Create("Root", nullptr, 0, 0);
        root->SetCurve(KFCurve::Create(), false);
        for (const char* name : {"X", "Y", "Z"}) {
            AddChild(root, name)->SetCurve(KFCurve::Create(), false);
        }
        KFCurveNode* z = root->Get(2);
        AddChild(z, "A")->SetCurve(KFCurve::Create(), false);
        AddChild(z, "B")->SetCurve(KFCurve::Create(), false);
        NodeEventLog log;
        LoggingCallback callback{&log, 1};
        ASSERT_TRUE(z->AddCallback(&LoggingCallback::OnChange, &callback));

        CurveDestroyOrder order;
        order.WatchTree(root, "");
        if (clear) {
            root->Clear();
            EXPECT_EQ(root->GetCount(), 0);
            EXPECT_EQ(root->GetCurve(), nullptr);
        }
        delete root;
        EXPECT_EQ(order.m_names, expected) << (clear ? "Clear" : "delete");
        EXPECT_EQ(log.m_events, (std::vector<unsigned int>{KFCurveNode::kEventNodeDestroyed}));
    }
}

TEST(KFCurveNodeTest, DeleteChildOfANodeOwnedElsewhereLeavesNoDanglingEntry)
{
    KFCurveNode* owner = KFCurveNode::Create("Owner", nullptr, 0, 0);
    KFCurveNode* other = KFCurveNode::Create("Other", nullptr, 0, 0);
    KFCurveNode* child = AddChild(owner, "Child");
    other->DeleteChild(child);  // not other's child: it leaves its own parent as it goes
    EXPECT_EQ(owner->GetCount(), 0);
    other->DeleteChild(nullptr);
    delete other;
    delete owner;
}

TEST(KFCurveNodeTest, ReferenceOnlyNodeNeitherParentsNorOwnsItsChildren)
{
    TransformTree tree;
    KFCurveNode* view = KFCurveNode::Create("View", nullptr, 0, 0);
    view->SetFlags(view->GetFlags() | KFCurveNode::kFlagReferenceOnly);
    ASSERT_TRUE(view->IsReferenceOnly());

    EXPECT_EQ(view->Add(tree.m_translation), 0);
    EXPECT_EQ(view->Add(tree.m_rotation), 1);
    EXPECT_EQ(view->Add(tree.m_scaling), 2);
    EXPECT_EQ(tree.m_rotation->GetParent(), tree.m_transform);
    EXPECT_EQ(view->Find("R/Z"), tree.m_rotation->Get(2));

    // Remove keeps the real parent.
    EXPECT_EQ(view->Remove(0), 2);
    EXPECT_EQ(tree.m_translation->GetParent(), tree.m_transform);

    // Delete still deletes; the node leaves its real parent as it goes.
    view->Delete(1);
    EXPECT_EQ(tree.m_transform->GetCount(), 2);
    EXPECT_EQ(tree.m_transform->FindByDataType(KDataType::DTLclScaling()), nullptr);

    // Deleting the view itself leaves the rotation alone.
    CurveDestroyCounter counter;
    counter.Watch(tree.m_rotation->Get(0)->GetCurve());
    delete view;
    EXPECT_EQ(counter.m_destroyed, 0);
    EXPECT_EQ(tree.m_root->Find("R/X"), tree.m_rotation->Get(0));
}

TEST(KFCurveNodeTest, FindOrCreateAndCurvesOnLeaves)
{
    KFCurveNode* root = KFCurveNode::Create("Root", nullptr, 0, 0);
    KFCurveNode* x = root->FindOrCreate("X", false);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->GetCurve(), nullptr);
    EXPECT_EQ(x->GetParent(), root);
    EXPECT_STREQ(x->GetUserName(), "X");
    EXPECT_EQ(root->FindOrCreate("x", true), x);  // found ignoring case, and given a curve
    ASSERT_NE(x->GetCurve(), nullptr);
    KFCurve* curve = x->GetCurve();
    EXPECT_EQ(root->FindOrCreate("X", true)->GetCurve(), curve);  // kept
    EXPECT_EQ(root->GetCount(), 1);

    KFCurveNode* group = root->FindOrCreate("Group", false);
    KFCurveNode* leaf = group->FindOrCreate("Leaf", false);
    root->CreateCurvesOnLeaves();
    EXPECT_EQ(group->GetCurve(), nullptr);
    EXPECT_NE(leaf->GetCurve(), nullptr);
    EXPECT_EQ(x->GetCurve(), curve);
    EXPECT_EQ(root->FindOrCreate(nullptr, true), nullptr);
    delete root;
}

TEST(KFCurveNodeTest, SetCurveReturnsOrDeletesTheOldCurveAndNotifies)
{
    KFCurveNode* node = KFCurveNode::Create("X", nullptr, 0, 0);
    NodeEventLog log;
    LoggingCallback callback{&log, 1};
    ASSERT_TRUE(node->AddCallback(&LoggingCallback::OnChange, &callback));

    KFCurve* first = KFCurve::Create();
    EXPECT_EQ(node->SetCurve(first, false), nullptr);
    EXPECT_EQ(node->SetCurve(first, true), nullptr);  // the present curve: nothing, no event
    EXPECT_EQ(log.m_events, (std::vector<unsigned int>{KFCurveNode::kEventCurveChanged}));

    KFCurve* second = KFCurve::Create();
    EXPECT_EQ(node->SetCurve(second, false), first);  // handed back to the caller
    delete first;

    CurveDestroyCounter counter;
    counter.Watch(second);
    node->ReplaceCurve(KFCurve::Create());
    EXPECT_EQ(counter.m_destroyed, 1);
    EXPECT_EQ(log.m_events.size(), 3u);
    EXPECT_EQ(node->GetChangeCounter(), 3);
    delete node;
    EXPECT_EQ(log.m_events.back(), KFCurveNode::kEventNodeDestroyed);
}

TEST(KFCurveNodeTest, KeyCountAndTimeSpanCoverTheSubtree)
{
    TransformTree tree;
    EXPECT_EQ(tree.m_root->GetKeyCount(true), 18);
    EXPECT_EQ(tree.m_rotation->GetKeyCount(false), 6);

    KTime start(10 * kSecond);
    KTime stop(-10 * kSecond);
    EXPECT_TRUE(tree.m_root->GetKeyTimeSpan(start, stop));
    EXPECT_EQ(start.Get(), 0);
    EXPECT_EQ(stop.Get(), 5 * kSecond);

    // Only widened: a span already wider stays.
    start = KTime(-kSecond);
    stop = KTime(9 * kSecond);
    EXPECT_TRUE(tree.m_rotation->GetKeyTimeSpan(start, stop));
    EXPECT_EQ(start.Get(), -kSecond);
    EXPECT_EQ(stop.Get(), 9 * kSecond);

    start = KTime(7);
    stop = KTime(8);
    EXPECT_FALSE(tree.m_visibility->GetKeyTimeSpan(start, stop));
    EXPECT_EQ(start.Get(), 7);
    EXPECT_EQ(stop.Get(), 8);
}

TEST(KFCurveNodeTest, CloneCopiesTheTreeAndItsCurves)
{
    TransformTree tree;
    tree.m_rotation->SetFlags(tree.m_rotation->GetFlags() | KFCurveNode::kFlagKeptByClone |
                              KFCurveNode::kFlagCacheAnyTime);
    KFCurveNode* warp = AddChild(tree.m_root, "Warp", KDataType::DTTimeWarp());

    KFCurveNode* clone = tree.m_root->Clone(false);
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(clone->GetNameRecord(), tree.m_root->GetNameRecord());
    EXPECT_EQ(clone->GetKeyCount(true), tree.m_root->GetKeyCount(true));
    KFCurveNode* rotation = clone->Find("R");
    ASSERT_NE(rotation, nullptr);
    EXPECT_STREQ(rotation->GetName(), "Lcl Rotation");
    EXPECT_EQ(rotation->GetLayerType(), 2);
    EXPECT_EQ(rotation->GetParent(), clone->Get(0));
    EXPECT_EQ(rotation->GetFlags(), 0x60 | KFCurveNode::kFlagKeptByClone);  // only bit 0x02 follows
    EXPECT_FALSE(clone->Find("Warp")->GetNameRecord()->IsUserNameOK());

    // The curves are copies: editing one leaves the other.
    KFCurve* copied = rotation->Get(0)->GetCurve();
    KFCurve* original = tree.m_rotation->Get(0)->GetCurve();
    ASSERT_NE(copied, original);
    EXPECT_EQ(copied->GetKey(1).GetTime().Get(), 3 * kSecond);
    copied->AppendKeyFast(KTime(9 * kSecond), 5.0f);
    EXPECT_EQ(original->GetKeyCount(), 2);
    // Nor are names shared.
    rotation->SetUserName("Changed");
    EXPECT_STREQ(tree.m_rotation->GetUserName(), "Lcl Rotation");
    delete clone;
    EXPECT_EQ(warp->GetParent(), tree.m_root);

    // With the copy constructor the name records are shared and the layer id is 0.
    KFCurveNode* shared = tree.m_transform->Clone(true);
    EXPECT_EQ(shared->GetNameRecord(), tree.m_transform->GetNameRecord());
    EXPECT_EQ(shared->Get(1)->GetNameRecord(), tree.m_rotation->GetNameRecord());
    EXPECT_EQ(shared->Get(1)->GetFlags(), 0x60);
    EXPECT_EQ(shared->GetKeyCount(false), 18);
    shared->Get(1)->SetUserName("Renamed");
    EXPECT_STREQ(tree.m_rotation->GetUserName(), "Renamed");
    delete shared;
    EXPECT_STREQ(tree.m_rotation->GetUserName(), "Renamed");  // the record outlives the copy
}

TEST(KFCurveNodeTest, CloneTreeWithEmptyCurvesAndALayerId)
{
    TransformTree tree;
    KFCurveNode* layer = tree.m_rotation->CloneTree(false, false, true, 2);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->GetLayerId(), 2);
    EXPECT_EQ(layer->GetLayerRoot(), tree.m_rotation);
    ASSERT_EQ(layer->GetCount(), 3);
    EXPECT_EQ(layer->Get(2)->GetLayerId(), 2);
    EXPECT_EQ(layer->Get(2)->GetLayerRoot(), tree.m_rotation->Get(2));
    ASSERT_NE(layer->Get(2)->GetCurve(), nullptr);
    EXPECT_EQ(layer->Get(2)->GetCurve()->GetKeyCount(), 0);
    EXPECT_EQ(layer->GetCurve(), nullptr);  // the source node has none
    delete layer;

    KFCurveNode* bare = tree.m_rotation->CloneTree(false, false, false, -1);
    EXPECT_EQ(bare->GetLayerId(), 0);
    EXPECT_EQ(bare->GetLayerRoot(), bare);
    EXPECT_EQ(bare->Get(0)->GetCurve(), nullptr);
    delete bare;
}

TEST(KFCurveNodeTest, CopyFromCopiesOrMovesCurvesByChildIndex)
{
    TransformTree source;
    KFCurveNode* target = KFCurveNode::Create("Lcl Translation", KDataType::DTLclTranslation(), 1, 0);
    KFCurveNode* x = target->FindOrCreate("X", true);  // has a curve: refilled
    KFCurveNode* y = target->FindOrCreate("Y", false); // has none: receives a copy
    KFCurve* xCurve = x->GetCurve();

    target->CopyFrom(source.m_rotation, false);
    EXPECT_EQ(target->GetLayerType(), 2);
    EXPECT_EQ(target->GetCount(), 2);  // children are neither created nor removed
    EXPECT_EQ(x->GetCurve(), xCurve);
    EXPECT_EQ(xCurve->GetKeyCount(), 2);
    EXPECT_EQ(xCurve->GetKey(0).GetTime().Get(), 2 * kSecond);
    ASSERT_NE(y->GetCurve(), nullptr);
    EXPECT_NE(y->GetCurve(), source.m_rotation->Get(1)->GetCurve());
    EXPECT_EQ(y->GetCurve()->GetKeyCount(), 2);
    EXPECT_NE(source.m_rotation->Get(0)->GetCurve(), nullptr);

    // Moving: the target's old curves go, the source is left without curves.
    CurveDestroyCounter counter;
    counter.Watch(xCurve);
    KFCurve* sourceZ = source.m_scaling->Get(0)->GetCurve();
    target->CopyFrom(source.m_scaling, true);
    EXPECT_EQ(counter.m_destroyed, 1);
    EXPECT_EQ(x->GetCurve(), sourceZ);
    EXPECT_EQ(source.m_scaling->Get(0)->GetCurve(), nullptr);
    EXPECT_EQ(source.m_scaling->Get(1)->GetCurve(), nullptr);
    EXPECT_NE(source.m_scaling->Get(2)->GetCurve(), nullptr);  // no partner in the target
    EXPECT_EQ(target->GetLayerType(), 3);

    // Copying a node's own content onto itself, or from nothing, changes nothing.
    target->CopyFrom(target, true);
    target->CopyFrom(nullptr, true);
    EXPECT_EQ(x->GetCurve(), sourceZ);
    delete target;
}

TEST(KFCurveNodeTest, LayerTypeChangesAddAndRemoveTheWChannel)
{
    TransformTree tree;
    KFCurveNode* rotation = tree.m_rotation;
    rotation->SetLayerType(4, nullptr);
    ASSERT_EQ(rotation->GetCount(), 4);
    KFCurveNode* w = rotation->Get(3);
    EXPECT_STREQ(w->GetName(), "W");
    EXPECT_EQ(w->GetDataType(), KDataType::DTNumber());
    ASSERT_NE(w->GetCurve(), nullptr);
    EXPECT_EQ(w->GetCurve()->GetKeyCount(), 0);
    rotation->SetLayerType(2, nullptr);
    EXPECT_EQ(rotation->GetCount(), 3);

    // CopyFrom applies the source's type, so a quaternion source gives the target its W.
    KFCurveNode* quaternion = rotation->Clone(false);
    quaternion->SetLayerType(4, nullptr);
    quaternion->Get(3)->GetCurve()->AppendKeyFast(KTime(0), 1.0f);
    rotation->CopyFrom(quaternion, false);
    ASSERT_EQ(rotation->GetCount(), 4);
    EXPECT_EQ(rotation->Get(3)->GetCurve()->GetKeyCount(), 1);
    delete quaternion;
}

TEST(KFCurveNodeTest, CallbacksRunLastFirstAndMayRemoveThemselvesOrDeleteTheNode)
{
    struct SelfRemover {
        int m_calls = 0;
        static void OnChange(KFCurveNode* node, KFCurveNodeChange*, void* userValue)
        {
            auto* self = static_cast<SelfRemover*>(userValue);
            ++self->m_calls;
            node->RemoveCallback(&SelfRemover::OnChange, self);
        }
    };
    struct Deleter {
        static void OnChange(KFCurveNode* node, KFCurveNodeChange* change, void*)
        {
            // The deletion's own destroyed event arrives with the pending curve event.
            if ((change->m_eventMask & KFCurveNode::kEventCurveChanged) &&
                !(change->m_eventMask & KFCurveNode::kEventNodeDestroyed)) {
                delete node;
            }
        }
    };

    KFCurveNode* node = KFCurveNode::Create("X", nullptr, 0, 0);
    node->NotifyChange(KFCurveNode::kEventLayersChanged);  // no change record: nothing
    EXPECT_EQ(node->GetChangeCounter(), 0);

    NodeEventLog log;
    LoggingCallback first{&log, 1};
    LoggingCallback second{&log, 2};
    SelfRemover remover;
    node->AddCallback(&LoggingCallback::OnChange, &first);
    node->AddCallback(&SelfRemover::OnChange, &remover);
    node->AddCallback(&LoggingCallback::OnChange, &second);
    node->NotifyChange(KFCurveNode::kEventTimeWarpChanged);
    node->NotifyChange(KFCurveNode::kEventLayersChanged);
    EXPECT_EQ(remover.m_calls, 1);
    EXPECT_EQ(log.m_callers, (std::vector<int>{2, 1, 2, 1}));
    EXPECT_EQ(log.m_events, (std::vector<unsigned int>{8, 8, 16, 16}));
    EXPECT_EQ(node->GetChangeRecord()->m_eventMask, 0u);

    // Paused: events gather, no call.
    node->GetChangeRecord()->m_enabled = false;
    node->NotifyChange(KFCurveNode::kEventCurveChanged);
    EXPECT_EQ(log.m_events.size(), 4u);
    EXPECT_EQ(node->GetChangeRecord()->m_eventMask, KFCurveNode::kEventCurveChanged);
    node->GetChangeRecord()->m_enabled = true;
    EXPECT_TRUE(node->RemoveCallback(&LoggingCallback::OnChange, &first));
    EXPECT_FALSE(node->RemoveCallback(&LoggingCallback::OnChange, &first));

    // The last registered runs first and deletes the node; nothing else runs after it.
    node->AddCallback(&Deleter::OnChange, nullptr);
    CurveDestroyCounter counter;
    KFCurve* curve = KFCurve::Create();
    counter.Watch(curve);
    node->SetCurve(curve, true);
    EXPECT_EQ(counter.m_destroyed, 1);
    // `second` ran once more, for the destroyed event sent by the deletion inside the callback.
    EXPECT_EQ(log.m_events.back(), KFCurveNode::kEventNodeDestroyed | KFCurveNode::kEventCurveChanged);
}
