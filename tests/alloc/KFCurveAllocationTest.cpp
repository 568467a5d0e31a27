// Curves with keys and callbacks, and trees of curve nodes, built, cloned and deleted while each
// allocation fails in turn: every run ends in a reported failure or in success, never a crash or
// a leak.
#include "animation/KFCurve.h"
#include "animation/KFCurveNode.h"
#include "fbx/KFbxFile.h"
#include "foundation/KDataType.h"
#include "foundation/KIntMap.h"
#include "tests/support/FailingAllocation.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

namespace {

void CountChange(KFCurve*, KFCurveChange*, void* object) {
    ++*static_cast<int*>(object);
}

TEST(KFCurveAllocation, CurvesWithKeysAndCallbacks) {
    const std::size_t allocations = testsupport::ForEachAllocationFailure([] {
        std::unique_ptr<KFCurve> curve(KFCurve::Create());
        if (!curve) {
            return;
        }
        int changes = 0;
        const bool listening = curve->AddCallback(CountChange, &changes);
        for (int i = 0; i < 30; ++i) {
            curve->AddKey(KTime(1000 * i), KFCurveKey());
        }
        std::unique_ptr<KFCurve> copy(curve->Copy());
        if (copy) {
            EXPECT_EQ(curve->GetKeyCount(), copy->GetKeyCount());
        }
        if (listening) {
            EXPECT_EQ(curve->GetKeyCount(), changes);
        }
    });
    EXPECT_EQ(1u, allocations) << "the curves' slab chunk, which the curve and its copy share; keys live in "
                                  "malloc'd pages";
}

TEST(KFCurveAllocation, CurveNodeTrees) {
    const std::size_t allocations = testsupport::ForEachAllocationFailure([] {
        std::unique_ptr<KFCurveNode> root(KFCurveNode::Create("Transform", nullptr, 0, 0));
        if (!root) {
            return;
        }
        KFCurveNode* translation = root->FindOrCreate("T", false);
        if (translation) {
            for (const char* axis : {"X", "Y", "Z"}) {
                if (KFCurveNode* leaf = translation->FindOrCreate(axis, true)) {
                    if (KFCurve* curve = leaf->GetCurve()) {
                        curve->AddKey(KTime(0), KFCurveKey());
                    }
                }
            }
        }
        root->FindOrCreate("R", false);
        root->CreateCurvesOnLeaves();
        int heard = 0;
        root->AddCallback([](KFCurveNode*, KFCurveNodeChange*, void* count) { ++*static_cast<int*>(count); }, &heard);
        std::unique_ptr<KFCurveNode> clone(root->Clone(false));
        if (clone) {
            EXPECT_LE(clone->GetKeyCount(true), root->GetKeyCount(true));
        }
        std::unique_ptr<KFCurveNode> shared(root->Clone(true));
    });
    EXPECT_GE(allocations, 3u) << "the slab chunks of the nodes, their names and the curves";
}

TEST(KFCurveAllocation, LayersCopiesAndEvaluation) {
    const std::size_t allocations = testsupport::ForEachAllocationFailure([] {
        // A node of twenty channels, so that evaluating its layers needs room beyond the stack.
        std::unique_ptr<KFCurveNode> node(KFCurveNode::Create("Wide", nullptr, 0, 0));
        std::unique_ptr<KFCurveNode> source(KFCurveNode::Create("Wide", nullptr, 0, 0));
        if (!node || !source) {
            return;
        }
        for (int i = 0; i < 20; ++i) {
            const char name[2] = {static_cast<char>('a' + i), 0};
            node->FindOrCreate(name, true);
            source->FindOrCreate(name, true);
        }
        source->CreateLayer(1);
        source->CreateLayer(3);
        node->CreateLayer(2);
        node->CopyFrom(source.get(), false);
        double values[20];
        ASSERT_LE(node->GetValueCount(), 20);
        node->Evaluate(values, KTime(0));
        node->InvalidateCache(0, true);
        KFCurveNode* rotation = KFCurveNode::Create("R", KDataType::DTLclRotation(), 2, 0);
        if (rotation && node->Add(rotation) < 0) {
            delete rotation;
        }
    });
    EXPECT_GE(allocations, 10u);  // curves and nodes come by slab chunks
}

// Opens the file at `path` and enters its "Take" block; false when a step fails.
bool OpenTakeBlock(KFbxFile& file, const std::string& path) {
    return file.Open(path.c_str()) && file.SelectMainSection() && file.FieldReadBegin("Take") &&
           file.FieldReadBlockBegin();
}

TEST(KFCurveAllocation, ChannelTreesReadFromAFile) {
    testsupport::TempFolder folder("velmora-curvealloc-");
    ASSERT_TRUE(folder.IsValid());
    const std::string path = folder.Path() + "/take.fbx";
    std::ofstream(path) << "; FBX 6.1.0 project file\nTake: {\n"
                           "Channel: \"T\" {\n"
                           " Channel: \"X\" {\n  Default: 1\n  KeyVer: 4005\n  KeyCount: 3\n"
                           "  Key: 0,1,U,a,n,0,2,L,46186158000,3,U,s,1,2,n\n  TimeWarpID: 4\n }\n"
                           " LayerChannel: {\n  LayerID: 1\n  Channel: \"X\" {\n   Default: 2\n  }\n }\n"
                           "}\n}\n";
    const std::size_t allocations = testsupport::ForEachAllocationFailure([&] {
        KFbxFile file;
        if (!OpenTakeBlock(file, path)) {
            return;
        }
        std::unique_ptr<KFCurveNode> root(KFCurveNode::Create("Defaults", nullptr, 0, 0));
        // The warp is counted: a holder keeps it until the end of the run.
        std::unique_ptr<KFCurveNode> holder(KFCurveNode::Create("Holder", nullptr, 0, 0));
        if (!root || !holder) {
            return;
        }
        if (KFCurveNode* warp = KFCurveNode::Create("TW", KDataType::DTTimeWarp(), 0, 0)) {
            holder->SetTimeWarp(warp);
        }
        KIntMap warps;
        warps.Add(4, holder->GetTimeWarp());
        KFCurveNode::TimeWarpSetScope scope(&warps);
        while (KFCurveNode::ReadFbxChannel(file, root.get(), false, true, false) != nullptr) {
        }
        if (KFCurveNode* x = root->Find("T/X")) {
            if (KFCurve* curve = x->GetCurve()) {
                EXPECT_LE(curve->GetKeyCount(), 2);
            }
        }
    });
    EXPECT_GE(allocations, 10u);
}

// A block of many siblings (past the count where the read keeps an index of them), each name
// met twice in other letter cases, and a layer of many channels: whichever allocation fails, no
// channel becomes a second child of a name already there, and a layer's channel shares the name
// of a base channel or keeps its own.
TEST(KFCurveAllocation, ABlockOfManySiblingChannels) {
    testsupport::TempFolder folder("velmora-curvealloc-");
    ASSERT_TRUE(folder.IsValid());
    const std::string path = folder.Path() + "/take.fbx";
    {
        std::ofstream out(path);
        out << "; FBX 6.1.0 project file\nTake: {\n";
        for (const char* form : {"c%d", "C%d"}) {
            for (int i = 0; i < 24; ++i) {
                char name[16];
                std::snprintf(name, sizeof name, form, i);
                out << "Channel: \"" << name << "\" {\n Default: " << i << "\n}\n";
            }
        }
        // A channel of many children with a layer whose channels look those up by name.
        out << "Channel: \"P\" {\n";
        for (int i = 0; i < 20; ++i) {
            out << " Channel: \"a" << i << "\" {\n  Default: 1\n }\n";
        }
        out << " LayerChannel: {\n  LayerID: 1\n";
        for (int i = 0; i < 20; ++i) {
            out << "  Channel: \"A" << i << "\" {\n   LayerID: 1\n   Default: 2\n  }\n";
        }
        out << " }\n}\n}\n";
    }
    const std::size_t allocations = testsupport::ForEachAllocationFailure([&] {
        KFbxFile file;
        if (!OpenTakeBlock(file, path)) {
            return;
        }
        std::unique_ptr<KFCurveNode> root(KFCurveNode::Create("Defaults", nullptr, 0, 0));
        if (!root) {
            return;
        }
        KFCurveNode::ReadFbxChannels(file, root.get(), false, true, false);
        // (A name whose copy found no memory reads as empty: one more name, once.)
        for (int i = 0; i < root->GetCount(); ++i) {
            EXPECT_EQ(i, root->FindIndex(root->Get(i)->GetName()));
        }
        // The layer's channels share the names of the base channels they found.
        const KFCurveNode* base = root->Get(root->FindIndex("P"));
        const KFCurveNode* layer = base ? base->GetNextLayer() : nullptr;
        for (int i = 0; layer && i < layer->GetCount(); ++i) {
            const KFCurveNode* shared = layer->Get(i)->GetLayerRoot();
            EXPECT_TRUE(shared == layer->Get(i) || shared->GetParent() == base);
        }
    });
    EXPECT_GE(allocations, 10u);
}

}  // namespace
