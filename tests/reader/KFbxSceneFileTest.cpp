// KFbxSceneFile: the registry of objects read (tags, letter case, weak references) and property blocks of both layouts.
#include "reader/KFbxSceneFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "animation/KFCurve.h"
#include "animation/KFCurveNode.h"
#include "foundation/KArray.h"
#include "foundation/KDataType.h"
#include "foundation/KFbxPropertyHandler.h"
#include "foundation/KFbxVector4.h"
#include "foundation/KObject.h"
#include "foundation/KProperty.h"
#include "foundation/KPropertyDef.h"
#include "foundation/KStringList.h"
#include "foundation/KTime.h"
#include "reader/KFbxImporter.h"
#include "scene/KFbxLight.h"
#include "scene/KFbxManager.h"
#include "scene/KFbxNode.h"
#include "scene/KFbxScene.h"
#include "scene/KFbxTakeNode.h"
#include "scene/KFbxTakeNodeContainer.h"
#include "scene/KFbxUserProperty.h"
#include "tests/support/GeneratedFbx.h"
#include "tests/support/PropertiesAlike.h"
#include "tests/support/TestPaths.h"

namespace {

// A free-standing object whose end goes through Destroy.
struct ObjectDestroyer {
    // unique_ptr calls its deleter for a non-null pointer alone, so Destroy needs no null check
    // here.
    void operator()(KObject* object) const { object->Destroy(); }
};
using Object = std::unique_ptr<KObject, ObjectDestroyer>;

// The name given here matters to the registry tests: an object registered under some key is also
// found by its own full name, so an object named "Second" answers to "Second" whatever key it was
// registered with.
Object NewObject(const char* name) {
    Object object(new KObject());
    object->SetName(name);
    return object;
}

class KFbxSceneFileRegistryTest : public ::testing::Test {
protected:
    // The library's services run while a manager lives.
    std::unique_ptr<KFbxManager> m_manager{KFbxManager::Create()};
    // Members are built in order and destroyed in reverse, so the manager is there before the file
    // and outlasts it. Objects local to a test body end earlier still, while both are alive.
    KFbxSceneFile m_file;
};

TEST_F(KFbxSceneFileRegistryTest, ATaggedNameIsKeptByItsStem) {
    Object cube = NewObject("Cube");
    // The tag is the closing "&001&". It is cut off before the name becomes a key, so the entry
    // stands under "Model::Cube".
    ASSERT_TRUE(m_file.RegisterObject("Model::Cube&001&", cube.get()));
    // A lookup cuts the tag in the same way, so the tagged and the bare name lead to one entry.
    // "Model::Cube&001" has no closing '&', so it is no tag; it is searched for as it stands and
    // matches no key.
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
    // Before any registration, and once emptied, the registry answers nothing and holds nothing.
    EXPECT_EQ(nullptr, m_file.FindEntries("Material::Red"));
    EXPECT_FALSE(m_file.UnregisterObject("Material::Red"));
    // Replacing in an empty registry must not add either object; the count of 0 on the next line
    // would show it if it did.
    m_file.ReplaceObject(first.get(), second.get());
    EXPECT_EQ(0, m_file.GetRegistryCount());
    ASSERT_TRUE(m_file.RegisterObject("Material::Red", first.get()));
    // The key differs from the registered one in letter case alone, which is enough to miss it.
    EXPECT_EQ(nullptr, m_file.FindObject("material::red"));
    // Registering under a taken key does not add a second holder: the name now answers with the
    // second object and no longer with the first.
    ASSERT_TRUE(m_file.RegisterObject("Material::Red", second.get()));
    EXPECT_EQ(second.get(), m_file.FindObject("Material::Red"));
    // The object's own full name, shorter than the key, answers too.
    EXPECT_EQ(second.get(), m_file.FindObject("Second"));
    // The return value tells whether there was something to remove, so the same call gives true
    // and then false.
    EXPECT_TRUE(m_file.UnregisterObject("Material::Red"));
    EXPECT_FALSE(m_file.UnregisterObject("Material::Red"));
    EXPECT_EQ(nullptr, m_file.FindObject("Material::Red"));
    // Clearing must drop the own-name key "Second" as well as the keys given by the caller, which
    // is why that name is looked up once more and the count is back at 0.
    m_file.ClearRegistry();
    EXPECT_EQ(nullptr, m_file.FindObject("Second"));
    EXPECT_EQ(0, m_file.GetRegistryCount());
}

// AddObject appends to the list of objects held under a name, while RegisterObject puts one object
// in place of the whole list. FindObject answers with the first object of the list that is still
// alive.
TEST_F(KFbxSceneFileRegistryTest, AddedObjectsShareANameInOrderUntilARegistrationReplacesThem) {
    Object first = NewObject("First");
    Object second = NewObject("Second");
    Object third = NewObject("Third");
    ASSERT_TRUE(m_file.AddObject("Model::Twin", first.get()));
    // With its tag cut off, this name is "Model::Twin" too, so the second object joins the first
    // one's list instead of starting a list of its own.
    ASSERT_TRUE(m_file.AddObject("Model::Twin&002&", second.get()));
    // Adding an object that the list already holds succeeds but changes nothing, so the list has
    // two entries after three calls.
    ASSERT_TRUE(m_file.AddObject("Model::Twin", first.get()));  // once only
    EXPECT_EQ(first.get(), m_file.FindObject("Model::Twin"));
    const KFbxSceneFile::HandleList* twins = m_file.FindEntries("Model::Twin");
    ASSERT_NE(nullptr, twins);
    ASSERT_EQ(2u, twins->size());
    EXPECT_EQ(first.get(), (*twins)[0].GetPlug());
    EXPECT_EQ(second.get(), (*twins)[1].GetPlug());
    // Destroying an object does not shorten the list. Its entry stays at index 0 and its handle
    // gives null from now on, so anyone walking the list must test each plug. FindObject steps
    // over the dead entry and reaches the second object.
    first.reset();
    EXPECT_EQ(nullptr, (*twins)[0].GetPlug());
    EXPECT_EQ(second.get(), m_file.FindObject("Model::Twin"));
    ASSERT_TRUE(m_file.RegisterObject("Model::Twin", third.get()));
    // The list is looked up again after the registration instead of trusting the earlier pointer.
    // One entry is left: the dead first and the live second have both made way for the third.
    twins = m_file.FindEntries("Model::Twin");
    ASSERT_EQ(1u, twins->size());
    EXPECT_EQ(third.get(), (*twins)[0].GetPlug());
    // A name never registered gives a null list, not an empty one, so callers have to test the
    // pointer before they use it.
    EXPECT_EQ(nullptr, m_file.FindEntries("Model::Nobody"));
}

TEST_F(KFbxSceneFileRegistryTest, AKeyOutlivesTheTextItWasGivenIn) {
    // Readers register names out of room they reuse for the next object's: the registry keeps
    // its own copy of each key, the own full name's included.
    Object cube = NewObject("Cube");
    std::string name = "Model::Cube&001&";
    ASSERT_TRUE(m_file.AddObject(name.c_str(), cube.get()));
    // The new text has the same 16 characters' length, so it is written over the old one in the
    // string's own buffer. A registry that had kept the pointer would now see a row of 'x' in
    // place of its key.
    name.assign(name.size(), 'x');
    // Renaming after the registration does not move the entry. The own-name key was copied when
    // the object was added, so "Cube" still finds the object and "Sphere" does not.
    cube->SetName("Sphere");
    EXPECT_EQ(cube.get(), m_file.FindObject("Model::Cube"));
    EXPECT_EQ(cube.get(), m_file.FindObject("Cube"));
    EXPECT_EQ(nullptr, m_file.FindObject("Sphere"));
    EXPECT_EQ(nullptr, m_file.FindEntries(name));
}

TEST_F(KFbxSceneFileRegistryTest, AnObjectDestroyedDuringTheReadCannotBeReached) {
    Object node = NewObject("Node");
    ASSERT_TRUE(m_file.RegisterObject("Model::Node", node.get()));
    // The registry does not own what it holds. The test's pointer ends the object, and the
    // registry's weak handle then gives null instead of a dangling address.
    node.reset();
    EXPECT_EQ(nullptr, m_file.FindObject("Model::Node"));
}

// Property blocks: a model's block read into an object that already has one property.
class KFbxSceneFilePropertiesTest : public ::testing::Test {
protected:
    // The temporary stream is destroyed at the end of its statement, which flushes and closes the
    // file before OpenAtModel opens it. These helpers return void because gtest's ASSERT macros
    // leave the function with a plain return.
    void OpenModel(const std::string& text) {
        const std::string path = m_folder.Path() + "/properties.fbx";
        std::ofstream(path, std::ios::binary) << text;
        OpenAtModel(path);
    }
    // A binary file of one model whose block `body` writes, opened as OpenModel opens its text.
    void OpenBinaryModel(const std::function<void(KFbxFile&)>& body) {
        const std::string path = m_folder.Path() + "/binary.fbx";
        {
            // The writer has a scope of its own, so it is closed and gone before the same path is
            // opened for reading. The second argument of Create asks for the binary form.
            KFbxFile writer;
            ASSERT_TRUE(writer.Create(path.c_str(), true));
            WriteBlock(writer, "Model", [&] { body(writer); }, "Model::Cube");
            ASSERT_TRUE(writer.Close());
        }
        OpenAtModel(path);
    }
    // Field `name` (of the text `value` when one is given) with a block whose records `body` writes.
    static void WriteBlock(KFbxFile& writer, const char* name, const std::function<void()>& body,
                           const char* value = nullptr) {
        writer.FieldWriteBegin(name);
        if (value) {
            writer.FieldWriteS(value);
        }
        writer.FieldWriteBlockBegin();
        body();
        writer.FieldWriteBlockEnd();
        writer.FieldWriteEnd();
    }
    // Each step needs the one before it: the main section has to be selected before a field can be
    // found, and the field opened before its block. The file is left standing inside the first
    // model's block, which is where ReadProperties looks for the property block.
    void OpenAtModel(const std::string& path) {
        ASSERT_TRUE(m_file.Open(path.c_str())) << m_file.GetLastErrorString();
        ASSERT_TRUE(m_file.SelectMainSection());
        ASSERT_TRUE(m_file.FieldReadBegin("Model"));
        ASSERT_TRUE(m_file.FieldReadBlockBegin());
    }

    KProperty* Property(const char* name) const { return m_object->FindPropertyByName(name); }

    // A missing property gives -999, a value that no test here expects, so it cannot be mistaken
    // for a property that exists and holds 0.
    double Number(const char* name) const {
        KProperty* property = Property(name);
        return property ? property->GetAsDouble() : -999.0;
    }

    std::unique_ptr<KFbxManager> m_manager{KFbxManager::Create()};
    testsupport::TempFolder m_folder;
    KFbxSceneFile m_file;
    // Declared last, so the object is made once the manager runs and is destroyed first. The file,
    // in turn, goes before the folder that holds what it has open.
    Object m_object = NewObject("Cube");
};

TEST_F(KFbxSceneFilePropertiesTest, EntriesOfEveryTypeKeepTheirValues) {
    // This property is made before the read, so the block's first entry has to fill it instead of
    // making another. The definition flags checked further down tell the two cases apart.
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
    // The first argument is the set that entries are looked up in, the second the owner of
    // properties made for names not found there. Here they are one object, so new names become its
    // own properties.
    EXPECT_TRUE(m_file.ReadProperties(m_object.get(), m_object.get()));

    const struct {
        const char* m_name;
        double m_value;
    } numbers[] = {
        {"Existing", 7.5}, {"Count", 3}, {"Flag", 1}, {"Small", 1.5}, {"Weight", 2.25},
        {"Reach", 2.5},    {"Switch", 1}, {"Amount", 4}, {"Mode", 1},
    };
    // "Weight" and "Small" also show that the type names "Float" and "float" are both known.
    // "Mode" reads as the index 1 of its list, not as a text.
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
    // The array has room for four, one more than is expected, so a returned count of 3 shows the
    // property's real number of components and not the limit of the array.
    double values[4] = {};
    ASSERT_EQ(3, Property("Pos")->GetValues(values, 4));
    EXPECT_EQ(3.0, values[2]);
    ASSERT_EQ(3, Property("Tint")->GetValues(values, 4));
    EXPECT_EQ(0.75, values[2]);
    KTime start;
    EXPECT_TRUE(Property("Start")->Get(start));
    // This count is beyond the 32-bit range, so it comes back whole only if it is carried in 64
    // bits all the way from the text.
    EXPECT_EQ(46186158000LL, start.Get());
    EXPECT_EQ(nullptr, Property("Mystery"));  // an unknown type makes nothing

    // Flags: "A" animatable, "U" user (else definition flag 128), "+" marked.
    KProperty* reach = Property("Reach");
    EXPECT_TRUE(reach->IsAnimatable());
    EXPECT_TRUE(reach->IsUser());
    EXPECT_TRUE(reach->GetFlag(KProperty::kFlagMarked));
    EXPECT_FALSE(reach->GetDef().GetFlag(KPropertyDef::kTemporary));
    // "Count" has an empty flag text, so the property made for it is marked temporary. "Existing"
    // has an empty flag text as well, but its property was there before the entry, and reading a
    // value does not set the flag on it.
    EXPECT_TRUE(Property("Count")->GetDef().GetFlag(KPropertyDef::kTemporary));
    EXPECT_FALSE(Property("Existing")->GetDef().GetFlag(KPropertyDef::kTemporary));

    // Limits only where the entry carries two; others keep the default range.
    EXPECT_EQ(0.0, reach->GetMinimum());
    EXPECT_EQ(10.0, reach->GetMaximum());
    EXPECT_EQ(-1.0, Property("Amount")->GetMinimum());
    EXPECT_EQ(8.0, Property("Amount")->GetMaximum());
    // The "Switch" entry ends after its value, so its maximum stays at the default of 100.
    EXPECT_EQ(100.0, Property("Switch")->GetMaximum());
    // The list arrives as one text and is split at each '~', so "a~b~c" gives three names.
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
    // A null owner means that nothing may be made. The entry "Missing" is passed over, and the
    // entry after it must still be read, so skipping one does not upset the position in the block.
    EXPECT_TRUE(m_file.ReadProperties(m_object.get(), nullptr));
    EXPECT_EQ(nullptr, Property("Missing"));
    EXPECT_EQ(2.0, Number("Existing"));
}

// The set's own properties are searched first, then those of the known set given as the third
// argument; a name found in neither becomes a new property of the owner.
TEST_F(KFbxSceneFilePropertiesTest, EachEntryReachesTheFirstPropertyOfItsNameOwnBeforeKnown) {
    KProperty* twin = m_object->CreateProperty("Twin", KProperty::kTypeDouble, nullptr, false, false);
    KProperty* second = m_object->CreateProperty("Later", KProperty::kTypeDouble, nullptr, false, false);
    // The second property is made under another name and then renamed, which gives the set two
    // called "Twin". An entry of that name fills the first of them, and this one keeps its 0.
    ASSERT_TRUE(second && second->Rename("Twin", false));  // two properties of one name
    Object other = NewObject("Other");
    KProperty* known = other->CreateProperty("Known", KProperty::kTypeDouble, nullptr, false, false);
    KProperty* knownTwin = other->CreateProperty("Twin", KProperty::kTypeDouble, nullptr, false, false);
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
    // "Twin" is in both sets and goes to the object's own. "Known" is only in the other object and
    // gets its 2 there. "Fresh" is in neither: its first entry makes it with 3, its second sets it
    // to 4. So the object grows by one property.
    EXPECT_TRUE(m_file.ReadProperties(m_object.get(), m_object.get(), other.get()));

    // A property an entry made is the one a later entry of its name reaches.
    EXPECT_EQ(before + 1, m_object->GetPropertyCount());
    EXPECT_EQ(nullptr, Property("Fresh 0"));
    const struct {
        KProperty* m_property;
        double m_value;
    } expected[] = {
        {twin, 1}, {second, 0}, {known, 2}, {knownTwin, 0}, {Property("Fresh"), 4},
    };
    for (const auto& entry : expected) {
        ASSERT_NE(nullptr, entry.m_property);
        EXPECT_EQ(entry.m_value, entry.m_property->GetAsDouble()) << entry.m_property->GetName();
    }
}

// Entries new to a set become rows of a table the read shares, made when asked for: every answer is the
// one a set that a peer hears gives, whose entries are created as properties; a user entry stands between
// rows, a name given twice writes its row again, a quoted one is created.
TEST_F(KFbxSceneFilePropertiesTest, NewEntriesAreRowsThatAnswerAsCreatedProperties) {
    // The block mixes the cases that could upset the rows: a user entry between plain ones, a text
    // value, "Count" given as 3 and later as 5, and a name with doubled quotes.
    const std::string text = "; FBX 6.1.0 project file\n"
                             "Model: \"Model::Cube\" {\n"
                             "    Properties60:  {\n"
                             "        Property: \"Weight\", \"Number\", \"A\",2.5\n"
                             "        Property: \"Count\", \"int\", \"\",3\n"
                             "        Property: \"Tint\", \"ColorRGB\", \"A\",0.25,0.5,0.75\n"
                             "        Property: \"Custom\", \"double\", \"U\",4,-1,8\n"
                             "        Property: \"Note\", \"KString\", \"\", \"a text longer than a name's inline room\"\n"
                             "        Property: \"Start\", \"KTime\", \"\",46186158000\n"
                             "        Property: \"Flag\", \"bool\", \"\",1\n"
                             "        Property: \"Count\", \"int\", \"\",5\n"
                             "        Property: \"Say \"\"hi\"\"\", \"double\", \"\",6\n"
                             "        Property: \"Mode\", \"enum\", \"\",2\n"
                             "    }\n"
                             "}\n";
    OpenModel(text);
    EXPECT_TRUE(m_file.ReadProperties(m_object.get(), m_object.get()));
    Object reference = NewObject("Reference");
    Object peer = NewObject("Peer");
    // With a peer set, the reference gets its entries as created properties at once. That makes it
    // the measure for the rows read into the other object.
    reference->SetPeer(peer->GetHandle());
    // A second reader opens the same text from its start, because the first one has already gone
    // through the block.
    KFbxSceneFile file;
    ASSERT_TRUE(file.Open((m_folder.Path() + "/properties.fbx").c_str()));
    ASSERT_TRUE(file.SelectMainSection());
    ASSERT_TRUE(file.FieldReadBegin("Model"));
    ASSERT_TRUE(file.FieldReadBlockBegin());
    EXPECT_TRUE(file.ReadProperties(reference.get(), reference.get()));

    // These two checks make sure that the two objects really took different ways. If both held
    // rows, or neither did, the comparison below would prove nothing.
    ASSERT_NE(nullptr, m_object->GetFileRows());
    EXPECT_EQ(nullptr, reference->GetFileRows());
    ASSERT_EQ(reference->GetPropertyCount(), m_object->GetPropertyCount());
    // This has to come before the loop. GetPropertyIfMade looks without making, while the loop's
    // GetProperty turns each row into a property, after which the answer would no longer be null.
    EXPECT_EQ(nullptr, m_object->GetPropertyIfMade(m_object->FindPropertyIndex("Weight")));
    for (int i = 0; i < m_object->GetPropertyCount(); ++i) {
        int code = -1;
        int referenceCode = -1;
        // Name, type code, flags and values are asked for by index first, while the row may still
        // be unmade. The property itself is made further down, so both ways of answering are
        // compared with the reference.
        ASSERT_STREQ(reference->GetPropertyName(i, &referenceCode), m_object->GetPropertyName(i, &code));
        SCOPED_TRACE(m_object->GetPropertyName(i));
        EXPECT_EQ(referenceCode, code);
        EXPECT_EQ(reference->GetPropertyDefFlags(i), m_object->GetPropertyDefFlags(i));
        double values[4] = {};
        double referenceValues[4] = {};
        const int count = reference->GetPropertyValues(i, referenceValues, 4);
        ASSERT_EQ(count, m_object->GetPropertyValues(i, values, 4));
        EXPECT_TRUE(std::equal(values, values + count, referenceValues));
        // The first call makes the property out of its row. The second must return the same
        // pointer: making it anew would leave two objects for one row.
        KProperty* made = m_object->GetProperty(i);
        KProperty* created = reference->GetProperty(i);
        ASSERT_NE(nullptr, made);
        EXPECT_EQ(made, m_object->GetProperty(i));
        testsupport::ExpectPropertiesAlike(created, made);
    }
    // The repeated entry wrote over the cell of the first, so the 3 is gone and the 5 is what
    // counts.
    EXPECT_EQ(5.0, Number("Count"));
}

// A node's entries reach its rows wherever they stand: in the set's order, before it, named twice.
TEST_F(KFbxSceneFilePropertiesTest, EntriesInAnyOrderReachTheRowsOfTheirNames) {
    // A node's property set starts out with rows of its own, unlike the bare objects of the other
    // tests, so most entries below name something that exists.
    KFbxNode* node = m_manager->CreateNode("Cube");
    ASSERT_NE(nullptr, node);
    KObject* set = node->GetPropertyHandler();
    // The entries run along the set, jump elsewhere and come back. "RotationStiffnessX" is given
    // as 1 and again as 4, "AxisLen" as 3 and as 11, and "Fresh" is made by one entry and met
    // again by another. A search that only went forward from the last hit would miss the repeats.
    OpenModel("; FBX 6.1.0 project file\n"
              "Model: \"Model::Cube\" {\n"
              "    Properties60:  {\n"
              "        Property: \"RotationStiffnessX\", \"double\", \"\",1\n"
              "        Property: \"RotationStiffnessY\", \"double\", \"\",2\n"
              "        Property: \"AxisLen\", \"double\", \"\",3\n"
              "        Property: \"RotationStiffnessX\", \"double\", \"\",4\n"
              "        Property: \"QuaternionInterpolate\", \"bool\", \"\",1\n"
              "        Property: \"Fresh\", \"double\", \"\",5\n"
              "        Property: \"RotationOffset\", \"Vector3D\", \"\",6,7,8\n"
              "        Property: \"Fresh\", \"double\", \"\",9\n"
              "        Property: \"RotationStiffnessZ\", \"double\", \"\",10\n"
              "        Property: \"AxisLen\", \"double\", \"\",11\n"
              "    }\n"
              "}\n");
    const int before = set->GetPropertyCount();
    EXPECT_TRUE(m_file.ReadProperties(set, set));
    // Of all the names in the block, "Fresh" alone is new to the set, and its second entry finds
    // what the first one made.
    EXPECT_EQ(before + 1, set->GetPropertyCount()) << "only the new name adds a property";
    const struct {
        const char* m_name;
        double m_value;
    } expected[] = {
        {"RotationStiffnessX", 4}, {"RotationStiffnessY", 2}, {"RotationStiffnessZ", 10}, {"AxisLen", 11},
        {"QuaternionInterpolate", 1}, {"Fresh", 9},
    };
    for (const auto& entry : expected) {
        KProperty* property = set->FindPropertyByName(entry.m_name);
        ASSERT_NE(nullptr, property) << entry.m_name;
        EXPECT_EQ(entry.m_value, property->GetAsDouble()) << entry.m_name;
    }
    double offset[4] = {};
    ASSERT_EQ(3, set->FindPropertyByName("RotationOffset")->GetValues(offset, 4));
    EXPECT_EQ(8.0, offset[2]);
    // Nodes come from the manager and are not held by an Object, so the test ends this one itself.
    node->Destroy();
}

// Entries naming rows of the attribute's set land in their cells and leave every row unmade (a push too),
// but for one a flag makes; names neither set knows become the node's.
TEST_F(KFbxSceneFilePropertiesTest, AttributeRowsTakeTheirEntriesUnmade) {
    KFbxNode* node = m_manager->CreateNode("Lamp");
    KFbxLight* light = m_manager->CreateLight();
    ASSERT_TRUE(node && light);
    // Once the light is attached, its property set is what the node returns as its attached
    // properties. The read needs it as the known set.
    node->SetNodeAttribute(light);
    KObject* set = node->GetPropertyHandler();
    KObject* attached = node->GetAttachedProperties();
    ASSERT_EQ(light->GetPropertySet(), attached);
    OpenModel("; FBX 6.1.0 project file\n"
              "Model: \"Model::Lamp\" {\n"
              "    Properties60:  {\n"
              "        Property: \"LightType\", \"enum\", \"\",2\n"
              "        Property: \"CastLightOnObject\", \"bool\", \"\",0\n"
              "        Property: \"DrawGroundProjection\", \"bool\", \"+\",0\n"
              "        Property: \"Fresh\", \"double\", \"\",5\n"
              "    }\n"
              "}\n");
    const int before = attached->GetPropertyCount();
    // The node's own set is both searched and the owner, while the light's set is only searched.
    // So "LightType" reaches the light, and "Fresh", known to neither, is made in the node's set.
    EXPECT_TRUE(m_file.ReadProperties(set, set, attached));
    EXPECT_EQ(before, attached->GetPropertyCount());
    // The light's getters see the new values although no property object was made for them; the
    // checks below find these rows still unmade after the calls.
    EXPECT_EQ(2, light->GetLightType());
    EXPECT_FALSE(light->GetCastLight());
    EXPECT_FALSE(light->GetGroundProjection());
    node->PushPropertiesToDefaultChannels();  // no channel has a row's name: none is made
    // The index is looked up first and then asked for with GetPropertyIfMade, so the check does
    // not itself make what it looks for. "DrawVolumetricLight" has no entry in the block and is
    // just as unmade as the two that have one.
    for (const char* name : {"LightType", "CastLightOnObject", "DrawVolumetricLight"}) {
        EXPECT_EQ(nullptr, attached->GetPropertyIfMade(attached->FindPropertyIndex(name))) << name;
    }
    // The entry's "+" sets a flag on the property object, not just a value in a cell, so this row
    // had to be made. Its value 0 was read all the same, as GetGroundProjection showed.
    KProperty* marked = attached->GetPropertyIfMade(attached->FindPropertyIndex("DrawGroundProjection"));
    ASSERT_NE(nullptr, marked);
    EXPECT_TRUE(marked->GetFlag(KProperty::kFlagMarked));
    ASSERT_NE(nullptr, set->FindPropertyByName("Fresh"));
    EXPECT_EQ(5.0, set->FindPropertyByName("Fresh")->GetAsDouble());
    node->Destroy();
}

TEST_F(KFbxSceneFilePropertiesTest, TheOlderFormNamesEachPropertyByItsField) {
    // Here the field's name is the property's name, so the values start with the type: in "Size"
    // the 3.5 is the third value, where a "Property" record has it as the fourth. The block still
    // goes by the name "Properties60".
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
    OpenBinaryModel([](KFbxFile& writer) {
        WriteBlock(writer, "Properties60", [&] {
            // Writes one record: three texts for name, type and flags, then the numbers, each in
            // the integer width that it needs.
            auto entry = [&](const char* name, const char* type, const char* flags,
                             std::initializer_list<int64_t> values) {
                writer.FieldWriteBegin("Property");
                for (const char* text : {name, type, flags}) {
                    writer.FieldWriteS(text);
                }
                for (int64_t value : values) {
                    // Testing the upper bound is enough, since the smallest value given is -2. In
                    // "Far" this mixes both widths in one record: 5000000000 and 6000000000 are
                    // written in 64 bits and the -2 between them in 32.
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
        });
        // The same model carries a second block in the version-5 layout, with a version number and
        // with properties named by their fields. The first read does not touch it; it is there for
        // the second read at the end.
        WriteBlock(writer, "Properties", [&] {
            writer.FieldWriteBegin("Version");
            writer.FieldWriteI(100);
            writer.FieldWriteEnd();
            writer.FieldWriteBegin("Size");
            writer.FieldWriteI(3);
            writer.FieldWriteEnd();
        });
    });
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

    // The version-5 read fills properties that already exist, so "Size" must be made first. The
    // reader still stands in the same model's block, and switching the layout is enough to make it
    // read "Properties" instead of "Properties60".
    m_object->CreateProperty("Size", KProperty::kTypeDouble, nullptr, false, false);
    m_file.SetLayout5(true);
    EXPECT_TRUE(m_file.ReadProperties(m_object.get(), nullptr));
    EXPECT_EQ(3.0, Number("Size"));
}

// Entry names a file may hold: one with zero bytes reads up to the first (its tail is no part of
// it), names about the length that fits the reader's room on the stack and far longer ones are
// found again by a later entry, and entries cut short give what their values give.
TEST_F(KFbxSceneFilePropertiesTest, HostileEntryNamesAndEntriesMissingValues) {
    ASSERT_NE(nullptr, m_object->CreateProperty("Existing", KProperty::kTypeDouble, nullptr, false, false));
    const std::string name63(63, 'm');
    // Its first 63 characters are those of the 63-character name. If a name were cut at 63, the
    // two would fall together and one of the values 6.3 and 64 would be lost.
    const std::string name64 = std::string(63, 'm') + "n";
    const std::string name300(300, 'x');
    struct Entry {
        std::string m_name;
        std::vector<const char*> m_texts;  // the type and the flags, as far as the entry goes
        std::vector<double> m_values;
        bool m_named = true;  // false: a record of no value at all
    };
    // The lengths 13 and 5 are given because a string built from the literal alone would end at
    // its zero byte. The 64-character name comes back with the type "int" after it was made as
    // "double", and its value 64 still reaches the first property. "NoType" and the record without
    // a value make nothing.
    const std::vector<Entry> entries = {
        {std::string("Existing\0tail", 13), {"double", ""}, {2.5}},
        {std::string("Ab\0cd", 5), {"double", ""}, {1.5}},
        {std::string("Ab\0zz", 5), {"double", ""}, {3.5}},  // the same name "Ab"
        {name63, {"double", ""}, {6.3}},
        {name64, {"double", ""}, {6.4}},
        {name300, {"double", "U"}, {1.0}},
        {name300, {"double", "U"}, {30.0}},  // a later entry reaches the first one's property
        {name64, {"int", ""}, {64}},
        {"NoValue", {"double", ""}, {}},
        {"NoLimits", {"double", "U"}, {4}},
        {"NoFlags", {"double"}, {}},
        {"NoType", {}, {}},
        {"", {"double", ""}, {9}},
        {"", {}, {}, false},
    };
    OpenBinaryModel([&](KFbxFile& writer) {
        WriteBlock(writer, "Properties60", [&] {
            for (const Entry& entry : entries) {
                writer.FieldWriteBegin("Property");
                if (entry.m_named) {
                    // The length goes along with the data, so the bytes after a zero are written
                    // to the file too and it is left to the reader to stop at the zero.
                    writer.FieldWriteS(KString(entry.m_name.data(), static_cast<int>(entry.m_name.size())));
                }
                for (const char* text : entry.m_texts) {
                    writer.FieldWriteS(text);
                }
                for (double value : entry.m_values) {
                    writer.FieldWriteD(value);
                }
                writer.FieldWriteEnd();
            }
        });
    });
    EXPECT_TRUE(m_file.ReadProperties(m_object.get(), m_object.get()));

    // Names and values are gathered in the order of the set, so the comparison also checks that
    // properties stand in the order of their first entries.
    std::vector<std::pair<std::string, double>> read;
    for (int i = 0; i < m_object->GetPropertyCount(); ++i) {
        if (KProperty* property = m_object->GetProperty(i)) {
            read.emplace_back(property->GetName(), property->GetAsDouble());
        }
    }
    // The 14 records give nine properties: three repeat an earlier name and two make nothing. An
    // entry without a value still makes its property, which then reads 0, and an empty name is a
    // name like any other.
    const std::vector<std::pair<std::string, double>> expected = {
        {"Existing", 2.5}, {"Ab", 3.5},          {name63, 6.3},    {name64, 64.0}, {name300, 30.0},
        {"NoValue", 0.0},  {"NoLimits", 4.0},    {"NoFlags", 0.0}, {"", 9.0},
    };
    EXPECT_EQ(expected, read);
    // The entry has the user flag but no limits, so the default maximum stays.
    EXPECT_EQ(100.0, Property("NoLimits")->GetMaximum());
    EXPECT_TRUE(Property(name300.c_str())->IsUser());
}

// A block names a few types over and over: each entry reads as it reads in a block of its own,
// also where type names of one length with the same first and last letters alternate, for names
// too long to be kept, for the empty name and for names of no type; in both forms of the file.
TEST_F(KFbxSceneFilePropertiesTest, RepeatedTypeNamesReadAsInABlockOfTheirOwn) {
    struct Entry {
        const char* m_name;
        const char* m_type;
        const char* m_flags;
        std::vector<double> m_values;
    };
    // The order matters as much as the names. "Vector3D" and "Vector4D" have the same length,
    // first and last letter and take turns, so a resolved type picked by those marks alone would
    // give a vector the wrong number of components.
    const Entry entries[] = {
        {"P1", "Vector3D", "", {1, 2, 3}},
        {"Q1", "Vector4D", "", {1, 2, 3, 4}},
        {"P2", "Vector3D", "", {4, 5, 6}},
        {"Q2", "Vector4D", "A", {5, 6, 7, 8}},
        {"C1", "ColorRGB", "A", {0.5, 0.25, 1}},
        {"L1", "ATypeNameLongerThanAnyKept", "", {5}},
        {"D1", "double", "", {7}},
        {"L2", "ATypeNameLongerThanAnyKept", "AU", {6}},
        // The longest name a slot keeps, one past it, and longer ones.
        {"K3", "ATypeNameNineteenBy", "", {7}},
        {"M3", "ATypeNameOfTwentyByt", "A", {8}},
        {"K4", "ATypeNameNineteenBy", "AU", {9}},
        {"M4", "ATypeNameOfTwentyByt", "", {10}},
        {"R3", "ColorRGBColorRGBXyz", "", {}},
        {"R4", "ColorRGBColorRGBXyy", "", {}},
        {"K1", "ATypeNameOfTwentySevenBytes", "", {7}},
        {"M1", "ATypeNameLongerThanAnySlotKeeps", "A", {8}},
        {"K2", "ATypeNameOfTwentySevenBytes", "AU", {9}},
        {"M2", "ATypeNameLongerThanAnySlotKeeps", "", {10}},
        {"N1", "Number", "A", {2.5}},
        {"E1", "", "", {9}},
        {"N2", "Number", "", {3.5}},
        {"I1", "Integer", "A+U", {4, 0, 10}},
        {"B1", "bool", "", {1}},
        {"D2", "double", "U", {8, -1, 9}},
        {"I2", "int", "+", {3}},
        {"F1", "Float", "A", {1.5}},
        {"F2", "float", "", {2.5}},
        {"C2", "ColorRGB", "", {0.75, 0.5, 0}},
        // Names of one length and ends, told apart by a middle byte only.
        {"R1", "ReferenceProperty", "", {}},
        {"R2", "ReferencXProperty", "", {}},
        {"I3", "iXt", "", {5}},
        {"D3", "douXle", "", {6}},
    };
    // Model 0 holds every entry in one block, model i + 1 entry i alone.
    auto write = [&](const std::string& path, bool binary) {
        KFbxFile writer;
        ASSERT_TRUE(writer.Create(path.c_str(), binary));
        // Writes one model with the entries from `first` up to, but not including, `end`, so the
        // same code serves for the full block and for a block of a single entry.
        auto model = [&](const Entry* first, const Entry* end) {
            writer.FieldWriteBegin("Model");
            writer.FieldWriteS("Model::Cube");
            writer.FieldWriteBlockBegin();
            writer.FieldWriteBegin("Properties60");
            writer.FieldWriteBlockBegin();
            for (const Entry* entry = first; entry != end; ++entry) {
                writer.FieldWriteBegin("Property");
                for (const char* text : {entry->m_name, entry->m_type, entry->m_flags}) {
                    writer.FieldWriteS(text);
                }
                for (double value : entry->m_values) {
                    writer.FieldWriteD(value);
                }
                writer.FieldWriteEnd();
            }
            writer.FieldWriteBlockEnd();
            writer.FieldWriteEnd();
            writer.FieldWriteBlockEnd();
            writer.FieldWriteEnd();
        };
        // With 32 entries this gives 33 models: the one that holds them all and then one for each.
        model(std::begin(entries), std::end(entries));
        for (const Entry& entry : entries) {
            model(&entry, &entry + 1);
        }
        ASSERT_TRUE(writer.Close());
    };
    // Puts what can be seen of a property into one text, so that a failed comparison shows which
    // part differs. A name without a property gives "none", so an entry of unknown type has to be
    // missing on both sides to compare equal.
    auto describe = [](KObject& object, const char* name) {
        KProperty* property = object.FindPropertyByName(name);
        if (!property) {
            return std::string("none");
        }
        double values[4] = {0, 0, 0, 0};
        const int count = property->GetValues(values, 4);
        std::string text = "code " + std::to_string(property->GetDataTypeCode()) + " type " +
                           (property->GetDataType() ? property->GetDataType()->GetName() : "-") + " flags " +
                           std::to_string(property->GetDef().GetFlags()) + "/" + std::to_string(property->GetFlags()) +
                           " range " + std::to_string(property->GetMinimum()) + ".." +
                           std::to_string(property->GetMaximum()) + " values";
        for (int i = 0; i < count; ++i) {
            text += " " + std::to_string(values[i]);
        }
        return text;
    };
    for (bool binary : {false, true}) {
        SCOPED_TRACE(binary ? "binary" : "ASCII");
        const std::string path = m_folder.Path() + (binary ? "/types-binary.fbx" : "/types-ascii.fbx");
        write(path, binary);
        KFbxSceneFile file;
        ASSERT_TRUE(file.Open(path.c_str())) << file.GetLastErrorString();
        ASSERT_TRUE(file.SelectMainSection());
        Object together = NewObject("Together");
        Object apart = NewObject("Apart");
        const int models = file.FieldGetInstanceCount("Model");
        // The count is checked before the loop, since model numbers stand for entries below and a
        // lost model would shift them.
        ASSERT_EQ(static_cast<int>(std::size(entries)) + 1, models);
        for (int i = 0; i < models; ++i) {
            ASSERT_TRUE(file.FieldReadBeginInstance("Model", i));
            ASSERT_TRUE(file.FieldReadBlockBegin());
            // Model 0 fills one object; all the others fill the second, one entry at a time. The
            // second thus ends up with the same properties, but each was read in a block where no
            // type name had come before it.
            KObject* object = i == 0 ? together.get() : apart.get();
            EXPECT_TRUE(file.ReadProperties(object, object));
            // Block and field are closed in the reverse order of opening, which brings the reader
            // back to the main section, where the next instance of "Model" is looked up.
            file.FieldReadBlockEnd();
            file.FieldReadEnd();
        }
        EXPECT_EQ(apart->GetPropertyCount(), together->GetPropertyCount());
        for (const Entry& entry : entries) {
            EXPECT_EQ(describe(*apart, entry.m_name), describe(*together, entry.m_name)) << entry.m_name;
        }
        // The alternating vectors kept their own kinds.
        double values[4] = {};
        ASSERT_NE(nullptr, together->FindPropertyByName("P2"));
        // Had "P2" been given the type of "Q1", read just before it, it would have four components
        // here instead of three.
        ASSERT_EQ(3, together->FindPropertyByName("P2")->GetValues(values, 4));
        EXPECT_EQ(6.0, values[2]);
        EXPECT_EQ(2.5, together->FindPropertyByName("F2")->GetAsDouble());
        // A type name is not taken for another of its length and ends.
        auto kind = [&](const char* name) {
            const KProperty* property = together->FindPropertyByName(name);
            return property ? std::to_string(property->GetDataTypeCode()) + " " +
                                  (property->GetDataType() ? property->GetDataType()->GetName() : "-")
                            : std::string("none");
        };
        // In each pair the second type name resembles the first: "iXt" and "douXle" differ from
        // "int" and "double" in one middle letter, and "ColorRGBColorRGBXyz" begins with a whole
        // known name. Taking the one for the other would give both properties the same kind.
        for (const auto& [known, other] : {std::pair{"R1", "R2"}, {"I2", "I3"}, {"D1", "D3"}, {"C2", "R3"}, {"C2", "R4"}}) {
            EXPECT_NE(kind(known), kind(other)) << other;
        }
    }
}

// Type names are resolved once for every file read; a data type made or ended between two blocks,
// or between two files, still decides the entries read after it, and an ended one is never handed
// out.
TEST_F(KFbxSceneFilePropertiesTest, TypeNamesFollowDataTypesMadeOrEndedDuringTheRead) {
    std::string text = "; FBX 6.1.0 project file\n";
    // The three models hold the same two entries, so any difference in what is read comes from the
    // data types that exist at that moment. "Shine" has a type that is there throughout and serves
    // as the control.
    for (const char* name : {"Before", "While", "After"}) {
        text += std::string("Model: \"Model::") + name + "\" {\n    Properties60:  {\n" +
                "        Property: \"Glow\", \"Glow Amount\", \"A\",2.5\n" +
                "        Property: \"Shine\", \"Number\", \"A\",1.5\n    }\n}\n";
    }
    const std::string path = m_folder.Path() + "/made-types.fbx";
    std::ofstream(path, std::ios::binary) << text;
    std::unique_ptr<KDataTypeNumber> glow;
    // The second round reads each model through a file of its own.
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        KFbxSceneFile own;
        KFbxSceneFile& file = i < 3 ? m_file : own;
        // Rounds 0 to 2 share one file, opened in round 0 and kept open. Rounds 3 to 5 open the
        // path anew, so the type also changes between files: whatever was remembered from one file
        // must not decide the next.
        if (i == 0 || i >= 3) {
            ASSERT_TRUE(file.Open(path.c_str())) << file.GetLastErrorString();
            ASSERT_TRUE(file.SelectMainSection());
            ASSERT_EQ(3, file.FieldGetInstanceCount("Model"));
        }
        // "Glow Amount" is a data type only while the second model is read.
        if (i % 3 == 1) {
            // Constructing the type makes its name known, and the reset in the other branch ends
            // it. It lives in rounds 1 and 4. Round 4 has a new object under the old name, so an
            // answer remembered from round 1 would be wrong.
            glow = std::make_unique<KDataTypeNumber>("Glow Amount", KDataType::DTNumber());
        } else {
            glow.reset();
        }
        // The object belongs to a single round, so a property that refers to "Glow Amount" is gone
        // before the next round ends that type.
        Object object = NewObject("Model");
        ASSERT_TRUE(file.FieldReadBeginInstance("Model", i % 3));
        ASSERT_TRUE(file.FieldReadBlockBegin());
        EXPECT_TRUE(file.ReadProperties(object.get(), object.get()));
        file.FieldReadBlockEnd();
        file.FieldReadEnd();
        // An entry of no known type makes no property.
        KProperty* made = object->FindPropertyByName("Glow");
        // In rounds 0 and 3 the name is not yet a type, and in rounds 2 and 5 it is one no more.
        // Both a remembered miss and a remembered hit would fail here.
        ASSERT_EQ(i % 3 == 1, made != nullptr);
        if (made) {
            // The address is compared, not the name: the definition must refer to the type that is
            // alive now.
            EXPECT_EQ(glow.get(), made->GetDef().GetDataType());
            EXPECT_EQ(2.5, made->GetAsDouble());
        }
        ASSERT_NE(nullptr, object->FindPropertyByName("Shine"));
        EXPECT_EQ(KDataType::DTNumber(), object->FindPropertyByName("Shine")->GetDataType());
    }
}

TEST_F(KFbxSceneFilePropertiesTest, VersionFiveBlocksAreReadByPropertyName) {
    // Starting values differ from those in the file, so it shows whether a property was read:
    // "Size" goes from 1 to 2.5, and "Absent", which has no field in the block, must stay at 6.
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
    // The order of the versions counts, because both rounds use the same object. Version 99 comes
    // first and must leave the starting values alone; after version 100 they would be 2.5 and 4,
    // and an untouched block could no longer be told from a read one.
    for (const char* version : {"99", "100"}) {
        SCOPED_TRACE(version);
        std::string text = block;
        // The 9 is the length of "%VERSION%", so the whole placeholder is replaced.
        text.replace(text.find("%VERSION%"), 9, version);
        // The same reader serves both rounds and is closed before the path is written and opened
        // again.
        m_file.Close();
        OpenModel(text);
        // The layout is chosen after opening and before reading, in each round. Without it
        // ReadProperties would look for the "Properties60" form, which this file does not have.
        m_file.SetLayout5(true);
        EXPECT_TRUE(m_file.ReadProperties(m_object.get(), nullptr));
        const bool read = std::string(version) == "100";
        EXPECT_EQ(read ? 2.5 : 1.0, Number("Size"));
        EXPECT_EQ(read ? 4.0 : 0.0, Number("Count"));
        // The block has 9 for this property, but the skip flag set on it keeps the read away from
        // it.
        EXPECT_EQ(0.0, Number("Skipped"));
        EXPECT_EQ(6.0, Number("Absent"));
    }
    // Asked for one property directly, the reader reports false when there is no field of its
    // name, and this text has no "Absent" anywhere.
    EXPECT_FALSE(m_file.FieldReadProperty(Property("Absent")));
}

// A model's "Properties60" of thousands of distinct user properties reads as a short one: the
// entries after the fillers give the same properties, values, flags, order, user properties and
// channels whether a few or thousands of entries came before them. A repeated name reaches the
// property its first entry made (the later value stays); names differing only in letter case are
// two properties, whose channels, compared without case, are one: the first one's.
class KFbxSceneFileLongBlockTest : public ::testing::Test {
protected:
    // The model's file: `fillers` entries of every kind, then the entries under test.
    static std::string File(int fillers) {
        std::string text = "; FBX 6.1.0 project file\nObjects:  {\n  Model: \"Model::M\", \"Null\" {\n"
                           "    Properties60:  {\n";
        text += testsupport::GeneratedUserPropertyEntries(fillers, "f", "      ");
        // The first three entries differ only in letter case or repeat one another. "Gain" comes
        // as 1 in 0 to 10 and then as 5 in -1 to 20, so it must end with the second set of
        // numbers, while "gain" and "GAIN" are properties of their own.
        text += "      Property: \"Gain\", \"Number\", \"A+U\",1,0,10\n"
                "      Property: \"gain\", \"Vector\", \"A+U\",2,3,4\n"
                "      Property: \"Gain\", \"Number\", \"A+U\",5,-1,20\n"
                "      Property: \"GAIN\", \"Number\", \"AU\",6\n"
                "      Property: \"Mode\", \"Enum\", \"A+U\",1, \"A~B~C\"\n"
                "      Property: \"Mode\", \"Enum\", \"A+U\",2, \"D~E\"\n"
                "      Property: \"Note\", \"KString\", \"U\", \"first\"\n"
                "      Property: \"Note\", \"KString\", \"U\", \"second\"\n"
                "      Property: \"f0000003\", \"Number\", \"A+U\",9,0,10\n"
                "      Property: \"Visibility\", \"Visibility\", \"A+\",0\n"
                "      Property: \"x\", \"Number\", \"A+U\",7,0,10\n"
                "      Property: \"Group/Sub\", \"Number\", \"A+U\",8,0,10\n"
                "      Property: \"T\", \"Number\", \"A+U\",3,0,10\n"
                "      Property: \"\", \"Integer\", \"A+U\",4,0,10\n"
                "      Property: \"Flag\", \"bool\", \"\",1\n"
                "      Property: \"Tint\", \"Color\", \"A+U\",0.5,0.25,1\n"
                "      Property: \"tint\", \"Number\", \"A+U\",0.75,0,1\n"
                "    }\n  }\n}\n"
                "Connections:  {\n  Connect: \"OO\", \"Model::M\", \"Model::Scene\"\n}\n";
        return text;
    }

    struct Imported {
        // The manager is kept next to the node, since the node is only borrowed from it and has to
        // stay valid while the two imports are compared.
        std::unique_ptr<KFbxManager> m_manager{KFbxManager::Create()};
        KFbxNode* m_node = nullptr;
    };

    std::unique_ptr<Imported> Import(int fillers) {
        auto imported = std::make_unique<Imported>();
        // The number of fillers is part of the file name, so the two imports do not write over
        // each other's file.
        const std::string path = m_folder.Path() + "/block" + std::to_string(fillers) + ".fbx";
        std::ofstream(path, std::ios::binary) << File(fillers);
        KFbxScene* scene = imported->m_manager->CreateScene();
        KFbxImporter* importer = imported->m_manager->CreateImporter();
        EXPECT_TRUE(importer && importer->Initialize(path.c_str()));
        EXPECT_TRUE(importer->Import(scene)) << importer->GetLastErrorString();
        KFbxNode* root = scene->GetRootNode();
        // The file describes a single model, so anything but one child under the root gives a null
        // node, which the test checks before it compares.
        imported->m_node = root && root->GetChildCount() == 1 ? root->GetChild(0) : nullptr;
        return imported;
    }

    // What the model holds under `name`: its property, the user property wrapping it and the
    // channel the default take finds for it, with the bindings of that channel's curves.
    static std::string Describe(KFbxNode& node, const char* name) {
        std::string text;
        KProperty* property = node.GetPropertyHandler()->FindPropertyByName(name);
        if (!property) {
            return "none";
        }
        double values[4] = {0, 0, 0, 0};
        const int count = property->GetValues(values, 4);
        text += std::string(property->GetName()) + " code " + std::to_string(property->GetDataTypeCode()) +
                " flags " + std::to_string(property->GetDef().GetFlags()) + "/" +
                std::to_string(property->GetFlags()) + " range " + std::to_string(property->GetMinimum()) + ".." +
                std::to_string(property->GetMaximum()) + " values";
        for (int i = 0; i < count; ++i) {
            text += " " + std::to_string(values[i]);
        }
        KString string;
        if (property->Get(string)) {
            text += " text " + std::string(string.Buffer());
        }
        if (KStringList* names = property->GetEnumList(false)) {
            KString joined;
            names->GetText(joined);
            text += " names " + std::string(joined.Buffer());
        }
        const KFbxUserProperty* user = node.FindUserPropertyByProperty(property);
        text += user ? " user " + std::to_string(user->GetType()) + " " +
                           std::to_string(user->GetFlag(KFbxUserProperty::kAnimatable)) +
                           std::to_string(user->GetFlag(KFbxUserProperty::kUser)) +
                           std::to_string(user->GetFlag(KFbxUserProperty::kTemporary))
                     : " no user";
        // Channels are found without regard to case, so "gain" and "GAIN" lead to the channel
        // named "Gain". The text shows the channel's own name and so reveals which one was found.
        const KFCurveNode* channel = node.GetDefaultTakeNode()->GetRootCurveNode()->Find(name);
        text += " channel " + (channel ? ChannelText(node, channel) : std::string("none"));
        return text;
    }

    static std::string ChannelText(KFbxNode& node, const KFCurveNode* channel) {
        std::string text = channel->GetName();
        if (const KFCurve* curve = channel->GetCurve()) {
            text += "=" + std::to_string(curve->GetValue());
            for (int i = 0; i < node.GetChannelBindingCount(); ++i) {
                const KFbxChannelBinding* binding = node.GetChannelBinding(i);
                // A binding belongs to this channel if it refers to the very same curve. The
                // property behind it is held by a handle, which may give null; "?" then stands for
                // its name.
                if (binding->m_curve == curve) {
                    const KPlug* bound = binding->m_property.GetPlug();
                    text += "@" + std::string(bound ? static_cast<const KProperty*>(bound)->GetName() : "?") + "." +
                            std::to_string(binding->m_component);
                }
            }
        }
        for (int i = 0; i < channel->GetCount(); ++i) {
            // The opening brace comes before the first child, commas between the children and the
            // closing brace after the last, so a channel without children gets no braces at all.
            text += (i ? "," : "{") + ChannelText(node, channel->Get(i)) + (i + 1 == channel->GetCount() ? "}" : "");
        }
        return text;
    }

    testsupport::TempFolder m_folder;
};

TEST_F(KFbxSceneFileLongBlockTest, EntriesAfterThousandsReadAsAfterAFew) {
    const auto few = Import(5);
    const auto many = Import(3000);
    ASSERT_TRUE(few->m_node && many->m_node);
    KFbxPropertyHandler& manySet = *many->m_node->GetPropertyHandler();
    // The two files differ only in their fillers, 3000 against 5, so both counts must differ by
    // exactly 2995. A repeated name that made a second property in one of the blocks would break
    // this.
    EXPECT_EQ(few->m_node->GetPropertyHandler()->GetPropertyCount() + 2995, manySet.GetPropertyCount());
    EXPECT_EQ(few->m_node->GetUserPropertyCount() + 2995, many->m_node->GetUserPropertyCount());

    // "Gain 0" is in neither file. It is listed to show that a repeated "Gain" was not given a
    // numbered name and kept as a further property.
    const char* const names[] = {"Gain", "gain", "GAIN", "Mode", "Note", "f0000003", "Visibility", "x",
                                 "Group/Sub", "T", "", "Flag", "Tint", "tint", "Gain 0"};
    std::vector<std::pair<int, std::string>> order[2];
    for (const char* name : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Describe(*few->m_node, name), Describe(*many->m_node, name));
        for (int k = 0; k < 2; ++k) {
            KFbxPropertyHandler& set = *(k == 0 ? few : many)->m_node->GetPropertyHandler();
            if (KProperty* property = set.FindPropertyByName(name)) {
                // The index goes first in the pair, so sorting brings the names into the order of
                // the set.
                order[k].emplace_back(set.GetPropertyIndex(property), name);
            }
        }
    }
    std::sort(order[0].begin(), order[0].end());
    std::sort(order[1].begin(), order[1].end());
    // Only the names are compared, since the indexes themselves are shifted by the number of
    // fillers. Should one list be shorter, the missing name has already failed in the comparison
    // of the descriptions.
    for (size_t i = 0; i < order[0].size() && i < order[1].size(); ++i) {
        EXPECT_EQ(order[0][i].second, order[1][i].second) << "place " << i;
    }

    // Each filler is where its entry put it, with its value.
    for (int i = 0; i < 3000; i += 97) {
        char name[16];
        std::snprintf(name, sizeof name, "f%07d", i);
        KProperty* property = manySet.FindPropertyByName(name);
        ASSERT_NE(nullptr, property) << name;
        // Fillers stand side by side in the order of their entries, so taking the filler's number
        // from its index always leads back to the index of "f0000000". For i = 97 the property
        // must stand 97 places after it.
        EXPECT_EQ(manySet.GetPropertyIndex(property) - i, manySet.GetPropertyIndex(manySet.FindPropertyByName("f0000000")));
        EXPECT_NE(nullptr, many->m_node->FindUserProperty(name));
    }

    // The rules themselves, in the long block.
    KFbxNode& node = *many->m_node;
    EXPECT_DOUBLE_EQ(5.0, manySet.FindPropertyByName("Gain")->GetAsDouble()) << "the later value";
    EXPECT_DOUBLE_EQ(20.0, manySet.FindPropertyByName("Gain")->GetMaximum());
    EXPECT_EQ(nullptr, manySet.FindPropertyByName("Gain 0")) << "a repeated name makes no second property";
    int gains = 0;
    for (int i = 0; i < node.GetUserPropertyCount(); ++i) {
        const KFbxUserProperty* user = node.GetUserProperty(i);
        // This comparison heeds letter case, so "gain" and "GAIN" are not counted and the two
        // entries named "Gain" must have given one user property.
        gains += user && user->GetName() == "Gain" ? 1 : 0;
    }
    EXPECT_EQ(1, gains);
    KString note;
    ASSERT_TRUE(manySet.FindPropertyByName("Note")->Get(note));
    EXPECT_STREQ("second", note.Buffer());
    // The "gain" entry kept its own type, a vector, although a number called "Gain" had been read
    // before it. The two would be one property if names were compared without case.
    EXPECT_EQ(KProperty::kTypeVector3D, manySet.FindPropertyByName("gain")->GetDataTypeCode());
    const KFCurveNode* gain = node.GetDefaultTakeNode()->GetRootCurveNode()->Find("gain");
    ASSERT_NE(nullptr, gain);
    EXPECT_STREQ("Gain", gain->GetName()) << "one channel for the three names, the first one's";
    const std::string gainText = ChannelText(node, gain);
    // The shared channel drives component 0 of the property that came first. The searches heed
    // case, so "@gain" or "@GAIN" would show that a later property had been bound to the same
    // curve.
    EXPECT_NE(std::string::npos, gainText.find("@Gain.0")) << gainText;
    EXPECT_EQ(std::string::npos, gainText.find("@gain")) << gainText;
    EXPECT_EQ(std::string::npos, gainText.find("@GAIN")) << gainText;
}

}  // namespace
