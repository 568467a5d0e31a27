// KFbxSceneFile: the registry of objects read (tags, letter case, weak references) and property blocks of both layouts.
#include "reader/KFbxSceneFile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "foundation/KArray.h"
#include "foundation/KDataType.h"
#include "foundation/KFbxVector4.h"
#include "foundation/KObject.h"
#include "foundation/KProperty.h"
#include "foundation/KPropertyDef.h"
#include "foundation/KStringList.h"
#include "foundation/KTime.h"
#include "scene/KFbxManager.h"
#include "tests/support/TestPaths.h"

namespace {

// A free-standing object whose end goes through Destroy.
struct ObjectDestroyer {
    void operator()(KObject* object) const { object->Destroy(); }
};
using Object = std::unique_ptr<KObject, ObjectDestroyer>;

Object NewObject(const char* name) {
    Object object(new KObject());
    object->SetName(name);
    return object;
}

class KFbxSceneFileRegistryTest : public ::testing::Test {
protected:
    // The library's services run while a manager lives.
    std::unique_ptr<KFbxManager> m_manager{KFbxManager::Create()};
    KFbxSceneFile m_file;
};

TEST_F(KFbxSceneFileRegistryTest, ATaggedNameIsKeptByItsStem) {
    Object cube = NewObject("Cube");
    ASSERT_TRUE(m_file.RegisterObject("Model::Cube&001&", cube.get()));
    EXPECT_EQ(cube.get(), m_file.FindObject("Model::Cube&001&"));
    EXPECT_EQ(cube.get(), m_file.FindObject("Model::Cube"));
    EXPECT_EQ(nullptr, m_file.FindObject("Model::Cube&001"));

    // Two '&' with nothing between them make no tag: the name is kept whole.
    Object other = NewObject("Other");
    ASSERT_TRUE(m_file.RegisterObject("Model::Other&&", other.get()));
    EXPECT_EQ(other.get(), m_file.FindObject("Model::Other&&"));
    EXPECT_EQ(nullptr, m_file.FindObject("Model::Other"));
}

TEST_F(KFbxSceneFileRegistryTest, KeysCompareByteForByteAndALaterRegistrationReplaces) {
    Object first = NewObject("First");
    Object second = NewObject("Second");
    ASSERT_TRUE(m_file.RegisterObject("Material::Red", first.get()));
    EXPECT_EQ(nullptr, m_file.FindObject("material::red"));
    ASSERT_TRUE(m_file.RegisterObject("Material::Red", second.get()));
    EXPECT_EQ(second.get(), m_file.FindObject("Material::Red"));
    // The object's own full name, shorter than the key, answers too.
    EXPECT_EQ(second.get(), m_file.FindObject("Second"));
    EXPECT_TRUE(m_file.UnregisterObject("Material::Red"));
    EXPECT_FALSE(m_file.UnregisterObject("Material::Red"));
    EXPECT_EQ(nullptr, m_file.FindObject("Material::Red"));
}

TEST_F(KFbxSceneFileRegistryTest, AddedObjectsShareANameInOrderUntilARegistrationReplacesThem) {
    Object first = NewObject("First");
    Object second = NewObject("Second");
    Object third = NewObject("Third");
    ASSERT_TRUE(m_file.AddObject("Model::Twin", first.get()));
    ASSERT_TRUE(m_file.AddObject("Model::Twin&002&", second.get()));
    ASSERT_TRUE(m_file.AddObject("Model::Twin", first.get()));  // once only
    EXPECT_EQ(first.get(), m_file.FindObject("Model::Twin"));
    EXPECT_EQ((std::vector<KPlug*>{first.get(), second.get()}), m_file.FindObjects("Model::Twin"));
    first.reset();
    EXPECT_EQ(second.get(), m_file.FindObject("Model::Twin"));
    EXPECT_EQ(1u, m_file.FindObjects("Model::Twin").size());
    ASSERT_TRUE(m_file.RegisterObject("Model::Twin", third.get()));
    EXPECT_EQ((std::vector<KPlug*>{third.get()}), m_file.FindObjects("Model::Twin"));
    EXPECT_TRUE(m_file.FindObjects("Model::Nobody").empty());
}

TEST_F(KFbxSceneFileRegistryTest, AnObjectDestroyedDuringTheReadCannotBeReached) {
    Object node = NewObject("Node");
    ASSERT_TRUE(m_file.RegisterObject("Model::Node", node.get()));
    node.reset();
    EXPECT_EQ(nullptr, m_file.FindObject("Model::Node"));
}

// Property blocks: a model's block read into an object that already has one property.
class KFbxSceneFilePropertiesTest : public ::testing::Test {
protected:
    void OpenModel(const std::string& text) {
        const std::string path = m_folder.Path() + "/properties.fbx";
        std::ofstream(path, std::ios::binary) << text;
        ASSERT_TRUE(m_file.Open(path.c_str())) << m_file.GetLastErrorString();
        ASSERT_TRUE(m_file.SelectMainSection());
        ASSERT_TRUE(m_file.FieldReadBegin("Model"));
        ASSERT_TRUE(m_file.FieldReadBlockBegin());
    }

    KProperty* Property(const char* name) const { return m_object->FindPropertyByName(name); }

    double Number(const char* name) const {
        KProperty* property = Property(name);
        return property ? property->GetAsDouble() : -999.0;
    }

    std::unique_ptr<KFbxManager> m_manager{KFbxManager::Create()};
    testsupport::TempFolder m_folder;
    KFbxSceneFile m_file;
    Object m_object = NewObject("Cube");
};

TEST_F(KFbxSceneFilePropertiesTest, EntriesOfEveryTypeKeepTheirValues) {
    ASSERT_NE(nullptr, m_object->CreateProperty("Existing", KProperty::kTypeDouble, nullptr, false, false));
    OpenModel("; FBX 6.1.0 project file\n"
              "Model: \"Model::Cube\" {\n"
              "    Properties60:  {\n"
              "        Property: \"Existing\", \"double\", \"\",7.5\n"
              "        Property: \"Count\", \"int\", \"\",3\n"
              "        Property: \"Flag\", \"bool\", \"\",1\n"
              "        Property: \"Name\", \"KString\", \"\", \"hello\"\n"
              "        Property: \"Pos\", \"Vector3D\", \"\",1,2,3\n"
              "        Property: \"Tint\", \"ColorRGB\", \"\",0.25,0.5,0.75\n"
              "        Property: \"Start\", \"KTime\", \"\",46186158000\n"
              "        Property: \"Small\", \"float\", \"\",1.5\n"
              "        Property: \"Weight\", \"Float\", \"A\",2.25\n"
              "        Property: \"Label\", \"KString\", \"A\", \"text\"\n"
              "        Property: \"Reach\", \"Number\", \"A+U\",2.5,0,10\n"
              "        Property: \"Switch\", \"bool\", \"U\",1\n"
              "        Property: \"Amount\", \"double\", \"U\",4,-1,8\n"
              "        Property: \"Mode\", \"enum\", \"U\",1,\"a~b~c\"\n"
              "        Property: \"Mystery\", \"NoSuchType\", \"\",5\n"
              "    }\n"
              "}\n");
    EXPECT_TRUE(m_file.ReadProperties(m_object.get(), m_object.get()));

    const struct {
        const char* m_name;
        double m_value;
    } numbers[] = {
        {"Existing", 7.5}, {"Count", 3}, {"Flag", 1}, {"Small", 1.5}, {"Weight", 2.25},
        {"Reach", 2.5},    {"Switch", 1}, {"Amount", 4}, {"Mode", 1},
    };
    for (const auto& number : numbers) {
        EXPECT_DOUBLE_EQ(number.m_value, Number(number.m_name)) << number.m_name;
    }
    KString text;
    ASSERT_NE(nullptr, Property("Name"));
    EXPECT_TRUE(Property("Name")->Get(text));
    EXPECT_STREQ("hello", text.Buffer());
    ASSERT_NE(nullptr, Property("Label"));
    EXPECT_TRUE(Property("Label")->Get(text));
    EXPECT_STREQ("text", text.Buffer());
    double values[4] = {};
    ASSERT_EQ(3, Property("Pos")->GetValues(values, 4));
    EXPECT_EQ(3.0, values[2]);
    ASSERT_EQ(3, Property("Tint")->GetValues(values, 4));
    EXPECT_EQ(0.75, values[2]);
    KTime start;
    EXPECT_TRUE(Property("Start")->Get(start));
    EXPECT_EQ(46186158000LL, start.Get());
    EXPECT_EQ(nullptr, Property("Mystery"));  // an unknown type makes nothing

    // Flags: "A" animatable, "U" user (else definition flag 128), "+" marked.
    KProperty* reach = Property("Reach");
    EXPECT_TRUE(reach->IsAnimatable());
    EXPECT_TRUE(reach->IsUser());
    EXPECT_TRUE(reach->GetFlag(KProperty::kFlagMarked));
    EXPECT_FALSE(reach->GetDef().GetFlag(KPropertyDef::kTemporary));
    EXPECT_TRUE(Property("Count")->GetDef().GetFlag(KPropertyDef::kTemporary));
    EXPECT_FALSE(Property("Existing")->GetDef().GetFlag(KPropertyDef::kTemporary));

    // Limits only where the entry carries two; others keep the default range.
    EXPECT_EQ(0.0, reach->GetMinimum());
    EXPECT_EQ(10.0, reach->GetMaximum());
    EXPECT_EQ(-1.0, Property("Amount")->GetMinimum());
    EXPECT_EQ(8.0, Property("Amount")->GetMaximum());
    EXPECT_EQ(100.0, Property("Switch")->GetMaximum());
    KStringList* names = Property("Mode")->GetEnumList(false);
    ASSERT_NE(nullptr, names);
    EXPECT_EQ(3, names->GetCount());
}

TEST_F(KFbxSceneFilePropertiesTest, WithoutAnOwnerOnlyExistingPropertiesAreRead) {
    ASSERT_NE(nullptr, m_object->CreateProperty("Existing", KProperty::kTypeDouble, nullptr, false, false));
    OpenModel("; FBX 6.1.0 project file\n"
              "Model: \"Model::Cube\" {\n"
              "    Properties60:  {\n"
              "        Property: \"Missing\", \"double\", \"\",1\n"
              "        Property: \"Existing\", \"double\", \"\",2\n"
              "    }\n"
              "}\n");
    EXPECT_TRUE(m_file.ReadProperties(m_object.get(), nullptr));
    EXPECT_EQ(nullptr, Property("Missing"));
    EXPECT_EQ(2.0, Number("Existing"));
}

TEST_F(KFbxSceneFilePropertiesTest, EachEntryReachesTheFirstPropertyOfItsNameOwnBeforeKnown) {
    KProperty* twin = m_object->CreateProperty("Twin", KProperty::kTypeDouble, nullptr, false, false);
    KProperty* second = m_object->CreateProperty("Later", KProperty::kTypeDouble, nullptr, false, false);
    ASSERT_TRUE(second && second->Rename("Twin", false));  // two properties of one name
    Object other = NewObject("Other");
    KArray<KProperty*> known;
    known.Add(other->CreateProperty("Known", KProperty::kTypeDouble, nullptr, false, false));
    known.Add(other->CreateProperty("Twin", KProperty::kTypeDouble, nullptr, false, false));
    OpenModel("; FBX 6.1.0 project file\n"
              "Model: \"Model::Cube\" {\n"
              "    Properties60:  {\n"
              "        Property: \"Twin\", \"double\", \"\",1\n"
              "        Property: \"Known\", \"double\", \"\",2\n"
              "        Property: \"Fresh\", \"double\", \"\",3\n"
              "        Property: \"Fresh\", \"double\", \"\",4\n"
              "    }\n"
              "}\n");
    const int before = m_object->GetPropertyCount();
    EXPECT_TRUE(m_file.ReadProperties(m_object.get(), m_object.get(), &known));

    // A property an entry made is the one a later entry of its name reaches.
    EXPECT_EQ(before + 1, m_object->GetPropertyCount());
    EXPECT_EQ(nullptr, Property("Fresh 0"));
    const struct {
        KProperty* m_property;
        double m_value;
    } expected[] = {
        {twin, 1}, {second, 0}, {known.GetAt(0), 2}, {known.GetAt(1), 0}, {Property("Fresh"), 4},
    };
    for (const auto& entry : expected) {
        ASSERT_NE(nullptr, entry.m_property);
        EXPECT_EQ(entry.m_value, entry.m_property->GetAsDouble()) << entry.m_property->GetName();
    }
}

TEST_F(KFbxSceneFilePropertiesTest, TheOlderFormNamesEachPropertyByItsField) {
    OpenModel("; FBX 6.1.0 project file\n"
              "Model: \"Model::Cube\" {\n"
              "    Properties60:  {\n"
              "        Size: \"double\", \"\",3.5\n"
              "        Visible: \"bool\", \"\",1\n"
              "    }\n"
              "}\n");
    EXPECT_TRUE(m_file.ReadProperties(m_object.get(), m_object.get()));
    EXPECT_EQ(3.5, Number("Size"));
    EXPECT_EQ(1.0, Number("Visible"));
}

TEST_F(KFbxSceneFilePropertiesTest, BinaryNumbersWrittenAsIntegersKeepTheirValues) {
    // Exporters write integer-valued numbers as 32- or 64-bit integers: a user "Integer" with
    // its limits, a double, a vector; a version-5 double as well.
    const std::string path = m_folder.Path() + "/typed.fbx";
    {
        KFbxFile writer;
        ASSERT_TRUE(writer.Create(path.c_str(), true));
        writer.FieldWriteBegin("Model");
        writer.FieldWriteS("Model::Cube");
        writer.FieldWriteBlockBegin();
        writer.FieldWriteBegin("Properties60");
        writer.FieldWriteBlockBegin();
        auto entry = [&](const char* name, const char* type, const char* flags, std::initializer_list<int64_t> values) {
            writer.FieldWriteBegin("Property");
            for (const char* text : {name, type, flags}) {
                writer.FieldWriteS(text);
            }
            for (int64_t value : values) {
                if (value > INT32_MAX) {
                    writer.FieldWriteLL(value);
                } else {
                    writer.FieldWriteI(static_cast<int>(value));
                }
            }
            writer.FieldWriteEnd();
        };
        entry("Steps", "Integer", "A+U", {4, 1, 10});
        entry("Distance", "double", "", {7});
        entry("Far", "double", "U", {5000000000LL, -2, 6000000000LL});
        entry("Offset", "Vector3D", "", {1, 2, 3});
        writer.FieldWriteBlockEnd();
        writer.FieldWriteEnd();
        writer.FieldWriteBegin("Properties");
        writer.FieldWriteBlockBegin();
        writer.FieldWriteBegin("Version");
        writer.FieldWriteI(100);
        writer.FieldWriteEnd();
        writer.FieldWriteBegin("Size");
        writer.FieldWriteI(3);
        writer.FieldWriteEnd();
        writer.FieldWriteBlockEnd();
        writer.FieldWriteEnd();
        writer.FieldWriteBlockEnd();
        writer.FieldWriteEnd();
        ASSERT_TRUE(writer.Close());
    }
    ASSERT_TRUE(m_file.Open(path.c_str())) << m_file.GetLastErrorString();
    ASSERT_TRUE(m_file.SelectMainSection());
    ASSERT_TRUE(m_file.FieldReadBegin("Model"));
    ASSERT_TRUE(m_file.FieldReadBlockBegin());
    EXPECT_TRUE(m_file.ReadProperties(m_object.get(), m_object.get()));
    ASSERT_NE(nullptr, Property("Steps"));
    double values[4] = {};
    ASSERT_EQ(1, Property("Steps")->GetValues(values, 4));
    EXPECT_EQ(4.0, values[0]);
    EXPECT_EQ(1.0, Property("Steps")->GetMinimum());
    EXPECT_EQ(10.0, Property("Steps")->GetMaximum());
    EXPECT_EQ(7.0, Number("Distance"));
    EXPECT_EQ(5000000000.0, Number("Far"));
    EXPECT_EQ(-2.0, Property("Far")->GetMinimum());
    EXPECT_EQ(6000000000.0, Property("Far")->GetMaximum());
    ASSERT_EQ(3, Property("Offset")->GetValues(values, 4));
    EXPECT_EQ((std::vector<double>{1.0, 2.0, 3.0}), std::vector<double>(values, values + 3));

    m_object->CreateProperty("Size", KProperty::kTypeDouble, nullptr, false, false);
    m_file.SetLayout5(true);
    EXPECT_TRUE(m_file.ReadProperties(m_object.get(), nullptr));
    EXPECT_EQ(3.0, Number("Size"));
}

TEST_F(KFbxSceneFilePropertiesTest, VersionFiveBlocksAreReadByPropertyName) {
    m_object->CreateProperty("Size", KProperty::kTypeDouble, nullptr, false, false)->SetAsDouble(1.0);
    m_object->CreateProperty("Count", KProperty::kTypeInt, nullptr, false, false);
    m_object->CreateProperty("Skipped", KProperty::kTypeDouble, nullptr, false, false)
        ->SetFlag(KProperty::kFlagSkipPositional, true);
    m_object->CreateProperty("Absent", KProperty::kTypeDouble, nullptr, false, false)->SetAsDouble(6.0);
    const std::string block = "; FBX 6.1.0 project file\n"
                              "Model: \"Model::Cube\" {\n"
                              "    Properties: {\n"
                              "        Version: %VERSION%\n"
                              "        Size: 2.5\n"
                              "        Count: 4\n"
                              "        Skipped: 9\n"
                              "    }\n"
                              "}\n";
    for (const char* version : {"99", "100"}) {
        SCOPED_TRACE(version);
        std::string text = block;
        text.replace(text.find("%VERSION%"), 9, version);
        m_file.Close();
        OpenModel(text);
        m_file.SetLayout5(true);
        EXPECT_TRUE(m_file.ReadProperties(m_object.get(), nullptr));
        const bool read = std::string(version) == "100";
        EXPECT_EQ(read ? 2.5 : 1.0, Number("Size"));
        EXPECT_EQ(read ? 4.0 : 0.0, Number("Count"));
        EXPECT_EQ(0.0, Number("Skipped"));
        EXPECT_EQ(6.0, Number("Absent"));
    }
    EXPECT_FALSE(m_file.FieldReadProperty(Property("Absent")));
}

}  // namespace
