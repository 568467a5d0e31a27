// Tests of KFCurveNode reading from FBX fields: channel matching, curves, layers, time warps by
// id and the layer type set from names and data types.
#include "animation/KFCurveNode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "animation/KFCurve.h"
#include "fbx/KFbxFile.h"
#include "foundation/KDataType.h"
#include "foundation/KIntMap.h"
#include "tests/support/TestPaths.h"

namespace {

// A channel with a one-key curve of value `value`.
std::string CurveChannel(const std::string& name, const std::string& value, const std::string& extra = "") {
    return "Channel: \"" + name + "\" {\n Default: " + value + "\n KeyVer: 4005\n KeyCount: 1\n Key: 0," + value +
           ",L\n" + extra + "}\n";
}

class KFCurveNodeReadTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_folder.IsValid());
        m_root.reset(KFCurveNode::Create("Defaults", nullptr, 0, 0));
    }
    void TearDown() override { m_file.Close(); }

    // Writes a file whose "Take" block holds `channels`, opens it and enters that block.
    void OpenTake(const std::string& channels, const char* header = "; FBX 6.1.0 project file\n") {
        m_file.Close();
        const std::string path = m_folder.Path() + "/take.fbx";
        std::ofstream(path, std::ios::binary) << header << "Take: {\n" << channels << "}\n";
        ASSERT_TRUE(m_file.Open(path.c_str())) << m_file.GetLastErrorString();
        ASSERT_TRUE(m_file.SelectMainSection());
        ASSERT_TRUE(m_file.FieldReadBegin("Take"));
        ASSERT_TRUE(m_file.FieldReadBlockBegin());
    }

    // Reads every channel of the block under `parent`; returns how many nodes were read.
    int ReadAll(KFCurveNode* parent, bool create = true) {
        int count = 0;
        while (KFCurveNode::ReadFbxChannel(m_file, parent, false, create, false) != nullptr) {
            ++count;
        }
        return count;
    }

    // A child named `name` of `parent` with that data type and three axis children.
    static KFCurveNode* AddTriple(KFCurveNode* parent, const char* name, KDataType* type) {
        KFCurveNode* node = KFCurveNode::Create(name, type, 0, 0);
        parent->Add(node);
        for (const char* axis : {"X", "Y", "Z"}) {
            node->Add(KFCurveNode::Create(axis, KDataType::DTNumber(), 0, 0));
        }
        return node;
    }

    testsupport::TempFolder m_folder{"velmora-noderead-"};
    KFbxFile m_file;
    std::unique_ptr<KFCurveNode> m_root;
};

TEST_F(KFCurveNodeReadTest, ChannelsFindTheirNodesByLetterNameOrNameBeforeAParenthesis) {
    KFCurveNode* translation = AddTriple(m_root.get(), "Lcl Translation", KDataType::DTLclTranslation());
    KFCurveNode* rotation = AddTriple(m_root.get(), "Lcl Rotation", KDataType::DTLclRotation());
    KFCurveNode* visibility = KFCurveNode::Create("Visibility", KDataType::DTVisibility(), 0, 0);
    m_root->Add(visibility);
    OpenTake("Channel: \"T\" {\n" + CurveChannel("X", "1") + "}\n" +
             "Channel: \"Lcl Rotation  (deg)\" {\n" + CurveChannel("Y", "2") + "}\n" +
             CurveChannel("visibility", "3") + CurveChannel("New", "4"));
    EXPECT_EQ(4, ReadAll(m_root.get()));
    ASSERT_EQ(4, m_root->GetCount());
    EXPECT_FLOAT_EQ(1.0f, translation->Get(0)->GetCurve()->GetKey(0).GetValue());
    EXPECT_FLOAT_EQ(2.0f, rotation->Get(1)->GetCurve()->GetKey(0).GetValue());
    EXPECT_EQ(1, visibility->GetCurve()->GetKeyCount());
    // The one that matched nothing became a new child with its curve.
    KFCurveNode* created = m_root->Get(3);
    EXPECT_STREQ("New", created->GetName());
    EXPECT_STREQ("New", created->GetUserName());
    EXPECT_EQ(nullptr, created->GetDataType());
    EXPECT_FLOAT_EQ(4.0f, created->GetCurve()->GetValue());
    // Translation and rotation nodes take their layer types.
    EXPECT_EQ(KFCurveNode::kLayerTypeTranslation, translation->GetLayerType());
    EXPECT_EQ(KFCurveNode::kLayerTypeRotation, rotation->GetLayerType());
}

TEST_F(KFCurveNodeReadTest, UnmatchedChannelsAreSkippedWithoutCreateOrUnderACurve) {
    AddTriple(m_root.get(), "Lcl Translation", KDataType::DTLclTranslation());
    OpenTake(CurveChannel("Nothing", "1") + CurveChannel("Else", "2"));
    EXPECT_EQ(0, ReadAll(m_root.get(), false));
    EXPECT_EQ(1, m_root->GetCount());

    // Under a node that holds a curve a long run of unknown channels is stepped over in a loop.
    KFCurveNode* leaf = m_root->Get(0)->Get(0);
    leaf->SetCurve(KFCurve::Create(), true);
    std::string many = "Channel: \"X\" {\n";
    for (int i = 0; i < 20000; ++i) {
        many += "Channel: \"Q\" {\n}\n";
    }
    many += "Default: 5\n}\n";
    OpenTake(many);
    EXPECT_EQ(leaf, KFCurveNode::ReadFbxChannel(m_file, m_root->Get(0), false, true, false));
    EXPECT_EQ(0, leaf->GetCount());
    EXPECT_FLOAT_EQ(5.0f, leaf->GetCurve()->GetValue());
}

TEST_F(KFCurveNodeReadTest, ANodeWithChildrenKeepsNoCurve) {
    KFCurveNode* translation = AddTriple(m_root.get(), "T", nullptr);
    OpenTake(CurveChannel("T", "7"));
    EXPECT_EQ(1, ReadAll(m_root.get()));
    EXPECT_EQ(nullptr, translation->GetCurve());
}

TEST_F(KFCurveNodeReadTest, LayerTypesFollowNamesDataTypesAndTheSectionVersion) {
    struct Case {
        const char* m_header;
        const char* m_name;
        KDataType* m_type;
        int m_children;
        const char* m_fields;
        int m_expected;
    };
    const Case cases[] = {
        {"; FBX 6.1.0 project file\n", "R", nullptr, 3, "", KFCurveNode::kLayerTypeRotation},
        {"; FBX 6.1.0 project file\n", "Lcl Rotation", KDataType::DTLclRotation(), 2, "LayerType: 2\n",
         KFCurveNode::kLayerTypePlain},
        {"; FBX 6.1.0 project file\n", "Translation Offset", nullptr, 0, "", KFCurveNode::kLayerTypeTranslation},
        {"; FBX 4.0.0 project file\n", "Lcl Scaling", KDataType::DTLclScaling(), 3, "",
         KFCurveNode::kLayerTypePlain},
        {"; FBX 4.0.1 project file\n", "Lcl Scaling", KDataType::DTLclScaling(), 3, "",
         KFCurveNode::kLayerTypeScaling},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.m_header) + c.m_name);
        m_root.reset(KFCurveNode::Create("Defaults", nullptr, 0, 0));
        KFCurveNode* node = KFCurveNode::Create(c.m_name, c.m_type, 0, 0);
        m_root->Add(node);
        for (int i = 0; i < c.m_children; ++i) {
            node->Add(KFCurveNode::Create(std::string(1, static_cast<char>('X' + i)).c_str(), nullptr, 0, 0));
        }
        OpenTake(std::string("Channel: \"") + c.m_name + "\" {\n" + c.m_fields + "}\n", c.m_header);
        EXPECT_EQ(node, KFCurveNode::ReadFbxChannel(m_file, m_root.get(), false, false, false));
        EXPECT_EQ(c.m_expected, node->GetLayerType());
    }
}

// A take's table of many warps, added out of order, with the ids 0 and -1 (the largest key)
// and one id held twice: every id answers the first warp of its id in key order, as a pass over
// the table in key order meets it; an id the table lacks, or no table, answers null.
TEST(KFCurveNodeTimeWarps, EveryIdOfALargeTableFindsTheFirstWarpOfItsIdInKeyOrder) {
    std::vector<std::unique_ptr<KFCurveNode>> warps;  // the table owns nothing
    auto warpOf = [&warps](int slot) {
        while (static_cast<int>(warps.size()) <= slot) {
            warps.emplace_back(KFCurveNode::Create("TW", KDataType::DTTimeWarp(), 0, 0));
        }
        return warps[static_cast<size_t>(slot)].get();
    };
    KIntMap table;
    std::vector<int> ids;
    for (int i = 0; i < 297; ++i) {
        ids.push_back(1000 - 3 * i);  // descending, so that the table sorts them
    }
    ids.push_back(0);
    ids.push_back(-1);
    ids.push_back(400);  // held twice
    for (size_t slot = 0; slot < ids.size(); ++slot) {
        ASSERT_EQ(0, table.Add(static_cast<uint32_t>(ids[slot]), warpOf(static_cast<int>(slot))));
    }
    EXPECT_EQ(nullptr, KFCurveNode::FindTimeWarp(400));  // no table installed
    KFCurveNode::TimeWarpSetScope scope(&table);
    for (size_t slot = 0; slot < ids.size(); ++slot) {
        SCOPED_TRACE(ids[slot]);
        // The first pair of the id in key order, as a pass meets it.
        KFCurveNode* first = nullptr;
        for (int i = 0; i < table.GetCount() && !first; ++i) {
            uint32_t key = 0;
            void* value = table.GetAt(i, &key);
            first = key == static_cast<uint32_t>(ids[slot]) ? static_cast<KFCurveNode*>(value) : nullptr;
        }
        ASSERT_NE(nullptr, first);
        EXPECT_EQ(first, KFCurveNode::FindTimeWarp(ids[slot]));
    }
    for (const int unknown : {1, 2, 1001, -2, 2147483647}) {
        EXPECT_EQ(nullptr, KFCurveNode::FindTimeWarp(unknown)) << unknown;
    }
    KIntMap empty;
    KFCurveNode::TimeWarpSetScope none(&empty);
    EXPECT_EQ(nullptr, KFCurveNode::FindTimeWarp(0));
}

TEST_F(KFCurveNodeReadTest, TimeWarpsAttachByIdAxisChannelsToTheirParent) {
    // Counted: the last node that holds it as its time warp deletes it.
    KFCurveNode* warp = KFCurveNode::Create("TW", KDataType::DTTimeWarp(), 0, 0);
    KIntMap warps;
    warps.Add(7, warp);
    KFCurveNode* rotation = AddTriple(m_root.get(), "Lcl Rotation", KDataType::DTLclRotation());
    {
        KFCurveNode::TimeWarpSetScope scope(&warps);
        EXPECT_EQ(warp, KFCurveNode::FindTimeWarp(7));
        EXPECT_EQ(nullptr, KFCurveNode::FindTimeWarp(8));
        OpenTake("Channel: \"R\" {\n" + CurveChannel("X", "1", "TimeWarpID: 7\n") +
                 CurveChannel("Y", "1", "TimeWarpID: 8\n") +
                 "LayerChannel: {\nLayerID: 1\n" + CurveChannel("X", "2", "LayerID: 1\nTimeWarpID: 7\n") + "}\n}\n");
        EXPECT_EQ(1, ReadAll(m_root.get()));
    }
    // The table is gone with the scope, on every way out.
    EXPECT_EQ(nullptr, KFCurveNode::GetTimeWarpSet());
    EXPECT_EQ(nullptr, KFCurveNode::FindTimeWarp(7));

    EXPECT_EQ(warp, rotation->GetTimeWarp());
    EXPECT_EQ(nullptr, rotation->Get(0)->GetTimeWarp());
    EXPECT_EQ(nullptr, rotation->Get(1)->GetTimeWarp());  // an unknown id is ignored
    // The layer's X keeps its own, and belongs to the base layer's X.
    KFCurveNode* layer = rotation->GetNextLayer();
    ASSERT_NE(nullptr, layer);
    EXPECT_EQ(1, layer->GetLayerId());
    EXPECT_EQ(rotation, layer->GetLayerRoot());
    ASSERT_EQ(1, layer->GetCount());
    KFCurveNode* layerX = layer->Get(0);
    EXPECT_EQ(warp, layerX->GetTimeWarp());
    EXPECT_EQ(rotation->Get(0), layerX->GetLayerRoot());
    EXPECT_EQ(rotation->Get(0)->GetNameRecord(), layerX->GetNameRecord());
    EXPECT_FLOAT_EQ(2.0f, layerX->GetCurve()->GetValue());
}

TEST_F(KFCurveNodeReadTest, FromRootMakesAParentlessNode) {
    OpenTake(CurveChannel("TimeWarp", "3"));
    std::unique_ptr<KFCurveNode> node(KFCurveNode::ReadFbxChannelFromRoot(m_file, false, false));
    ASSERT_NE(nullptr, node);
    EXPECT_EQ(nullptr, node->GetParent());
    EXPECT_EQ(1, node->GetCurve()->GetKeyCount());
    EXPECT_EQ(nullptr, KFCurveNode::ReadFbxChannelFromRoot(m_file, false, false));
}

TEST_F(KFCurveNodeReadTest, ALayerReadAgainKeepsTheOneBeforeAfterIt)
{
    KFCurveNode* translation = AddTriple(m_root.get(), "Lcl Translation", KDataType::DTLclTranslation());
    const std::string take = "Channel: \"T\" {\nLayerChannel: {\nLayerID: 1\n}\n}\n";
    OpenTake(take);
    EXPECT_EQ(1, ReadAll(m_root.get()));
    KFCurveNode* first = translation->GetNextLayer();
    ASSERT_NE(nullptr, first);
    OpenTake(take);
    EXPECT_EQ(1, ReadAll(m_root.get()));
    ASSERT_NE(first, translation->GetNextLayer());
    EXPECT_EQ(first, translation->GetNextLayer()->GetNextLayer());
}

// The subtree of `node` as text: names, user names, data types, layer ids and types, curve
// values, the layer chain, and where each layer root lies (by its path in `top`).
std::string DumpTree(const KFCurveNode* node, const KFCurveNode* top, const std::string& indent = "") {
    std::function<std::string(const KFCurveNode*, const KFCurveNode*)> pathOf = [&](const KFCurveNode* from,
                                                                                     const KFCurveNode* wanted) {
        if (from == wanted) {
            return std::string("/");
        }
        for (int i = 0; i < from->GetCount(); ++i) {
            const std::string inside = pathOf(from->Get(i), wanted);
            if (!inside.empty()) {
                return "/" + std::to_string(i) + inside;
            }
        }
        for (const KFCurveNode* layer = from->GetNextLayer(); layer; layer = layer->GetNextLayer()) {
            const std::string inside = pathOf(layer, wanted);
            if (!inside.empty()) {
                return "/L" + inside;
            }
        }
        return std::string();
    };
    std::string text = indent + node->GetName() + " (" + node->GetUserName() + ") type " +
                       (node->GetDataType() ? node->GetDataType()->GetName() : "-") + " layer " +
                       std::to_string(node->GetLayerId()) + "/" + std::to_string(node->GetLayerType()) + " root " +
                       (node->GetLayerRoot() == node ? std::string("self") : pathOf(top, node->GetLayerRoot())) +
                       (node->GetCurve() ? " curve " + std::to_string(node->GetCurve()->GetValue()) : "") + "\n";
    for (int i = 0; i < node->GetCount(); ++i) {
        text += DumpTree(node->Get(i), top, indent + "  ");
    }
    if (node->GetNextLayer()) {
        text += indent + "next layer:\n" + DumpTree(node->GetNextLayer(), top, indent + "  ");
    }
    return text;
}

// Many siblings, names met again in other letter cases, "T", "R" and "S" by data type, names cut
// before a parenthesis, channels that match nothing, and a layer whose channels share the base
// channels' names (so that a child takes another name and data type while its siblings are
// read): read as one block, every channel lands where reading them one by one puts it (a block
// nested in a channel is read as a block either way: its results are written out below).
TEST_F(KFCurveNodeReadTest, ABlockOfManySiblingsReadsAsChannelByChannel) {
    auto makeTree = [] {
        std::unique_ptr<KFCurveNode> root(KFCurveNode::Create("Defaults", nullptr, 0, 0));
        for (int i = 0; i < 20; ++i) {
            root->Add(KFCurveNode::Create(("f" + std::to_string(i)).c_str(), nullptr, 0, 0));
        }
        KFCurveNode* translation = AddTriple(root.get(), "Lcl Translation", KDataType::DTLclTranslation());
        for (int i = 0; i < 20; ++i) {
            translation->Add(KFCurveNode::Create(("b" + std::to_string(i)).c_str(), nullptr, 0, 0));
        }
        for (const char* name : {"Q", "Q (k)", "R"}) {
            translation->Add(KFCurveNode::Create(name, nullptr, 0, 0));
        }
        translation->Add(KFCurveNode::Create("Rot", KDataType::DTLclRotation(), 0, 0));
        AddTriple(root.get(), "Lcl Rotation", KDataType::DTLclRotation());
        AddTriple(root.get(), "Later Rotation", KDataType::DTLclRotation());
        AddTriple(root.get(), "Lcl Scaling", KDataType::DTLclScaling());
        for (const char* name : {"Dup", "dUP", "R"}) {
            root->Add(KFCurveNode::Create(name, nullptr, 0, 0));
        }
        return root;
    };
    std::string block;
    int value = 0;
    auto curve = [&](const std::string& name, const std::string& extra = "") {
        block += CurveChannel(name, std::to_string(++value), extra);
    };
    for (int i = 0; i < 30; ++i) {
        curve("n" + std::to_string(i));
    }
    for (int i = 29; i >= 0; --i) {
        curve("N" + std::to_string(i));
    }
    for (const char* name : {"dup", "DUP", "f5 (q)", "Unknown (z)", "unknown (Z)", "Lcl Rotation  (x)", "r", "R",
                             "S", "s", "Lcl Scaling"}) {
        curve(name);
    }
    // Enough channels in the layer that its later ones are found through its index of names.
    block += "Channel: \"T\" {\n" + CurveChannel("X", "1") + "LayerChannel: {\nLayerID: 1\n";
    for (int i = 0; i < 40; ++i) {
        curve("g" + std::to_string(i), "LayerID: 1\n");
    }
    for (const char* name : {"X", "x", "Q", "Q (k)", "Q", "q (K)", "Rot", "R", "R", "b3", "B3 (w)"}) {
        curve(name, "LayerID: 1\n");
    }
    block += "}\n}\n";
    curve("T");

    // With create, and without (channels that match nothing are stepped over).
    for (const bool create : {true, false}) {
        SCOPED_TRACE(create ? "create" : "no create");
        std::unique_ptr<KFCurveNode> oneByOne = makeTree();
        OpenTake(block);
        const int channels = ReadAll(oneByOne.get(), create);
        std::unique_ptr<KFCurveNode> asBlock = makeTree();
        OpenTake(block);
        EXPECT_EQ(channels, KFCurveNode::ReadFbxChannels(m_file, asBlock.get(), false, create, false));
        EXPECT_EQ(DumpTree(oneByOne.get(), oneByOne.get()), DumpTree(asBlock.get(), asBlock.get()));
        // 27 children at first; "n0" to "n29", "Unknown (z)" and "s" are new.
        EXPECT_EQ(create ? 73 : 10, channels);
        EXPECT_EQ(create ? 27 + 32 : 27, asBlock->GetCount());
        // The layer's channels are read as a block in both: what they became is spelled out.
        // "Q (k)" took the child "Q" (cut before the parenthesis) and with it the base's name;
        // "R" took "Rot" (by its data type, shared from the base) and the base "R"'s name.
        const KFCurveNode* base = asBlock->Get(20);
        const KFCurveNode* layer = base->GetNextLayer();
        ASSERT_NE(nullptr, layer);
        ASSERT_EQ(45, layer->GetCount());
        const struct {
            int m_index;
            const char* m_name;
            float m_value;
            int m_base;
        } expected[] = {{40, "X", 113, 0}, {41, "Q (k)", 117, 24}, {42, "Q", 116, 23}, {43, "R", 120, 25},
                        {44, "b3", 122, 6}};
        for (const auto& e : expected) {
            const KFCurveNode* child = layer->Get(e.m_index);
            EXPECT_STREQ(e.m_name, child->GetName()) << e.m_index;
            ASSERT_NE(nullptr, child->GetCurve());
            EXPECT_FLOAT_EQ(e.m_value, child->GetCurve()->GetValue()) << e.m_index;
            EXPECT_EQ(base->Get(e.m_base), child->GetLayerRoot()) << e.m_index;
            EXPECT_EQ(base->Get(e.m_base)->GetNameRecord(), child->GetNameRecord()) << e.m_index;
        }
        EXPECT_EQ(nullptr, layer->Get(43)->GetDataType());
        // Children that took their base's name are found by it, as a pass over them finds them.
        for (int i = 0; i < layer->GetCount(); ++i) {
            const char* name = layer->Get(i)->GetName();
            int first = 0;
            while (std::strcmp(layer->Get(first)->GetName(), name) != 0) {
                ++first;
            }
            EXPECT_EQ(first, layer->FindIndex(name)) << name;
            EXPECT_EQ(layer->Get(first), layer->Find(name)) << name;
        }
    }
}

}  // namespace
