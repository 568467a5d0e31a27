// Every kind of property set as a new object makes it, written out property by property and held
// against a committed text: order, name, label, code, data type, flag word, definition flags,
// range, plug flags, connections, value and enumeration names. Work on how sets hold their
// properties must leave each answer as it is.
//
// Environment: VELMORA_PROPERTY_SETS_UPDATE=1 rewrites tests/reader/property_sets.golden from the
// current code (a change that means to alter a set commits it, and says so).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "character/KFbxCharacter.h"
#include "foundation/KDataType.h"
#include "foundation/KObject.h"
#include "foundation/KProperty.h"
#include "foundation/KPropertyDef.h"
#include "foundation/KStringList.h"
#include "foundation/KTime.h"
#include "scene/KFbxCamera.h"
#include "scene/KFbxCameraSwitcher.h"
#include "scene/KFbxDeformer.h"
#include "scene/KFbxGenericNode.h"
#include "scene/KFbxLight.h"
#include "scene/KFbxManager.h"
#include "scene/KFbxMaterial.h"
#include "scene/KFbxMesh.h"
#include "scene/KFbxNode.h"
#include "scene/KFbxNodeAttribute.h"
#include "scene/KFbxNurb.h"
#include "scene/KFbxPose.h"
#include "scene/KFbxScene.h"
#include "scene/KFbxTexture.h"
#include "scene/KFbxVideo.h"
#include "tests/support/TestPaths.h"

namespace {

const std::filesystem::path kGoldenPath = testsupport::SourceDir() / "tests/reader/property_sets.golden";

std::string Format(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// One line per property: the set's own answers, nothing that depends on addresses.
void WriteSet(const char* label, KObject& set, std::string& out) {
    out += std::string("set ") + label + " class=" + set.GetClassName() + " count=" +
           std::to_string(set.GetPropertyCount()) + " user=" + std::to_string(set.GetUserPropertyCount()) + "\n";
    for (int i = 0; i < set.GetPropertyCount(); ++i) {
        KProperty* property = set.GetProperty(i);
        if (!property) {
            out += "  " + std::to_string(i) + " none\n";
            continue;
        }
        const KPropertyDef& def = property->GetDef();
        const KDataType* dataType = property->GetDataType();
        char head[160];
        std::snprintf(head, sizeof head, " code=%d flags=0x%x def=0x%x plug=0x%x src=%d dst=%d", property->GetDataTypeCode(),
                      property->GetFlags(), def.GetFlags(), property->GetPlugFlags() & 0xffff, property->GetSrcCount(),
                      property->GetDstCount());
        out += "  " + std::to_string(i) + " \"" + property->GetName() + "\" label=\"" + property->GetLabel() +
               "\" type=" + (dataType ? dataType->GetName() : "-") + head + " range=" +
               Format("%.17g", def.GetMinimum()) + ".." + Format("%.17g", def.GetMaximum()) + " value=";
        double values[4];
        const int count = property->GetValues(values, 4);
        for (int v = 0; v < count; ++v) {
            out += (v ? "," : "") + Format("%.17g", values[v]);
        }
        KString text;
        KTime time;
        if (property->Get(text)) {
            out += std::string("\"") + text.Buffer() + "\"";
        } else if (property->Get(time)) {
            out += std::to_string(time.Get());
        }
        for (int v = 0; v < 16 && def.GetEnumName(v); ++v) {
            out += std::string(v ? "~" : " enum=") + def.GetEnumName(v);
        }
        out += "\n";
    }
}

// One object of every kind that has a property set (attributes on nodes of their own), each set
// written once, in the order of the objects.
std::string WriteEverySet() {
    std::unique_ptr<KFbxManager> manager(KFbxManager::Create());
    KFbxScene* scene = manager->CreateScene();
    std::vector<std::pair<std::string, KFbxObject*>> objects;
    KFbxNodeAttribute* attributes[] = {
        manager->CreateNull(),          manager->CreateMarker(), manager->CreateSkeleton(),
        manager->CreateOpticalMarker(), manager->CreateCamera(), manager->CreateLight(),
        manager->CreateCameraSwitcher(), manager->CreateMesh(),  manager->CreateNurb(),
        manager->CreatePatch(),         manager->CreateShape()};
    for (KFbxNodeAttribute* attribute : attributes) {
        KFbxNode* node = manager->CreateNode("node");
        node->SetNodeAttribute(attribute);
        scene->GetRootNode()->AddChild(node);
        objects.emplace_back(std::string("node with ") + attribute->GetTypeName().Buffer(), node);
    }
    objects.emplace_back("generic node", manager->CreateGenericNode("generic"));
    objects.emplace_back("material", manager->CreateMaterial("material"));
    objects.emplace_back("texture", manager->CreateTexture("texture"));
    objects.emplace_back("video", manager->CreateVideo("video"));
    objects.emplace_back("pose", manager->CreatePose("pose", true));
    objects.emplace_back("deformer", manager->CreateDeformer("deformer", "Skin"));
    scene->CreateCharacter("character");
    scene->CreateControlSetPlug("plug");
    scene->CreateCharacterPose("character pose");
    // (The cast also links the character layer, which installs itself in every scene.)
    EXPECT_NE(nullptr, dynamic_cast<KFbxCharacter*>(scene->GetCharacter(0)));
    objects.emplace_back("character", scene->GetCharacter(0));
    objects.emplace_back("control set plug", scene->GetControlSetPlug(0));
    objects.emplace_back("character pose", scene->GetCharacterPose(0));

    std::string out;
    for (const auto& object : objects) {
        if (!object.second) {
            ADD_FAILURE() << "no " << object.first;
            continue;
        }
        KArray<KProperty*> properties;
        object.second->AppendProperties(properties);
        std::vector<KObject*> sets;
        for (int i = 0; i < properties.GetCount(); ++i) {
            KObject* set = properties[i] ? properties[i]->GetOwnerObject() : nullptr;
            if (set && (sets.empty() || sets.back() != set)) {
                sets.push_back(set);
            }
        }
        if (KObject* handler = object.second->GetPropertyHandler(); handler && sets.empty()) {
            sets.push_back(handler);
        }
        for (KObject* set : sets) {
            WriteSet(object.first.c_str(), *set, out);
        }
    }
    return out;
}

TEST(PropertySetGoldenTest, EverySetAsItsNewObjectMakesIt) {
    const std::string text = WriteEverySet();
    const char* update = std::getenv("VELMORA_PROPERTY_SETS_UPDATE");
    if (update && *update) {
        std::ofstream(kGoldenPath, std::ios::binary) << text;
        return;
    }
    std::ifstream in(kGoldenPath, std::ios::binary);
    ASSERT_TRUE(in) << kGoldenPath;
    std::stringstream golden;
    golden << in.rdbuf();
    // Line by line, so that a failure names the first property that differs.
    std::istringstream now(text);
    std::istringstream then(golden.str());
    std::string nowLine;
    std::string thenLine;
    for (int line = 1; std::getline(then, thenLine); ++line) {
        ASSERT_TRUE(std::getline(now, nowLine)) << "the text ends before line " << line;
        ASSERT_EQ(thenLine, nowLine) << "line " << line;
    }
    EXPECT_FALSE(std::getline(now, nowLine)) << "the text goes on after the golden one: " << nowLine;
}

}  // namespace
