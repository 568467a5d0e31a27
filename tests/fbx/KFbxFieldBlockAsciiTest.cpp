// Tests of KFbxFieldBlock's ASCII half: scopes parsed into fields, instances, values and sub-blocks.
#include "fbx/KFbxFieldBlock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fbx/KStreamWrapper.h"
#include "tests/fbx/FieldBlockDump.h"
#include "tests/support/TestPaths.h"

namespace {

class TextStream {
public:
    explicit TextStream(std::string text) : m_text(std::move(text)) {
        EXPECT_TRUE(m_stream.OpenMemory(m_text.data(), static_cast<int64_t>(m_text.size())));
    }
    KStreamWrapper* Get() { return &m_stream; }
    const std::string& Text() const { return m_text; }
    int64_t After(const char* pattern) const { return static_cast<int64_t>(m_text.find(pattern) + std::strlen(pattern)); }

private:
    std::string m_text;
    KStreamWrapper m_stream;
};

// The block's fields in index order, each instance as name=["v1","v2"], "{}" when it has a sub-block.
std::string Dump(KFbxFieldBlock& block) {
    std::string out;
    for (int i = 0; i < block.GetFieldCount(); ++i) {
        KFbxField* field = block.GetField(i);
        for (int n = 0; n < field->GetInstanceCount(); ++n) {
            KFbxFieldValues* values = field->GetInstance(n);
            out += out.empty() ? "" : " ";
            out += std::string(block.GetFieldName(i)) + "=[";
            for (int v = 0; v < values->GetCount(); ++v) {
                out += std::string(v == 0 ? "" : ",") + "\"" + values->GetS(v, false) + "\"";
            }
            out += values->GetSubBlockOffset() != 0 ? "]{}" : "]";
        }
    }
    return out;
}

std::string ParseAndDump(const std::string& text) {
    TextStream file(text);
    KFbxFieldBlock block(file.Get(), 0, false, false);
    EXPECT_TRUE(block.Parse());
    return Dump(block);
}

struct ScopeCase {
    const char* text;
    const char* fields;
};

TEST(KFbxFieldBlockAsciiTest, ScopesBecomeFieldsInstancesAndValues) {
    const ScopeCase cases[] = {
        {"; FBX 6.1.0 project file\nVersion: 232\n", "Version=[\"232\"]"},
        // Quoted braces open nothing.
        {"Text: \"a { b\"\nNext: 1\n", "Next=[\"1\"] Text=[\"a { b\"]"},
        // Blanks around commas, and two commas in a row, add no empty value; "" is one.
        {"A: 1, 2\nB: 1,,2\nC: 1 ,2\nD: \"\"\nE: \"\",\"\"\n",
         "A=[\"1\",\"2\"] B=[\"1\",\"2\"] C=[\"1\",\"2\"] D=[\"\"] E=[\"\",\"\"]"},
        {"Lcl Translation: 1,2,3\n", "Lcl Translation=[\"1\",\"2\",\"3\"]"},
        // Values run on until the next name.
        {"Vertices: 1,2,\n\t3,4\n\t,5\nNext: \"x\"\n", "Next=[\"x\"] Vertices=[\"1\",\"2\",\"3\",\"4\",\"5\"]"},
        // Names that differ in letter case are instances of one field, in file order.
        {"Model: 1\nOther: 0\nmodel: 2\n", "Model=[\"1\"] Model=[\"2\"] Other=[\"0\"]"},
        // Values before any name belong to the empty name.
        {"1, 2\nA: 3\n", "=[\"1\",\"2\"] A=[\"3\"]"},
        {"A: \"x\" {\n\tB: 1\n}\nC: {\n}\n", "A=[\"x\"]{} C=[]{}"},
        {"Empty:\nShading: Y\n", "Empty=[] Shading=[\"Y\"]"},
        {"", ""},
    };
    for (const ScopeCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseAndDump(c.text), c.fields);
    }
}

TEST(KFbxFieldBlockAsciiTest, ChildBlocksParseTheirSubBlocks) {
    TextStream file(
        "Objects:  {\n"
        "\tModel: \"Model::Cube\", \"Mesh\" {\n"
        "\t\tVersion: 232\n"
        "\t\tProperties60:  {\n"
        "\t\t\tProperty: \"Lcl Translation\", \"Lcl Translation\", \"A+\",0,0,-5 }\n"
        "\t\tInline: {X: 1} }\n"
        "\tModel: \"Model::Light\", \"Light\" {\n"
        "\t}\n"
        "}\n");
    KFbxFieldBlock root(file.Get(), 0, false, false);
    ASSERT_TRUE(root.Parse());
    ASSERT_EQ(Dump(root), "Objects=[]{}");
    KFbxFieldValues* objects = root.FindField("objects")->GetInstance(0);
    EXPECT_EQ(file.After("Objects:  {"), objects->GetSubBlockOffset());

    KFbxFieldBlock* level1 = root.CreateChild(objects->GetSubBlockOffset());
    ASSERT_NE(level1, nullptr);
    ASSERT_TRUE(level1->Parse());
    EXPECT_EQ(Dump(*level1), "Model=[\"Model::Cube\",\"Mesh\"]{} Model=[\"Model::Light\",\"Light\"]{}");

    KFbxFieldBlock* level2 = level1->CreateChild(level1->FindField("Model")->GetInstance(0)->GetSubBlockOffset());
    ASSERT_NE(level2, nullptr);
    ASSERT_TRUE(level2->Parse());
    // Both blocks close on the line of their last field: those fields are still read.
    EXPECT_EQ(Dump(*level2), "Inline=[]{} Properties60=[]{} Version=[\"232\"]");

    KFbxFieldBlock* level3 = level2->CreateChild(level2->FindField("Properties60")->GetInstance(0)->GetSubBlockOffset());
    ASSERT_NE(level3, nullptr);
    ASSERT_TRUE(level3->Parse());
    EXPECT_EQ(Dump(*level3), "Property=[\"Lcl Translation\",\"Lcl Translation\",\"A+\",\"0\",\"0\",\"-5\"]");
    EXPECT_DOUBLE_EQ(-5.0, level3->FindField("Property")->GetInstance(0)->GetD(5, false));

    KFbxFieldBlock* inlined = level2->CreateChild(level2->FindField("Inline")->GetInstance(0)->GetSubBlockOffset());
    ASSERT_NE(inlined, nullptr);
    ASSERT_TRUE(inlined->Parse());
    EXPECT_EQ(Dump(*inlined), "X=[\"1\"]");
}

TEST(KFbxFieldBlockAsciiTest, FindFirstFieldEntersTheFirstFieldsSubBlock) {
    const std::string header =
        "; FBX 6.1.0 project file\n"
        "; ----\n"
        "FBXHeaderExtension:  {\n"
        "\tFBXHeaderVersion: 1003\n"
        "\tFBXVersion: 6100\n"
        "}\n"
        "Creator: \"x\"\n";
    TextStream file(header);
    KFbxFieldBlock block(file.Get(), 0, false, false);
    int64_t position = -3;
    ASSERT_TRUE(block.FindFirstField("FBXHeaderExtension", &position));
    EXPECT_EQ(file.After("FBXHeaderExtension:  {"), block.GetStartOffset());
    EXPECT_EQ(-3, position);  // ASCII blocks leave the caller's position alone
    ASSERT_TRUE(block.Parse());
    EXPECT_EQ(Dump(block), "FBXHeaderVersion=[\"1003\"] FBXVersion=[\"6100\"]");

    struct Miss {
        std::string text;
        const char* name;
    };
    const Miss misses[] = {
        {header, "FBXHeaderextension"},  // the name is compared exactly
        {header, "Creator"},             // not the first field
        {"Creator: \"x\"\nFBXHeaderExtension:  {\n}\n", "FBXHeaderExtension"},
        {"FBXHeaderExtension: 1\nOther: {\n}\n", "FBXHeaderExtension"},  // no sub-block of its own
        {"Other: {\n}\n", "FBXHeaderExtension"},
        {"", "FBXHeaderExtension"},
    };
    for (const Miss& miss : misses) {
        SCOPED_TRACE(miss.text);
        TextStream other(miss.text);
        KFbxFieldBlock missBlock(other.Get(), 0, false, false);
        EXPECT_FALSE(missBlock.FindFirstField(miss.name, nullptr));
        EXPECT_EQ(0, missBlock.GetStartOffset());
    }
    EXPECT_FALSE(block.FindFirstField(nullptr, nullptr));
}

TEST(KFbxFieldBlockAsciiTest, ClosedStreamParsesToNothing) {
    KStreamWrapper closed;
    KFbxFieldBlock block(&closed, 0, false, false);
    EXPECT_TRUE(block.Parse());
    EXPECT_EQ(0, block.GetFieldCount());
    EXPECT_FALSE(block.FindFirstField("A", nullptr));
}

}  // namespace

// Parsing from the file's bytes in place, where each scope steps over the nested blocks that
// the root's pass found, gives the tree that the stream gives: for every real ASCII file, for
// cuts of them (blocks left open) and for tricky texts.
TEST(KFbxFieldBlockAscii, ParsingFromMemoryGivesTheStreamsTree) {
    std::vector<std::string> texts = {
        "A: 1 {\n  B: \"}\" {\n ; } comment\n C: 2 }\n} D: 3\n",
        "A: {{{}}} x {\"{\" y} z\n;{\nB: {\n",
        "} A: 1\n",
        "A: { B: {\n  C: 1\n}}} E: 5 {\n",
        "A: \"open { quote\n B: { 1 }\n",
        // Records whose first token is empty, one after another, in a text long enough to let go of.
        "A: \"\"\nB: \"\", 1\nC: 2\nD: {\n" + std::string(200, ';') + "\n}\n",
        "A: {\n B: 1, ; } \" {\n C: { 2 ;{\n } ; }\n} ; {\nD: 3 ; }\n",
    };
    // Quotes, comments, braces and line ends at every place of the long stretches that nested
    // blocks are passed over in.
    for (int k = 0; k < 80; ++k) {
        std::string pad(static_cast<size_t>(k), 'x');
        texts.push_back("A: {\n B: \"" + pad + "\"\n  ; { comment " + pad + "\n C: \"open " + pad +
                        " {\n D: \"}\" {" + pad + "} \"" + pad + "\n}\n E: " + pad + ", \"\";\n   \r\n}\nF: 1\n");
        texts.push_back("A: {\n B: " + pad + ", ; } \"" + pad + "\n C: " + pad + " ;{ " + pad + "\n D: a;{" + pad +
                        "}\n}\nF: 1\n");
        // No comment at all: braces in and out of quotes, quotes left open, lines of blanks.
        texts.push_back("A: {\n B: \"" + pad + "{\" {" + pad + "}\n C: \"open {" + pad + "\n D: {\"}\"" + pad +
                        " {}} \"x{\"\n \t \n{ \"" + pad + "}\n}}\nF: {1}\n");
    }
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(testsupport::TestDataDir())) {
        std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && name.find("_ascii") != std::string::npos && entry.path().extension() == ".fbx") {
            std::ifstream in(entry.path(), std::ios::binary);
            std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            texts.push_back(bytes);
            if (files++ < 8) {
                for (size_t cut : {bytes.size() / 3, bytes.size() / 2, bytes.size() - 7}) {
                    texts.push_back(bytes.substr(0, cut));
                }
            }
        }
    }
    EXPECT_GT(files, 50);
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 60));
        EXPECT_EQ(testing_fbx::DumpFile(text, false, false), testing_fbx::DumpFile(text, false, true));
    }
}

TEST(KFbxFieldBlockAscii, LevelsWhoseRecordsChangeLengthKeepEveryRecord) {
    // From memory, the arrays a level's records and tokens go into are sized by what those so far
    // took of the level's text: records that grow or shrink, values that come thicker, and nested
    // blocks that come late or early, must leave every record in place, at the top and in a
    // nested scope alike.
    const std::string longText(300, 'x');
    std::string nested = "{\n";
    for (int k = 0; k < 100; ++k) {
        nested += "  N: " + std::to_string(k) + "\n";
    }
    nested += "}\n";
    struct Shape {
        const char* name;
        std::string (*record)(int index, int count, const std::string& longText, const std::string& nested);
    };
    const Shape shapes[] = {
        {"short then long",
         [](int i, int n, const std::string& l, const std::string&) {
             return i < n / 2 ? "A: " + std::to_string(i) + "\n" : "B: \"" + l + "\"\n";
         }},
        {"long then short",
         [](int i, int n, const std::string& l, const std::string&) {
             return i < n / 2 ? "B: \"" + l + "\"\n" : "A: " + std::to_string(i) + "\n";
         }},
        {"few values then many",
         [](int i, int n, const std::string&, const std::string&) {
             std::string values = std::to_string(i);
             for (int k = 0; i >= n / 2 && k < 60; ++k) {
                 values += "," + std::to_string(k % 7);
             }
             return "V: " + values + "\n";
         }},
        {"a nested block last",
         [](int i, int n, const std::string&, const std::string& b) {
             return i + 1 < n ? "A: " + std::to_string(i) + "\n" : "C: " + b;
         }},
        {"nested blocks first",
         [](int i, int n, const std::string&, const std::string& b) {
             return i < n / 4 ? "C: " + b : "A: " + std::to_string(i) + "\n";
         }},
    };
    for (const Shape& shape : shapes) {
        for (int count : {7, 9, 17, 40, 300}) {
            std::string level;
            for (int i = 0; i < count; ++i) {
                level += shape.record(i, count, longText, nested);
            }
            for (const std::string& text : {level, "Top: {\n" + level + "}\nAfter: 1\n"}) {
                SCOPED_TRACE(std::string(shape.name) + ", " + std::to_string(count) + " records");
                const std::string dump = testing_fbx::DumpFile(text, false, false);
                EXPECT_EQ(dump, testing_fbx::DumpFile(text, false, true));
            }
        }
    }
}

namespace {

// The root of `text` parsed from memory, as a file opened to be read is.
struct MemoryRoot {
    explicit MemoryRoot(std::string text) : m_file(std::move(text)), m_root(m_file.Get(), 0, false, false) {
        m_root.SetMemory(m_file.Text().data(), static_cast<int64_t>(m_file.Text().size()));
        EXPECT_TRUE(m_root.Parse());
    }
    TextStream m_file;
    KFbxFieldBlock m_root;
};

}  // namespace

TEST(KFbxFieldBlockAscii, ABlockLeftOpenAtTheEndIsReadAsFarAsItGoesAndTold) {
    const std::string whole = "A: 1\nObjects: {\n  Model: \"M\" {\n    V: 2, 3\n  }\n  Model: \"N\"\n}\nB: 4\n";
    {
        MemoryRoot closed(whole);
        EXPECT_FALSE(closed.m_root.IsCutShort());
    }
    // Cut inside the second model's line, inside the first model's block, and in a quoted text.
    for (const size_t cut : {whole.find("\"N\"") + 1, whole.find("V: 2") + 4, whole.find("\"M\"") + 2}) {
        SCOPED_TRACE(cut);
        MemoryRoot root(whole.substr(0, cut));
        ASSERT_TRUE(root.m_root.IsCutShort());
        EXPECT_EQ(static_cast<int64_t>(whole.find('{')), root.m_root.GetCutOffset());
        EXPECT_STREQ("Objects", root.m_root.GetCutRecord());
        EXPECT_STREQ("block still open at the end of the file", root.m_root.GetCutText());
        EXPECT_EQ("A=[\"1\"] Objects=[]{}", Dump(root.m_root));
        // The open block reads as far as the text goes, and its own scope says it is cut too.
        KFbxFieldBlock* objects = root.m_root.CreateChild(root.m_root.FindField("Objects")->GetInstance(0)->GetSubBlockOffset());
        ASSERT_NE(nullptr, objects);
        ASSERT_TRUE(objects->Parse());
        EXPECT_TRUE(objects->IsCutShort());
        EXPECT_EQ(0u, Dump(*objects).find("Model=[\"")) << Dump(*objects);
    }
    // A closing brace cut off at the top level leaves the scope whole: nothing there is open.
    MemoryRoot topLevel(whole.substr(0, whole.find("B: 4")));
    EXPECT_FALSE(topLevel.m_root.IsCutShort());
}

TEST(KFbxFieldBlockAscii, AReusedChildReadsLongAndShortScopesInTurnAsAFreshBlock) {
    // One child object parses the scopes in turn: a short one after a long one takes back only
    // part of the room the long one left, and a long one after a short one grows it again.
    auto scope = [](int records, int values) {
        std::string text;
        for (int i = 0; i < records; ++i) {
            text += "P" + std::to_string(i % 3) + ": " + std::to_string(i);
            for (int v = 0; v < values; ++v) {
                text += "," + std::to_string(v);
            }
            text += "\n";
        }
        return text;
    };
    const std::vector<std::string> scopes = {scope(300, 40), scope(2, 1), scope(40, 3), scope(300, 1), scope(1, 0),
                                             scope(500, 20)};
    std::string whole;
    for (size_t k = 0; k < scopes.size(); ++k) {
        whole += "S: " + std::to_string(k) + " {\n" + scopes[k] + "}\n";
    }
    MemoryRoot root(whole);
    KFbxField* field = root.m_root.FindField("S");
    ASSERT_NE(nullptr, field);
    ASSERT_EQ(static_cast<int>(scopes.size()), field->GetInstanceCount());
    for (size_t k = 0; k < scopes.size(); ++k) {
        SCOPED_TRACE(k);
        KFbxFieldBlock* child = root.m_root.CreateChild(field->GetInstance(static_cast<int>(k))->GetSubBlockOffset());
        ASSERT_NE(nullptr, child);
        ASSERT_TRUE(child->Parse());
        EXPECT_EQ(ParseAndDump(scopes[k]), Dump(*child));
    }
}

// A later version's array (a count "*N", then the values in a block) would read as a record of
// no values: the level tells it as damage at the count, from memory and from the stream alike.
// A block after other values, or after a quoted "*", is no such array.
TEST(KFbxFieldBlockAscii, ALaterVersionsArrayIsDamageAtItsCount) {
    const struct {
        const char* text;
        const char* record;  // null: no damage
    } cases[] = {
        {"Vertices: *9 {\n\ta: 0,0,0,1,0,0,0,1,0\n}\nNext: 1\n", "Vertices"},
        {"A: 1\nPolygonVertexIndex:   *3   {\n a: 0,1,-3\n}\n", "PolygonVertexIndex"},
        {"Model: \"Model::A\", \"Mesh\" {\n}\n", nullptr},
        {"A: *9, 2 {\n}\n", nullptr},
        {"A: * {\n}\n", nullptr},
        {"A: *9\nB: 1\n", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string text = c.text;
        MemoryRoot memory(text);
        TextStream file(text);
        KFbxFieldBlock stream(file.Get(), 0, false, false);
        ASSERT_TRUE(stream.Parse());
        EXPECT_EQ(Dump(memory.m_root), Dump(stream));
        ASSERT_EQ(c.record != nullptr, memory.m_root.IsDamaged());
        ASSERT_EQ(c.record != nullptr, stream.IsDamaged());
        if (c.record != nullptr) {
            EXPECT_STREQ(c.record, memory.m_root.GetDamageRecord());
            EXPECT_STREQ(c.record, stream.GetDamageRecord());
            EXPECT_STREQ("its values open a block: a later version's array form, not read", memory.m_root.GetDamageText());
            // From memory the count's own byte; from the stream (no value offsets) the brace's.
            EXPECT_EQ(static_cast<int64_t>(text.find('*')), memory.m_root.GetDamageOffset());
            EXPECT_EQ(static_cast<int64_t>(text.find('{')), stream.GetDamageOffset());
        }
    }
}
