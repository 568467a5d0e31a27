// KFbxReaderFbx characters: character blocks of both layouts, their links, parameters and control sets, and the character counts of the test files.
#include "reader/KFbxReaderFbx.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "character/KFbxCharacter.h"
#include "character/KFbxCharacterParameters.h"
#include "character/KFbxCharacterProperties.h"
#include "character/KFbxControlSet.h"
#include "reader/KStreamOptions.h"
#include "foundation/KFbxPropertyHandler.h"
#include "foundation/KProperty.h"
#include "scene/KFbxManager.h"
#include "scene/KFbxNode.h"
#include "scene/KFbxScene.h"
#include "character/KFbxControlSetPlug.h"
#include "tests/reader/TestFileRead.h"
#include "tests/support/GeneratedCharacters.h"
#include "tests/support/ReferenceCounts.h"
#include "tests/support/TestPaths.h"

namespace {

using Options = std::unique_ptr<KStreamOptionsFbx, detail::OptionsDestroyer>;

// Reads FBX texts and test files into scenes and checks the characters that come out: link nodes
// and offsets, parameters, properties, inputs and control sets. Most tests write a text to a
// temporary folder through ReadText or ReadCharacter5, read it back with the fixture's reader, and
// compare the character with literal values or with a newly made object. Version-5 texts carry
// links, parameters and control sets in the character's own block, while version-6 texts use
// properties, link offsets and connections, so the two layouts have separate expectations. The
// fixture's manager, folder and reader are shared by the reads of one test, and the reader must
// close a file before the next is written to the same path. The last test cuts two texts short at
// many places to check that reading still ends.
std::vector<double> Xyzw(const KFbxVector4& v) { return {v[0], v[1], v[2], v[3]}; }

// Binary files keep some values as floats.
void ExpectNear(const std::vector<double>& expected, const KFbxVector4& v) {
    // Four components are read from both sides without a size check, so the expected list must
    // hold at least four numbers. The trailing index in the message tells which component was off.
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(expected[static_cast<size_t>(i)], v[i], 1e-6) << i;
    }
}

// The name of a link's or slot's node; "-" without one.
std::string NodeName(const KFbxNode* node) { return node ? node->GetName() : "-"; }

// Show, translation, rotation, candidate translation and rotation flags of an effector.
std::vector<int> Flags(const KFbxControlSetEffector& e) {
    // The order here is the order of the expected lists in the control set test. There {0, 1, 0,
    // 0, 1} means not shown, translation active, and candidate rotation active.
    return {e.m_show, e.m_translationActive, e.m_rotationActive, e.m_candidateTranslationActive,
            e.m_candidateRotationActive};
}

// The cast is unchecked, so the index must belong to a character that was read. The tests compare
// GetCharacterCount with the expected number before they call this.
KFbxCharacter* Character(KFbxScene* scene, int index) {
    return static_cast<KFbxCharacter*>(scene->GetCharacter(index));
}

// Reads the parameter table by row name and does not go through the property set. Tests use both
// ways to see whether a value read as a property also reached the table, or the reverse.
double Parameter(KFbxCharacter* character, const char* row) {
    return character->GetParameters().GetValue(FindCharacterParameter(row));
}

// Version-5 models named A to E, for links to name.
const char* const kModels5 = "Model: \"Model::A\" {\n}\nModel: \"Model::B\" {\n}\nModel: \"Model::C\" {\n}\n"
                             "Model: \"Model::D\" {\n}\nModel: \"Model::E\" {\n}\n";

// A version-5 control set: links, effectors with and without flags, auxiliary effectors.
const char* const kControlSet5 =
    "  MB_CONTROLSET: {\n    TYPE: 9\n  }\n"
    "  CONTROLSET: {\n    TYPE: 2\n    LOCK_XFORM: 3\n"
    "    REFERENCE: {\n      MODEL: \"E\"\n    }\n"
    "    BASE: {\n      LINK: {\n        MODEL: \"A\"\n      }\n"
    "      LINK: {\n      }\n      LINK: {\n        NAME: \"Shin\"\n"
    "      }\n    }\n"
    "    PROPS: {\n      LINK: {\n        MODEL: \"B\"\n      }\n    }\n"
    "    EFFECTOR: {\n"
    "      LINK: {\n        NAME: \"HipsEffector\"\n        MODEL: \"B\"\n"
    "      }\n"
    "      LINK: {\n        NAME: \"LeftAnkleEffector\"\n"
    "        MODEL: \"Nobody\"\n      }\n"
    "      LINK: {\n        NAME: \"NoSuchEffector\"\n        MODEL: \"B\"\n"
    "      }\n"
    "      LINK: {\n        NAME: \"LeftWristEffector\"\n        MODEL: \"C\"\n"
    "        SHOW: 0\n        TACTIVE: 4\n        CANDIDATE_RACTIVE: 1\n"
    "      }\n    }\n"
    "    EFFECTOR_AUX1: {\n"
    "      LINK: {\n        NAME: \"HipsEffector\"\n        MODEL: \"C\"\n"
    "      }\n"
    "      LINK: {\n        NAME: \"HipsEffector\"\n        MODEL: \"D\"\n"
    "      }\n    }\n"
    "  }\n";

// Holds what one test needs for reading. GoogleTest builds a new fixture for each test, so nothing
// read by one test is seen by another, but several reads inside one test share the manager and the
// reader.
class KFbxReaderFbxCharactersTest : public ::testing::Test {
protected:
    // Reads `text` as a file into a fresh scene with the default options (characters off when
    // asked); fails the test when the read fails.
    KFbxScene* ReadText(const std::string& text, bool characters = true) {
        // The same file name is used for each call, so a later read in the same test replaces the
        // text of the one before. This works because the reader has closed the file by then.
        const std::string path = m_folder.Path() + "/characters.fbx";
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before FileOpen looks at the file. Binary mode keeps the line ends as they are written
        // in the text.
        std::ofstream(path, std::ios::binary) << text;
        // The fatal ASSERT macros need a function that returns void, so this helper uses EXPECT
        // and goes on. After a failed read the caller still gets a scene, possibly with fewer
        // objects than it wants.
        EXPECT_TRUE(m_reader.FileOpen(path.c_str()));
        KFbxScene* scene = m_manager->CreateScene();
        Options options(KStreamOptionsFbx::Create());
        options->SetFlag(KStreamOptionsFbx::eCharacters, characters);
        EXPECT_TRUE(m_reader.Read(scene, options.get())) << m_reader.GetLastErrorString();
        m_reader.FileClose();
        return scene;
    }

    // A version-5 file of the models A to E and one character whose block holds `body`.
    KFbxCharacter* ReadCharacter5(const std::string& body) {
        // The models stand before the character, and the body goes between the braces of one
        // CHARACTER block. A body must therefore be made of whole fields with balanced braces, or
        // it changes the structure of the rest of the file.
        KFbxScene* scene = ReadText(std::string("; FBX 5.0.0 project file\n") + kModels5 + "CHARACTER: {\n" + body +
                                    "}\n");
        // A wrong count is reported here and gives a null result, so callers check for null before
        // they touch the character.
        EXPECT_EQ(1, scene->GetCharacterCount());
        return scene->GetCharacterCount() == 1 ? Character(scene, 0) : nullptr;
    }

    // Members are built in this order and destroyed in reverse. The reader takes the manager's
    // pointer in its initializer, so the manager must be declared first; it then also outlives the
    // reader.
    std::unique_ptr<KFbxManager> m_manager{KFbxManager::Create()};
    testsupport::TempFolder m_folder;
    KFbxReaderFbx m_reader{m_manager.get(), nullptr};
};

TEST_F(KFbxReaderFbxCharactersTest, TheCharacterFilesReadTheirLinksParametersAndControlRig) {
    struct Case {
        const char* m_file;
        double m_footBackToAnkle;
        double m_handMiddleToWrist;
        // The control rig: its nodes of "Hips" and of the hips effector, how many links and
        // effectors have a node.
        const char* m_controlRig;
    };
    // Four parts joined by spaces: the node of control link 0, the node of effector 0, then 63
    // links and 28 effectors that have a node. The string built at the end of the callback must
    // have the same form.
    const char* const humanIkRig = "Model::Character1_Ctrl_Hips Model::Character1_Ctrl_HipsEffector 63 28";
    // The ASCII and binary form of a scene share their expected values, so a difference between
    // the two readers' results shows as a failure in one row of a pair. The first pair has no
    // control rig, hence two dashes and two zeros.
    const Case cases[] = {{"maya_character_6100_ascii.fbx", 4.5, 13.0, "- - 0 0"},
                          {"maya_character_6100_binary.fbx", 4.5, 13.0, "- - 0 0"},
                          {"maya_human_ik_6100_ascii.fbx", 6.47736045, 8.550115794, humanIkRig},
                          {"maya_human_ik_6100_binary.fbx", 6.47736045, 8.550115794, humanIkRig}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_file);
        // The expectations sit in a callback, and a read that never reached it would check
        // nothing. The text returned at its end is compared after the call, which shows that the
        // callback ran through.
        const std::string sum =
            testsupport::ReadTestFile(*m_manager, testsupport::TestDataDir() / "ufbx" / c.m_file, [&](KFbxScene& scene) {
                EXPECT_EQ(1, scene.GetCharacterCount());
                KFbxCharacter* character = Character(&scene, 0);
                EXPECT_STREQ("Constraint::Character1", character->GetName());
                // Links: nodes from the connections, offsets from the link blocks.
                EXPECT_EQ("Model::Character1_Hips", NodeName(character->GetCharacterLinkNode(0)));
                EXPECT_EQ("Model::Character1_LeftToeBase", NodeName(character->GetCharacterLinkNode(4)));
                EXPECT_EQ("Model::Character1_Head", NodeName(character->GetCharacterLinkNode(20)));
                EXPECT_EQ("Model::Character1_Reference", NodeName(character->GetCharacterLinkNode(67)));
                EXPECT_EQ("-", NodeName(character->GetCharacterLinkNode(30)));  // no "Spine3"
                KFbxCharacterLink link;
                EXPECT_TRUE(character->GetCharacterLink(1, &link));
                ExpectNear({8.910000801, 93.72999954, 0, 1}, link.m_offsetT);
                EXPECT_EQ((std::vector<double>{1, 1, 1, 1}), Xyzw(link.m_offsetS));
                EXPECT_TRUE(character->GetCharacterLink(4, &link));
                ExpectNear({8.910009228, 1.888079154, 12.9547209, 1}, link.m_offsetT);
                // Parameters through the property set, and properties the set did not have.
                KFbxCharacterProperties* set = character->GetProperties();
                // The same number is looked for twice, once through the property set and once in
                // the parameter table, because a version-6 property has to arrive in both.
                EXPECT_NEAR(c.m_footBackToAnkle, set->GetFootBackToAnkle(), 1e-6);
                EXPECT_NEAR(c.m_footBackToAnkle, Parameter(character, "FootBackToAnkle"), 1e-6);
                EXPECT_NEAR(c.m_handMiddleToWrist, Parameter(character, "HandMiddleToWrist"), 1e-6);
                EXPECT_EQ(1, set->GetScaleCompensationMode());
                EXPECT_NEAR(60.0000023841858, set->GetCtrlEnforceGravity(), 1e-6);
                // This property is found by name and has no getter in use here. The pointer is
                // tested before the value is read, so a missing property fails the expectation and
                // does not crash the test.
                KProperty* version = set->FindPropertyByName("HikVersion");
                EXPECT_TRUE(version && version->GetAsDouble() == 2016.5);
                // The control rig comes from the plug connected to the "ControlSet" property.
                const KFbxControlSet& rig = character->GetControlSet();
                KFbxControlSetLink control;
                int links = 0;
                for (int id = 0; id < KFbxControlSet::kLinkCount; ++id) {
                    // The conditional binds weaker than the logical and, so a link counts as 1
                    // when the call succeeds and the link has a node, and as 0 otherwise.
                    links += rig.GetControlSetLink(id, &control) && control.m_node ? 1 : 0;
                }
                int effectors = 0;
                for (int number = 0; number < KFbxControlSet::kEffectorCount; ++number) {
                    // No effector is copied out with a null second argument; the call serves as a
                    // yes or no. The test of generated files relies on the same answer being false
                    // for effectors that were given no node.
                    effectors += rig.GetEffector(number, nullptr) ? 1 : 0;
                }
                // The loop above left the last id's link in this variable, so link 0 is fetched
                // again before its node goes into the summary.
                rig.GetControlSetLink(0, &control);
                EXPECT_EQ(c.m_controlRig, NodeName(control.m_node) + " " + NodeName(rig.GetEffectorAt(0)->m_node) +
                                              " " + std::to_string(links) + " " + std::to_string(effectors));
                return std::string("read");
            });
        EXPECT_EQ("read", sum);
    }
}

TEST_F(KFbxReaderFbxCharactersTest, CharacterCountsAgreeWithTheReference) {
    // The count is turned into text because ReadTestFile hands back the callback's string.
    auto count = [this](const std::filesystem::path& path) {
        return testsupport::ReadTestFile(*m_manager, path, [](KFbxScene& scene) {
            return std::to_string(scene.GetCharacterCount());
        });
    };
    EXPECT_EQ("", testsupport::CompareWithReference("characters", testsupport::FilesThatDoNotOpen(), count));
}

TEST_F(KFbxReaderFbxCharactersTest, Version5CharactersAreNamedAndBlocksWithoutBodyMakeNone) {
    // Four CHARACTER fields make three characters, as the second has no braces. The first gets the
    // name "Character", the third field takes "Hero" from CONSTRAINT, and the fourth, whose NAME
    // is not used, falls back to "Character" too and becomes "Character1" because that name is
    // taken.
    const std::string text = "; FBX 5.0.0 project file\n"
                             "CHARACTER: {\n}\n"
                             "CHARACTER: \"no block\"\n"
                             "CHARACTER: {\n  CONSTRAINT: \"Hero\"\n}\n"
                             "CHARACTER: {\n  NAME: \"ignored\"\n}\n";
    // Version-5 characters are read only with their read option.
    EXPECT_EQ(0, ReadText(text, false)->GetCharacterCount());
    KFbxScene* scene = ReadText(text);
    ASSERT_EQ(3, scene->GetCharacterCount());
    EXPECT_STREQ("Constraint::Character", Character(scene, 0)->GetName());
    EXPECT_STREQ("Constraint::Hero", Character(scene, 1)->GetName());
    EXPECT_STREQ("Constraint::Character1", Character(scene, 2)->GetName());
}

TEST_F(KFbxReaderFbxCharactersTest, Version5InputsNameAnotherCharacterOfTheFileByPosition) {
    KFbxScene* scene = ReadText("; FBX 5.0.0 project file\n"
                                "CHARACTER: {\n  INPUTOUTPUTTYPE: 1\n  CHARACTERINDEX: 1\n}\n"
                                "CHARACTER: {\n  INPUTOUTPUTTYPE: 1\n  CHARACTERINDEX: 1\n}\n"
                                "CHARACTER: {\n  INPUTOUTPUTTYPE: 1\n  CHARACTERINDEX: 6\n}\n"
                                "CHARACTER: {\n  INPUTOUTPUTTYPE: 1\n  CHARACTERINDEX: -2\n}\n"
                                "CHARACTER: {\n  INPUTOUTPUTTYPE: 0\n  ACTORINDEX: 0\n}\n"
                                "CHARACTER: {\n  CHARACTERINDEX: 0\n}\n");
    // Positions count from 0, so CHARACTERINDEX 1 in the first block means the second character.
    // That one stands later in the file, so the source can be set only once it exists. The last
    // block has an index that would fit but no INPUTOUTPUTTYPE: its type stays 4 and it gets no
    // source.
    ASSERT_EQ(6, scene->GetCharacterCount());
    struct Expected {
        int m_type;
        KFbxObject* m_source;
    };
    // The second names itself, the third and fourth no character (six are read): no source.
    const Expected expected[] = {{1, Character(scene, 1)}, {1, nullptr}, {1, nullptr},
                                 {1, nullptr},             {0, nullptr}, {4, nullptr}};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i].m_type, Character(scene, i)->GetInputType());
        EXPECT_EQ(expected[i].m_source, Character(scene, i)->GetInputSource());
    }
}

TEST_F(KFbxReaderFbxCharactersTest, LinkGroupsAreReadByPositionOrByNameWithinTheirGroup) {
    std::string positional;
    // These LINK fields have no name after the colon, so only their position can place them. The
    // NAME inside the block is a value to store, which marks the link as filled for the check
    // below.
    for (int i = 0; i < 16; ++i) {
        positional += "    LINK: {\n      NAME: \"L" + std::to_string(i) + "\"\n    }\n";
    }
    struct Case {
        const char* m_label;
        std::string m_body;
        std::vector<int> m_named;  // the link ids that got a name, in id order
    };
    // In the first case L0 to L3 belong to ids 0 to 3, but L4 belongs to 5, since id 4 is not part
    // of BASE; L14 ends at 20 and L15 has no place. In the last case a second BASE, if it were
    // read, would name id 1 through its second link, and the result would be 0 and 1.
    const Case cases[] = {
        // Sixteen links without values: the first fifteen fill BASE in order, the last is surplus.
        {"positional", "  BASE: {\n" + positional + "  }\n", {0, 1, 2, 3, 5, 6, 7, 9, 12, 13, 14, 16, 17, 18, 20}},
        // A name of an earlier group narrows the search: "LeftHandThumb1" is then not found.
        {"narrowed",
         "  LEFTHAND: {\n    LINK: \"Hips\" {\n      NAME: \"x\"\n    }\n"
         "    LINK: \"LeftHandThumb1\" {\n      NAME: \"x\"\n    }\n  }\n",
         {0}},
        // Names of later groups and unknown names are skipped; later links still count.
        {"later group",
         "  SPINE: {\n    LINK: \"Neck1\" {\n      NAME: \"x\"\n    }\n    LINK: \"Nobody\" {\n      NAME: \"x\"\n"
         "    }\n    LINK: \"Spine2\" {\n      NAME: \"x\"\n    }\n  }\n",
         {29}},
        // A link without block is passed over; the single links go to their ids.
        {"single links",
         "  PROPS: {\n    LINK: \"Props1\"\n    LINK: \"Props2\" {\n      NAME: \"x\"\n    }\n  }\n"
         "  REFERENCE: {\n    NAME: \"x\"\n  }\n  RIGHT_HANDFLOOR: {\n    NAME: \"x\"\n  }\n",
         {67, 73, 89}},
        // Each block is read once: a second BASE is ignored.
        {"repeated block",
         "  BASE: {\n    LINK: {\n      NAME: \"x\"\n    }\n  }\n  BASE: {\n    LINK: {\n    }\n"
         "    LINK: {\n      NAME: \"x\"\n    }\n  }\n",
         {0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_label);
        KFbxCharacter* character = ReadCharacter5(c.m_body);
        ASSERT_NE(nullptr, character);
        std::vector<int> named;
        for (int id = 0; id < KFbxCharacter::kLinkCount; ++id) {
            // The link is made anew for each id, so a name found at one id cannot be carried over
            // and counted again at the next. The test compares which ids have a name, not which
            // name they hold.
            KFbxCharacterLink link;
            character->GetCharacterLink(id, &link);
            if (!link.m_name.IsEmpty()) {
                named.push_back(id);
            }
        }
        EXPECT_EQ(c.m_named, named);
    }
}

TEST_F(KFbxReaderFbxCharactersTest, Version5LinksFindTheirNodesAndReadTheirOffsets) {
    // The three links cover a node name without prefix, one with "Model::" and one that matches no
    // model. Each block gives only some offsets, and the others keep their start values: 0 for
    // translation and rotation, 1 for scaling. SOFFSETY 3 alone thus gives a scaling of 1, 3, 1.
    KFbxCharacter* character = ReadCharacter5("  BASE: {\n"
                                              "    LINK: \"Hips\" {\n      MODEL: \"A\"\n      SOFFSETY: 3\n    }\n"
                                              "    LINK: \"LeftUpLeg\" {\n      MODEL: \"Model::B\"\n"
                                              "      TOFFSETX: 1\n      TOFFSETZ: 2\n      ROFFSETY: 4\n    }\n"
                                              "    LINK: \"LeftLeg\" {\n      MODEL: \"Nobody\"\n      TOFFSETY: 5\n"
                                              "    }\n  }\n");
    ASSERT_NE(nullptr, character);
    KFbxCharacterLink link;
    ASSERT_TRUE(character->GetCharacterLink(0, &link));
    EXPECT_EQ("Model::A", NodeName(link.m_node));
    EXPECT_EQ((std::vector<double>{0, 0, 0, 1}), Xyzw(link.m_offsetT));
    EXPECT_EQ((std::vector<double>{1, 3, 1, 1}), Xyzw(link.m_offsetS));
    ASSERT_TRUE(character->GetCharacterLink(1, &link));
    EXPECT_EQ("Model::B", NodeName(link.m_node));
    EXPECT_EQ((std::vector<double>{1, 0, 2, 1}), Xyzw(link.m_offsetT));
    EXPECT_EQ((std::vector<double>{0, 4, 0, 1}), Xyzw(link.m_offsetR));
    // A node name that finds no node leaves the link without node; the rest is read.
    ASSERT_TRUE(character->GetCharacterLink(2, &link));
    EXPECT_EQ("-", NodeName(link.m_node));
    EXPECT_EQ((std::vector<double>{0, 5, 0, 1}), Xyzw(link.m_offsetT));
    // The link property lists the node's property set.
    KFbxNode* a = character->GetCharacterLinkNode(0);
    EXPECT_TRUE(character->GetLinkProperty(0)->IsConnectedSrc(a->GetPropertyHandler()));
}

TEST_F(KFbxReaderFbxCharactersTest, FilterSetParametersSetModesAndValuesByName) {
    KFbxCharacter* character = ReadCharacter5("  FILTERSET: {\n"
                                              "    PARAM: {\n      NAME: \"HipsTOffset\"\n      VALUE: 2\n"
                                              "      VALUE1: 3\n      MODE: 1\n    }\n"
                                              "    PARAM: {\n      NAME: \"ScaleCompensation\"\n      MODE: 5\n"
                                              "      VALUE: 7\n      VALUE0: 8\n    }\n"
                                              "    PARAM: {\n      MODE: 1\n      VALUE: 9\n    }\n"
                                              "    PARAM: {\n      NAME: \"NoSuchRow\"\n      VALUE: 9\n    }\n"
                                              "    PARAM: \"no block\"\n"
                                              "  }\n");
    ASSERT_NE(nullptr, character);
    const KFbxCharacterParameters defaults;
    const KFbxCharacterParameters& read = character->GetParameters();
    // Rows are looked up by name, so the test does not depend on their numbers. "HipsTOffset"
    // itself is no single row here: the file's one PARAM stands for the three rows ending in X, Y
    // and Z.
    const int scale = FindCharacterParameter("ScaleCompensation");
    const int hips[] = {FindCharacterParameter("HipsTOffsetX"), FindCharacterParameter("HipsTOffsetY"),
                        FindCharacterParameter("HipsTOffsetZ")};
    // VALUE 2 goes to all three rows, then VALUE1 replaces the second one, as the numbered fields
    // count from 0. The result is 2, 3, 2.
    EXPECT_EQ((std::vector<double>{2, 3, 2}),
              (std::vector<double>{read.GetValue(hips[0]), read.GetValue(hips[1]), read.GetValue(hips[2])}));
    // Mode 5 is none the row has: the mode stays, the value (VALUE0 over VALUE) is taken.
    EXPECT_EQ(defaults.GetMode(scale), read.GetMode(scale));
    EXPECT_DOUBLE_EQ(8.0, read.GetValue(scale));
    // Nothing else changed: a PARAM without name looks up "PARAM", which no row has.
    for (int row = 0; row < KFbxCharacterParameterTable::kRowCount; ++row) {
        if (row != scale && row != hips[0] && row != hips[1] && row != hips[2]) {
            EXPECT_EQ(defaults.GetValue(row), read.GetValue(row)) << row;
            EXPECT_EQ(defaults.GetMode(row), read.GetMode(row)) << row;
        }
    }
}

TEST_F(KFbxReaderFbxCharactersTest, Version5ControlSetsReadLinksEffectorsAndAuxiliaryEffectors) {
    KFbxCharacter* character = ReadCharacter5(kControlSet5);
    ASSERT_NE(nullptr, character);
    KFbxControlSet& set = character->GetControlSet();
    // "CONTROLSET" wins over "MB_CONTROLSET"; a lock is any value but 0.
    EXPECT_EQ(2, set.GetType());
    // LOCK_XFORM is 3 in the text and reads as true, while no pick lock is written, so that one
    // stays false.
    EXPECT_TRUE(set.GetLockTransform());
    EXPECT_FALSE(set.GetLockPick());
    KFbxControlSetLink link;
    std::vector<std::string> links;
    // Id 67 is the REFERENCE block and ids 0 to 2 are the three BASE links in order: one with
    // model "A", an empty one, and one with only the name "Shin". Id 71 would show a node if the
    // PROPS block were read.
    for (int id : {67, 0, 1, 2, 71}) {
        set.GetControlSetLink(id, &link);
        links.push_back(NodeName(link.m_node) + " " + link.m_name.Buffer());
    }
    // The control set has no props: its "PROPS" block is not read.
    EXPECT_EQ((std::vector<std::string>{"Model::E ", "Model::A ", "- ", "- Shin", "- "}), links);
    struct Effector {
        int m_number;
        const char* m_node;
        std::vector<int> m_flags;
    };
    // An effector whose node is unknown keeps what a new control set has.
    const KFbxControlSet fresh;
    // This is a reference into the new control set, which must stay alive as long as the
    // comparison uses it. Comparing with a new set keeps the test right when the start values of
    // an effector change.
    const KFbxControlSetEffector& untouched = *fresh.GetEffectorAt(FindEffectorByName("LeftAnkleEffector"));
    // The hips effector's block has no flags and comes out as shown with the rest off. For the
    // left wrist SHOW 0 hides it, TACTIVE 4 is brought to 1, and CANDIDATE_RACTIVE 1 sets the last
    // flag. "NoSuchEffector" also names model B but adds nothing to the expected results.
    const Effector effectors[] = {{FindEffectorByName("HipsEffector"), "Model::B", {1, 0, 0, 0, 0}},
                                  {FindEffectorByName("LeftAnkleEffector"), "-", Flags(untouched)},
                                  {FindEffectorByName("LeftWristEffector"), "Model::C", {0, 1, 0, 0, 1}}};
    for (const Effector& e : effectors) {
        SCOPED_TRACE(e.m_number);
        const KFbxControlSetEffector* effector = set.GetEffectorAt(e.m_number);
        ASSERT_NE(nullptr, effector);
        EXPECT_EQ(e.m_node, NodeName(effector->m_node));
        EXPECT_EQ(e.m_flags, Flags(*effector));
    }
    // Every auxiliary effector of a file goes to slot 1: the later one stays.
    EXPECT_EQ("Model::D", NodeName(set.GetEffectorAux(FindEffectorByName("HipsEffector"), 1)));
    EXPECT_EQ("-", NodeName(set.GetEffectorAux(FindEffectorByName("HipsEffector"), 2)));
}

TEST_F(KFbxReaderFbxCharactersTest, Version6CharactersTakePropertiesAndConnectionsAndIgnoreVersion5Blocks) {
    // The character carries both kinds of data on purpose: properties and connections that must be
    // taken, and blocks such as FILTERSET and CONTROLSET whose values must not show up. Their
    // values differ from the expected ones, so a block read by mistake would fail a check.
    KFbxScene* scene = ReadText(
        "; FBX 6.1.0 project file\n"
        "Definitions: {\n  ObjectType: \"Model\" {\n  }\n  ObjectType: \"Character\" {\n  }\n}\n"
        "Objects: {\n"
        "  Model: \"Model::Pelvis\", \"Null\" {\n  }\n"
        "  Constraint: \"Constraint::Rig\", \"Character\" {\n"
        "    Properties60: {\n"
        "      Property: \"Weight\", \"Weight\", \"A\",50\n"
        "      Property: \"FootBackToAnkle\", \"double\", \"\",6.5\n"
        "      Property: \"Extra\", \"int\", \"\",7\n"
        "    }\n"
        "    INPUTOUTPUTTYPE: 1\n"
        "    BASE: {\n      LINK: \"Hips\" {\n        MODEL: \"Pelvis\"\n        TOFFSETY: 90\n      }\n    }\n"
        "    GAMEMODEPARENT: {\n      LINK: {\n        NAME: \"x\"\n      }\n    }\n"
        "    FILTERSET: {\n      PARAM: {\n        NAME: \"HandBackToWrist\"\n        VALUE: 9\n      }\n    }\n"
        "    CONTROLSET: {\n      TYPE: 3\n    }\n"
        "  }\n"
        "  Constraint: \"Constraint::Other\", \"Position\" {\n  }\n"
        "}\n"
        "Connections: {\n"
        "  Connect: \"OO\", \"Model::Pelvis\", \"Model::Scene\"\n"
        "  Connect: \"OP\", \"Model::Pelvis\", \"Constraint::Rig\", \"HipsLink\"\n"
        "  Connect: \"OP\", \"Model::Nobody\", \"Constraint::Rig\", \"LeftUpLegLink\"\n"
        "}\n");
    // Two constraints are written, but the one of type "Position" is not a character, so the count
    // is 1.
    ASSERT_EQ(1, scene->GetCharacterCount());
    KFbxCharacter* character = Character(scene, 0);
    EXPECT_STREQ("Constraint::Rig", character->GetName());
    // The node comes from the connection, not the block's "MODEL"; the offsets from the block.
    KFbxCharacterLink link;
    ASSERT_TRUE(character->GetCharacterLink(0, &link));
    EXPECT_EQ("Model::Pelvis", NodeName(link.m_node));
    EXPECT_DOUBLE_EQ(90.0, link.m_offsetT[1]);
    EXPECT_EQ("-", NodeName(character->GetCharacterLinkNode(1)));
    KFbxCharacterProperties* set = character->GetProperties();
    EXPECT_DOUBLE_EQ(50.0, set->GetWeight());
    EXPECT_DOUBLE_EQ(6.5, Parameter(character, "FootBackToAnkle"));
    // "Extra" is declared only in the file. It must be added to the set and found by name, and its
    // integer 7 is read back as a double.
    KProperty* extra = set->FindPropertyByName("Extra");
    ASSERT_NE(nullptr, extra);
    EXPECT_DOUBLE_EQ(7.0, extra->GetAsDouble());
    // Version-5 fields of a version-6 character are not read.
    EXPECT_EQ(KFbxCharacter::kInputNone, character->GetInputType());
    EXPECT_TRUE(character->GetCharacterLink(76, &link));
    EXPECT_TRUE(link.m_name.IsEmpty());
    // A new parameter table supplies the expected value. Had FILTERSET been read, the row would
    // hold 9.
    EXPECT_DOUBLE_EQ(KFbxCharacterParameters().GetValue(FindCharacterParameter("HandBackToWrist")),
                     Parameter(character, "HandBackToWrist"));
    EXPECT_EQ(0, character->GetControlSet().GetType());
}

TEST_F(KFbxReaderFbxCharactersTest, GeneratedFilesOfManyItemsKeepEachItemsValuesAndTheDefaults) {
    using testsupport::GeneratedCharacterOptions;
    constexpr int kItems = 7;
    const KFbxCharacterParameters defaults;
    const KFbxControlSet newControlSet;
    // One loop runs the three kinds of generated file, because their items are checked against the
    // same generator functions. The generator gives the expected name and values for item i, so an
    // item that received its neighbour's values is noticed.
    for (const auto kind : {GeneratedCharacterOptions::kCharacters6, GeneratedCharacterOptions::kCharacters5,
                            GeneratedCharacterOptions::kPlugs}) {
        SCOPED_TRACE(kind);
        GeneratedCharacterOptions options;
        options.m_kind = kind;
        options.m_items = kItems;
        KFbxScene* scene = ReadText(testsupport::GeneratedCharacterText(options));
        if (kind == GeneratedCharacterOptions::kPlugs) {
            ASSERT_EQ(kItems, scene->GetControlSetPlugCount());
            for (int i = 0; i < kItems; ++i) {
                SCOPED_TRACE(i);
                auto* plug = static_cast<KFbxControlSetPlug*>(scene->GetControlSetPlug(i));
                EXPECT_EQ(testsupport::GeneratedCharacterName(options, i), plug->GetName());
                KFbxControlSetPlugProperties* set = plug->GetProperties();
                EXPECT_TRUE(set->IsComplete());
                EXPECT_EQ(testsupport::GeneratedPlugUseAxis(i), set->GetUseAxis());
                EXPECT_EQ(testsupport::GeneratedPlugControlSetType(i), set->GetControlSetType());
                // The lists are there, not made: the items connect none.
                EXPECT_STREQ("Hips", set->GetPropertyName(2));
                EXPECT_EQ(nullptr, set->GetLinkList(0));
                EXPECT_EQ(nullptr, set->GetEffectorList(43));
            }
            // A file of plugs is fully checked at this point; what follows expects characters.
            continue;
        }
        ASSERT_EQ(kItems, scene->GetCharacterCount());
        for (int i = 0; i < kItems; ++i) {
            SCOPED_TRACE(i);
            KFbxCharacter* character = Character(scene, i);
            EXPECT_EQ(testsupport::GeneratedCharacterName(options, i), character->GetName());
            KFbxCharacterProperties* set = character->GetProperties();
            ASSERT_TRUE(set->IsComplete());
            // The values the item carries.
            const double pulls = testsupport::GeneratedCharacterPullIterations(i);
            EXPECT_EQ(pulls, Parameter(character, "PullIterationCount"));
            KFbxCharacterLink link;
            ASSERT_TRUE(character->GetCharacterLink(0, &link));
            EXPECT_EQ((std::vector<double>{0, testsupport::GeneratedCharacterHipsOffsetY(i), 0, 1}),
                      Xyzw(link.m_offsetT));
            if (kind == GeneratedCharacterOptions::kCharacters6) {
                EXPECT_EQ(testsupport::GeneratedCharacterWeight(i), set->GetWeight());
                EXPECT_EQ(pulls, set->GetPullIterationCount());
                EXPECT_EQ(0, character->GetControlSet().GetType());
            } else {
                // Version 5 keeps the parameters, not the properties pulled before them.
                EXPECT_EQ(100.0, set->GetWeight());
                EXPECT_EQ(10.0, set->GetPullIterationCount());
                EXPECT_EQ(testsupport::GeneratedControlSetType(i), character->GetControlSet().GetType());
            }
            // Everything else is as a new character has it.
            EXPECT_EQ(1, set->GetActive());
            EXPECT_EQ(7.5, set->GetFootBottomToAnkle());
            EXPECT_EQ(60.0, set->GetLeftUpLegRoll());
            // The loop starts at 1 because row 0 may differ from a new table: it must be the row
            // of "PullIterationCount", the one parameter checked above against the item's own
            // value. A second parameter written by the generator would need an exception here.
            for (int row = 1; row < KFbxCharacterParameterTable::kRowCount; ++row) {
                EXPECT_EQ(defaults.GetValue(row), character->GetParameters().GetValue(row)) << row;
                EXPECT_EQ(defaults.GetMode(row), character->GetParameters().GetMode(row)) << row;
            }
            const KFbxCharacterLink fresh;
            // Differing ids are collected and compared with an empty list at the end, so one
            // failure shows them together. Id 0 is left out because the item gives the "Hips" link
            // its own offset, checked above.
            std::vector<int> unlike;  // the links other than "Hips" that differ from a new one
            for (int id = 1; id < KFbxCharacter::kLinkCount; ++id) {
                ASSERT_TRUE(character->GetCharacterLink(id, &link));
                if (link.m_node || !link.m_name.IsEmpty() || Xyzw(link.m_offsetT) != Xyzw(fresh.m_offsetT) ||
                    Xyzw(link.m_offsetR) != Xyzw(fresh.m_offsetR) || Xyzw(link.m_offsetS) != Xyzw(fresh.m_offsetS)) {
                    unlike.push_back(id);
                }
            }
            EXPECT_EQ(std::vector<int>{}, unlike);
            const KFbxControlSet& controls = character->GetControlSet();
            for (int number = 0; number < KFbxControlSet::kEffectorCount; ++number) {
                EXPECT_FALSE(controls.GetEffector(number, nullptr));
                EXPECT_EQ(newControlSet.GetEffectorAt(number)->m_translationActive,
                          controls.GetEffectorAt(number)->m_translationActive);
                EXPECT_EQ(nullptr, controls.GetEffectorAux(number, 1));
            }
        }
    }
}

TEST_F(KFbxReaderFbxCharactersTest, CutCharacterFilesReadOrFailCleanly) {
    // Every cut of a version-5 file with links, parameters and a control set, and of a version-6
    // character object: the read ends, successful or not, and nothing is reached out of bounds.
    const std::string files[] = {
        std::string("; FBX 5.0.0 project file\n") + kModels5 +
            "CHARACTER: {\n  INPUTOUTPUTTYPE: 1\n  CHARACTERINDEX: 0\n"
            "  BASE: {\n    LINK: \"Hips\" {\n      MODEL: \"A\"\n      TOFFSETX: 1\n    }\n  }\n"
            "  FILTERSET: {\n    PARAM: {\n      NAME: \"HipsTOffset\"\n      VALUE: 2\n    }\n  }\n" +
            kControlSet5 + "}\n",
        "; FBX 6.1.0 project file\nObjects: {\n  Model: \"Model::P\", \"Null\" {\n  }\n"
        "  Constraint: \"Constraint::R\", \"Character\" {\n    Properties60: {\n"
        "      Property: \"Weight\", \"Weight\", \"A\",50\n    }\n"
        "    BASE: {\n      LINK: \"Hips\" {\n        TOFFSETY: 90\n      }\n    }\n  }\n}\n"
        "Connections: {\n  Connect: \"OP\", \"Model::P\", \"Constraint::R\", \"HipsLink\"\n}\n"};
    const std::string path = m_folder.Path() + "/cut.fbx";
    for (const std::string& text : files) {
        // Cuts are made at 0, 5, 10 and so on, so they fall inside names, numbers and braces
        // alike. The whole text is among them only when its length is a multiple of five. A
        // smaller step covers more places but adds a write and a read for each.
        for (size_t cut = 0; cut <= text.size(); cut += 5) {
            std::ofstream(path, std::ios::binary | std::ios::trunc) << text.substr(0, cut);
            // A text cut too early may not be accepted as a file at all. No scene has been made
            // yet, so there is nothing to release before the next cut.
            if (!m_reader.FileOpen(path.c_str())) {
                continue;
            }
            KFbxScene* scene = m_manager->CreateScene();
            Options options(KStreamOptionsFbx::Create());
            // The result is left unchecked because either outcome is allowed for a cut text. What
            // counts is that the call returns and that the scene can still be asked for its
            // characters.
            m_reader.Read(scene, options.get());
            // Each of the two texts holds a single character, so a cut can lose it but must never
            // make a second.
            EXPECT_LE(scene->GetCharacterCount(), 1) << cut;
            // The file is closed before the next round writes to the same path, and the scene is
            // destroyed so that the many rounds do not pile up scenes in the manager.
            m_reader.FileClose();
            m_manager->DestroyScene(scene);
        }
    }
}

}  // namespace
