// Tests of KFbxSceneLists: the root, nodes, reference-counted objects, videos' name rule, look-ups
// as passes in order whatever the indexes, deformer kinds, and node arrays by attribute type.
#include "scene/KFbxSceneLists.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "scene/KFbxDeformer.h"
#include "scene/KFbxNodeAttribute.h"
#include "tests/scene/SceneNodeFixture.h"
#include "tests/scene/SceneTestObjects.h"

namespace {

using KFbxSceneListsTest = scenetest::NodeFixture;

// Drives the scene lists through small fixed cases and long random runs, and checks counts, order,
// look-ups and errors after the calls. The random runs keep a plain vector of pointer and use
// count beside the lists, apply each operation to both and compare them at once, so a stale index
// shows at the step that caused it. Their generators have fixed seeds, so a failing step can be
// repeated. Errors are read right after the call they belong to, because the lists hold one
// current error that a later failure replaces.
TEST_F(KFbxSceneListsTest, NewListsHoldTheRootAlone) {
    KFbxSceneLists lists(m_manager.get());
    KFbxNode* root = lists.GetRootNode();
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->GetName(), "Model::RootNode");
    EXPECT_EQ(lists.GetNodeCount(), 1);
    EXPECT_EQ(lists.GetMaterialCount(), 0);
    // The constructor has already listed the root, so this add is a second one and must be refused
    // with both a code and a text.
    EXPECT_FALSE(lists.AddNode(root));
    EXPECT_EQ(lists.GetError().GetErrorCode(), KFbxSceneLists::kNodeAlreadyListed);
    EXPECT_STREQ(lists.GetError().GetMessage(), "Node is already owned by the entity.");
    EXPECT_FALSE(lists.RemoveNode(nullptr));
    EXPECT_STREQ(lists.GetError().GetMessage(), "Node is null.");
    EXPECT_FALSE(lists.RemoveNode(Node("Stranger")));
    EXPECT_EQ(lists.GetError().GetErrorCode(), KFbxSceneLists::kNodeNotListed);
    // The root is an entry of the list and also what GetRootNode answers. Removing it must undo
    // both, or GetRootNode would hand out a node the lists no longer hold.
    EXPECT_TRUE(lists.RemoveNode(root));
    EXPECT_EQ(lists.GetRootNode(), nullptr);
    // The node no longer points at lists that may go before it.
    EXPECT_EQ(root->GetSceneLists(), nullptr);
    EXPECT_FALSE(lists.RemoveNode(root));
    // A node that left may come back, once; after the lists are cleared, again.
    EXPECT_TRUE(lists.AddNode(root));
    EXPECT_FALSE(lists.AddNode(root));
    lists.Clear();
    EXPECT_EQ(lists.GetNodeCount(), 0);
    // Clear has to free the node as well as empty the list. The node then lands at index 0, since
    // no new root is made in its place.
    EXPECT_TRUE(lists.AddNode(root));
    EXPECT_EQ(lists.GetNode(0), root);
    EXPECT_TRUE(lists.RemoveNode(root));
}

// A node alone moves between lists without the subtree walk; it must land as a walked one does.
TEST_F(KFbxSceneListsTest, ANodeAloneAndASubtreeMoveBetweenLists) {
    KFbxSceneLists first(m_manager.get());
    KFbxSceneLists second(m_manager.get());
    KFbxNode* alone = Node("Alone");
    KFbxNode* parent = Node("Parent");
    KFbxNode* child = Node("Child");
    ASSERT_TRUE(parent->AddChild(child));
    for (KFbxNode* moved : {alone, parent}) {
        // The parent brings its child along: behind the root a lists count of 2 is expected for
        // the node alone and 3 for the parent.
        const int extra = moved == parent ? 1 : 0;
        ASSERT_TRUE(first.GetRootNode()->AddChild(moved));
        EXPECT_EQ(first.GetNodeCount(), 2 + extra);
        EXPECT_EQ(first.GetNode(1), moved);
        EXPECT_EQ(moved->GetSceneLists(), &first);
        // The node is not taken from its first parent beforehand. AddChild itself must take it,
        // and what hangs below it, out of the first lists, which are left with their root only.
        ASSERT_TRUE(second.GetRootNode()->AddChild(moved));
        EXPECT_EQ(first.GetNodeCount(), 1);
        EXPECT_EQ(second.GetNodeCount(), 2 + extra);
        EXPECT_EQ(second.GetNode(1), moved);
        EXPECT_EQ(moved->GetSceneLists(), &second);
        // The child is never moved by a call of its own. In the first pass it belongs to no list,
        // and in the second it must follow its parent.
        EXPECT_EQ(child->GetSceneLists(), moved == parent ? &second : nullptr);
        EXPECT_FALSE(second.AddNode(moved));
        ASSERT_EQ(second.GetRootNode()->RemoveChild(moved), moved);
        EXPECT_EQ(second.GetNodeCount(), 1);
        EXPECT_EQ(moved->GetSceneLists(), nullptr);
        EXPECT_EQ(child->GetSceneLists(), nullptr);
        // Out of every list, it may join one again.
        EXPECT_TRUE(first.AddNode(moved));
        // Leaves the first lists with the root alone again, which the counts of the next pass
        // start from.
        EXPECT_TRUE(first.RemoveNode(moved));
    }
}

// An object is listed once with a use count. Two adds give one entry with count 2; the first
// removal lowers it to 1 and answers false, the second takes the entry out, and the third finds
// nothing.
TEST_F(KFbxSceneListsTest, SharedObjectsAreCountedByTheirUsers) {
    KFbxSceneLists lists(m_manager.get());
    scenetest::TestObject material(m_manager.get(), "Material::Wood", KFbxObject::kTypeMaterial);
    EXPECT_TRUE(lists.AddMaterial(&material));
    EXPECT_TRUE(lists.AddMaterial(&material));
    EXPECT_EQ(lists.GetMaterialCount(), 1);
    EXPECT_EQ(lists.FindMaterial("Material::Wood"), &material);
    // Names are compared with their case and their prefix, so a name in small letters is another
    // name.
    EXPECT_EQ(lists.FindMaterial("material::wood"), nullptr);
    EXPECT_EQ(lists.GetError().GetErrorCode(), KFbxSceneLists::kMaterialNotFound);
    EXPECT_EQ(lists.GetMaterial(1), nullptr);
    EXPECT_STREQ(lists.GetError().GetMessage(), "Parameter is out of range.");
    // A false answer does not mean that nothing happened: the count went down by one. Only the
    // error tells this case from an object that is not listed.
    EXPECT_FALSE(lists.RemoveMaterial(&material));
    EXPECT_STREQ(lists.GetError().GetMessage(), "Material still in use.");
    EXPECT_TRUE(lists.RemoveMaterial(&material));
    EXPECT_FALSE(lists.RemoveMaterial(&material));
    EXPECT_STREQ(lists.GetError().GetMessage(), "Material not found.");

    scenetest::TestObject generic(m_manager.get(), "Thing", KFbxObject::kTypeGeneric);
    EXPECT_FALSE(lists.RemoveGenericNode(&generic));
    EXPECT_EQ(lists.GetError().GetErrorCode(), KFbxSceneLists::kGenericNodeNotFound);
    // A missing generic node sets a code but leaves the text empty, so callers have to go by the
    // code. The text of the earlier material error must not linger here.
    EXPECT_STREQ(lists.GetError().GetMessage(), "");
    // This object is still listed when the test ends. Being declared after the lists it is
    // destroyed before them, so the lists must cope with an entry that goes first.
    EXPECT_TRUE(lists.AddGenericNode(&generic));
    EXPECT_EQ(lists.FindGenericNode("Thing"), &generic);
    EXPECT_EQ(lists.FindGenericNode("Other"), nullptr);
}

TEST_F(KFbxSceneListsTest, AVideoIsListedOnlyUnderANameNoOtherHas) {
    KFbxSceneLists lists(m_manager.get());
    scenetest::TestObject first(m_manager.get(), "Video::Clip", KFbxObject::kTypeVideo);
    scenetest::TestObject second(m_manager.get(), "Video::Clip", KFbxObject::kTypeVideo);
    EXPECT_TRUE(lists.AddVideo(&first));
    EXPECT_FALSE(lists.AddVideo(&second));
    EXPECT_EQ(lists.GetError().GetErrorCode(), KFbxSceneLists::kVideoNameClash);
    EXPECT_STREQ(lists.GetError().GetMessage(), "Video name clash.");
    EXPECT_EQ(lists.GetVideoCount(), 1);
    // A video always has the same name as itself, so meeting the same object must count as another
    // use and not as a clash.
    EXPECT_TRUE(lists.AddVideo(&first));
    // The count falls from 2 to 1, so the video stays listed and the answer is false.
    EXPECT_FALSE(lists.RemoveVideo(&first));
    EXPECT_EQ(lists.GetError().GetErrorCode(), KFbxSceneLists::kVideoInUse);
}

// The lists' rules as plain passes over the entries in order. Whatever finds entries behind the
// lists (indexes that follow additions, removals and renamings), the answers must be these.
class PlainLists {
public:
    // Null is never found, even when null entries are present. So adding null twice gives two
    // entries, and removing null reports that it is not listed.
    int IndexOf(const KFbxObject* object) const {
        for (size_t i = 0; object && i < m_entries.size(); ++i) {
            if (m_entries[i].first == object) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }
    // The first entry in order wins when several share a name. Names are read at the time of the
    // look-up, so a renaming needs no bookkeeping here, and null entries are passed over.
    KFbxObject* Find(const char* name) const {
        for (const auto& entry : m_entries) {
            if (entry.first && std::strcmp(entry.first->GetName(), name) == 0) {
                return entry.first;
            }
        }
        return nullptr;
    }
    void Add(KFbxObject* object) {
        const int index = IndexOf(object);
        if (index >= 0) {
            ++m_entries[static_cast<size_t>(index)].second;
        } else {
            m_entries.emplace_back(object, 1);
        }
    }
    // -1 not listed, 0 still in use, 1 removed.
    int Remove(KFbxObject* object) {
        const int index = IndexOf(object);
        if (index < 0) {
            return -1;
        }
        // The count is lowered before it is tested: 2 becomes 1 and the entry stays, 1 becomes 0
        // and it goes, moving later entries down by one index.
        if (--m_entries[static_cast<size_t>(index)].second > 0) {
            return 0;
        }
        m_entries.erase(m_entries.begin() + index);
        return 1;
    }
    // Takes the entry out whatever its count, unlike Remove. An object that is not listed is left
    // alone.
    void Drop(const KFbxObject* object) {
        const int index = IndexOf(object);
        if (index >= 0) {
            m_entries.erase(m_entries.begin() + index);
        }
    }
    // One pass tests identity and name together, so order decides after a renaming. With X named A
    // before Y, and Y renamed to A, adding Y meets X first and is refused although Y is listed,
    // while adding X meets itself and counts up.
    bool AddVideo(KFbxObject* video) {
        for (auto& entry : m_entries) {
            if (video && entry.first == video) {
                ++entry.second;
                return true;
            }
            if (video && entry.first && std::strcmp(entry.first->GetName(), video->GetName()) == 0) {
                return false;
            }
        }
        // A null video skips both tests above and is appended anew each time.
        m_entries.emplace_back(video, 1);
        return true;
    }

    // Entries in the order they were listed, each with its use count, which is at least 1 while
    // the entry exists.
    std::vector<std::pair<KFbxObject*, int>> m_entries;
};

// The name index takes room with its first name and grows as names come, looked up between
// additions and after a list of them made it start over.
TEST_F(KFbxSceneListsTest, ManyNamesAreFoundAsTheirIndexGrows) {
    KFbxSceneLists lists(m_manager.get());
    std::vector<std::unique_ptr<scenetest::TestObject>> objects;
    for (int i = 0; i < 300; ++i) {
        // Every name twice: the second object of a name is found only once the first is gone.
        const std::string name = "Material::M" + std::to_string(i % 150);
        objects.push_back(std::make_unique<scenetest::TestObject>(m_manager.get(), name.c_str(),
                                                                  KFbxObject::kTypeMaterial));
        ASSERT_TRUE(lists.AddMaterial(objects.back().get()));
        // From i = 150 on the name is already taken, and the older object must still be the
        // answer: at i = 170 the name is M20 and object 20 is found, not 170.
        ASSERT_EQ(lists.FindMaterial(name.c_str()), objects[static_cast<size_t>(i % 150)].get()) << i;
    }
    // Removes the older object of every even name, so that its later namesake has to come forward.
    for (int i = 0; i < 150; i += 2) {
        ASSERT_TRUE(lists.RemoveMaterial(objects[static_cast<size_t>(i)].get()));
    }
    for (int i = 0; i < 150; ++i) {
        const std::string name = "Material::M" + std::to_string(i);
        // For i = 4 the older object is gone and object 154 answers; for i = 5 the older one is
        // still there.
        EXPECT_EQ(lists.FindMaterial(name.c_str()), objects[static_cast<size_t>(i % 2 == 0 ? i + 150 : i)].get());
    }
    EXPECT_EQ(lists.FindMaterial("Material::M150"), nullptr);
}

// Applies one random operation per step to the lists and to the two models, then compares them by
// count, by name and, every fifth step, by index. Fourteen objects share five names, so clashes
// and namesakes are frequent.
TEST_F(KFbxSceneListsTest, LookUpsAnswerAsPassesInOrderThroughAdditionsRemovalsAndRenamings) {
    const char* const names[] = {"A", "B", "C", "D", "E"};
    std::vector<std::unique_ptr<scenetest::TestObject>> objects;
    for (int i = 0; i < 14; ++i) {
        // The operations below ignore this type, so any object can sit in the material list, the
        // video list or both. The type only varies what the objects are.
        const int type = i % 2 == 0 ? KFbxObject::kTypeMaterial : KFbxObject::kTypeVideo;
        objects.push_back(std::make_unique<scenetest::TestObject>(m_manager.get(), names[i % 5], type));
    }
    KFbxSceneLists lists(m_manager.get());
    PlainLists materials;
    PlainLists videos;
    std::mt19937 random(44);
    // The sequence of this engine is fixed by the standard, and a plain modulo keeps the picks the
    // same with every library, so a step number names the same state everywhere.
    auto pick = [&](size_t count) { return static_cast<size_t>(random() % count); };
    for (int step = 0; step < 4000; ++step) {
        // One object in sixteen stands for a null one.
        KFbxObject* object = pick(16) == 0 ? nullptr : objects[pick(objects.size())].get();
        const char* name = names[pick(5)];
        SCOPED_TRACE(::testing::Message() << "step " << step);
        switch (pick(9)) {
            case 0:
            case 1:
                EXPECT_TRUE(lists.AddMaterial(object));
                materials.Add(object);
                break;
            case 2: {
                // The model goes first, and its three answers fold into two: both -1 and 0 mean
                // false from the lists, and the error code tells them apart.
                const int expected = materials.Remove(object);
                EXPECT_EQ(lists.RemoveMaterial(object), expected == 1);
                if (expected < 1) {
                    EXPECT_EQ(lists.GetError().GetErrorCode(),
                              expected < 0 ? KFbxSceneLists::kMaterialNotFound : KFbxSceneLists::kMaterialInUse);
                }
                break;
            }
            case 3:
                if (object) {
                    // One call takes the object out of every shared list whatever its counts, so
                    // both models drop it.
                    lists.DropSharedObject(object);
                    materials.Drop(object);
                    videos.Drop(object);
                }
                break;
            case 4:
            case 5:
                // Renamed with its prefix, or to the name as it stands.
                if (object) {
                    // A renaming does not pass through the lists, so whatever index they keep has
                    // to learn of it from the object.
                    if (pick(2) == 0) {
                        object->SetName(name);
                    } else {
                        object->SetNames(name);
                    }
                }
                break;
            case 6:
            case 7:
                EXPECT_EQ(lists.AddVideo(object), videos.AddVideo(object));
                break;
            default:
                // Reached in about one step of 360, or some eleven times in the run. Clear empties
                // the materials but leaves the videos with their counts, so only the material
                // model is emptied.
                if (pick(40) == 0) {
                    lists.Clear();
                    materials.m_entries.clear();
                } else {
                    const int expected = videos.Remove(object);
                    EXPECT_EQ(lists.RemoveVideo(object), expected == 1);
                }
                break;
        }
        ASSERT_EQ(lists.GetMaterialCount(), static_cast<int>(materials.m_entries.size()));
        ASSERT_EQ(lists.GetVideoCount(), static_cast<int>(videos.m_entries.size()));
        for (const char* wanted : names) {
            // Renamings can leave an object with or without a prefix, so each name is looked up in
            // all three forms, in both lists, including forms that nobody has at the moment.
            for (const std::string& full : {std::string(wanted), std::string("Material::") + wanted,
                                            std::string("Video::") + wanted}) {
                ASSERT_EQ(lists.FindMaterial(full.c_str()), materials.Find(full.c_str())) << full;
                ASSERT_EQ(lists.FindVideo(full.c_str()), videos.Find(full.c_str())) << full;
            }
        }
        // Now and then the whole order, by index (entries that went are passed over).
        for (int i = 0; step % 5 == 0 && i < lists.GetMaterialCount(); ++i) {
            // A null entry has its own index and must come back as null there.
            ASSERT_EQ(lists.GetMaterial(i), materials.m_entries[static_cast<size_t>(i)].first);
        }
        for (int i = 0; step % 5 == 0 && i < lists.GetVideoCount(); ++i) {
            ASSERT_EQ(lists.GetVideo(i), videos.m_entries[static_cast<size_t>(i)].first);
        }
    }
}

TEST_F(KFbxSceneListsTest, DeformersByKind) {
    KFbxSceneLists lists(m_manager.get());
    KFbxDeformer* skin = m_manager->CreateDeformer("Skin", "Skin");
    KFbxDeformer* cluster = m_manager->CreateDeformer("Cluster", "Cluster");
    // Null is refused here, whereas the material and video lists accept it as an entry.
    EXPECT_FALSE(lists.AddDeformer(nullptr));
    lists.AddDeformer(skin);
    lists.AddDeformer(cluster);
    EXPECT_EQ(lists.GetDeformerCount(0), 2);
    EXPECT_EQ(lists.GetDeformerCount(2), 1);
    // The index counts within the kind: the cluster is second in the list but first among kind 2.
    // Kind 0 stands for the whole list and kind 1 for skins.
    EXPECT_EQ(lists.GetDeformer(0, 2), cluster);
    EXPECT_EQ(lists.GetDeformer(0, 1), skin);
    // A kind outside 0 to 2 is answered with nothing, not with the whole list.
    EXPECT_EQ(lists.GetDeformerCount(3), 0);
    EXPECT_EQ(lists.GetDeformer(0, 3), nullptr);
    EXPECT_EQ(lists.GetDeformerCount(-1), 0);
    EXPECT_TRUE(lists.RemoveDeformer(skin));
    EXPECT_FALSE(lists.RemoveDeformer(skin));
    EXPECT_EQ(lists.GetError().GetErrorCode(), KFbxSceneLists::kDeformerNotFound);
}

// Skins and clusters come, are counted again, removed and dropped in a random order: by kind
// and index, the lists answer as a pass over the list in order would, whatever they kept of an
// earlier answer.
TEST_F(KFbxSceneListsTest, DeformersByKindAnswerAsPassesThroughAdditionsAndRemovals) {
    KFbxSceneLists lists(m_manager.get());
    std::vector<KFbxDeformer*> deformers;
    for (int i = 0; i < 40; ++i) {
        // Every third deformer is a skin, which gives 14 skins and 26 clusters in mixed order.
        deformers.push_back(m_manager->CreateDeformer(("D" + std::to_string(i)).c_str(), i % 3 == 0 ? "Skin" : "Cluster"));
        ASSERT_NE(nullptr, deformers.back());
    }
    std::vector<std::pair<KFbxDeformer*, int>> plain;  // the list in order, with counts
    auto placeOf = [&plain](const KFbxDeformer* deformer) {
        for (size_t i = 0; i < plain.size(); ++i) {
            if (plain[i].first == deformer) {
                return static_cast<int>(i);
            }
        }
        return -1;
    };
    std::mt19937 random(44);
    for (int step = 0; step < 3000; ++step) {
        SCOPED_TRACE(::testing::Message() << "step " << step);
        KFbxDeformer* deformer = deformers[random() % deformers.size()];
        // Taken before the operation, so that expectation and model update both start from the
        // state the lists had.
        const int place = placeOf(deformer);
        switch (random() % 4) {
            case 0:
            case 1:
                ASSERT_TRUE(lists.AddDeformer(deformer));
                if (place < 0) {
                    plain.emplace_back(deformer, 1);
                } else {
                    ++plain[static_cast<size_t>(place)].second;
                }
                break;
            case 2:
                // True only when the last use goes. The expectation reads the count here, before
                // the next statement lowers it.
                EXPECT_EQ(lists.RemoveDeformer(deformer), place >= 0 && plain[static_cast<size_t>(place)].second == 1);
                if (place >= 0 && --plain[static_cast<size_t>(place)].second == 0) {
                    plain.erase(plain.begin() + place);
                }
                break;
            default:
                // Dropping ignores the count, so an entry used several times goes at once and the
                // answer tells only whether it was listed.
                EXPECT_EQ(lists.DropDeformer(deformer), place >= 0);
                if (place >= 0) {
                    plain.erase(plain.begin() + place);
                }
                break;
        }
        for (int kind = 0; kind <= 2; ++kind) {
            std::vector<KFbxDeformer*> expected;
            for (const auto& entry : plain) {
                if (kind == 0 || entry.first->GetDeformerType() == kind) {
                    expected.push_back(entry.first);
                }
            }
            ASSERT_EQ(lists.GetDeformerCount(kind), static_cast<int>(expected.size())) << kind;
            // Runs one past the end on purpose: with three matches, index 3 must give null.
            for (int i = 0; i <= static_cast<int>(expected.size()); ++i) {
                ASSERT_EQ(lists.GetDeformer(i, kind), i < static_cast<int>(expected.size()) ? expected[static_cast<size_t>(i)] : nullptr)
                    << kind << " " << i;
            }
        }
    }
}

TEST_F(KFbxSceneListsTest, NodesByAttributeTypeInTreeOrListOrder) {
    KFbxSceneLists lists(m_manager.get());
    KFbxNode* root = lists.GetRootNode();
    KFbxNode* a = Node("A");
    KFbxNode* b = Node("B");
    KFbxNode* c = Node("C");
    // Joined in the order c, a (with b below a): the list order differs from the tree's.
    root->AddChild(c);
    a->AddChild(b);
    root->AddChild(a);
    // Leaving and joining again puts c last among the root's children and last in the list, so
    // both orders below give a, then c.
    root->RemoveChild(c);
    root->AddChild(c);
    a->SetNodeAttribute(m_manager->CreateNull());
    b->SetNodeAttribute(m_manager->CreateMarker());
    c->SetNodeAttribute(m_manager->CreateNull());

    KArray<KFbxNode*> nodes;
    // The array starts with a node in it. Since the next fill must leave 2 entries and not 3,
    // filling has to empty the array first.
    nodes.Add(root);
    lists.FillNodeArrayByAttributeType(nodes, KFbxNodeAttribute::kNull, true);
    ASSERT_EQ(nodes.GetCount(), 2);
    EXPECT_EQ(nodes[0], a);
    EXPECT_EQ(nodes[1], c);
    lists.FillNodeArrayByAttributeType(nodes, KFbxNodeAttribute::kNull, false);
    ASSERT_EQ(nodes.GetCount(), 2);
    EXPECT_EQ(nodes[0], a);
    EXPECT_EQ(nodes[1], c);
    // No node has a mesh, and the two nodes of the fill before must not stay behind.
    lists.FillNodeArrayByAttributeType(nodes, KFbxNodeAttribute::kMesh, true);
    EXPECT_EQ(nodes.GetCount(), 0);

    // Clearing reaches nodes below the root too: a must forget these lists although no call named
    // it.
    lists.Clear();
    EXPECT_EQ(lists.GetNodeCount(), 0);
    EXPECT_EQ(a->GetSceneLists(), nullptr);
}

}  // namespace
