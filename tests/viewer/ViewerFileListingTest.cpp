// Tests of one file's branch: real files' version and takes, files that fail to open or to import, protected and take-less files.
#include "viewer/ViewerFileListing.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <utility>

#include "fbx/KFbxFile.h"
#include "tests/support/TestPaths.h"
#include "tests/viewer/SceneListing.h"

namespace {

// Runs viewer::ListFile on sample files and on small or cut files written to a temporary folder,
// then compares the text collected in a sink. The fixture's sink and root id live through a whole
// test: the first call adds the "Root" line and sets the id, and later calls hang their branches
// under it. BranchAlone lists a file in a sink of its own, which gives the tests a reference for
// one branch. Expected texts are compared in full, as a prefix, or after Outline has dropped the
// deeper lines.
std::string DataFile(const char* name) {
    return (testsupport::TestDataDir() / "ufbx" / name).string();
}

// The start of the branch of a file with one take named "Take 001", as real exporters write it;
// the scene's sections follow.
std::string OneTakeBranchStart(const std::string& path, const char* version) {
    // Each level indents by two spaces, so the path is one level below "Root". The text stops at
    // the "Meta-Data" heading because callers look for it at position 0 of a branch and leave what
    // follows to other checks.
    return "  " + path + "\n    File version " + version +
           "\n    Take Information\n      Number of takes: 1\n      Current take: Take 001\n      Take 0\n"
           "        Name : Take 001\n        Description : \n        Import Name : Take 001\n"
           "        Import State : true\n    Meta-Data\n";
}

// The branch's own lines and its sections' headings, in listing order.
std::string BranchOutline(const std::string& path, const char* version) {
    // Equal to a branch only after Outline with depth 2, which keeps lines indented by up to 4
    // spaces. Lines such as "Number of takes", at 6 spaces, are gone by then.
    return "  " + path + "\n    File version " + version +
           "\n    Take Information\n    Meta-Data\n    Global Light Settings\n    Global Camera Settings\n"
           "    Global Time Settings\n    Hierarchy\n    Node Content\n    Pose\n    Animation\n";
}

// One file's branch listed alone, without the "Root" line.
std::string BranchAlone(const std::string& path) {
    viewer::TextLineSink sink;
    // Left unset so that ListFile adds the "Root" line itself; the substr below relies on that
    // line being there.
    viewer::LineId root;
    viewer::ListFile(sink, root, path.c_str());
    // sizeof counts the terminating null, so 6 - 1 = 5 characters are skipped.
    return sink.Text().substr(sizeof "Root\n" - 1);
}

// GoogleTest builds a new fixture for each test, so every test starts with an empty sink and an
// unset root.
class ViewerFileListingTest : public ::testing::Test {
protected:
    std::string Write(const char* name, const std::string& content) {
        const std::string path = m_folder.Path() + "/" + name;
        // Binary mode keeps line feeds as single bytes, which the byte offsets in the expected
        // errors depend on. The temporary stream closes at the end of this statement, so the
        // content is on disk before the path is returned. An existing file of that name is
        // replaced.
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    testsupport::TempFolder m_folder;
    viewer::TextLineSink m_sink;
    viewer::LineId m_root;
};

TEST_F(ViewerFileListingTest, EachFileAddsABranchUnderOneRoot) {
    const std::string ascii6 = DataFile("max2009_cube_anim_6100_ascii.fbx");
    const std::string binary5 = DataFile("max2009_cube_anim_5800_binary.fbx");
    EXPECT_TRUE(viewer::ListFile(m_sink, m_root, ascii6.c_str()).IsOk());
    // Copied before the second call, which receives m_root again and must leave it as it is.
    const viewer::LineId root = m_root;
    EXPECT_TRUE(viewer::ListFile(m_sink, m_root, binary5.c_str()).IsOk());
    EXPECT_EQ(root.m_value, m_root.m_value);
    const std::string branch6 = BranchAlone(ascii6);
    const std::string branch5 = BranchAlone(binary5);
    // find returning 0 means the branch begins with this text; npos or a later position fails.
    EXPECT_EQ(0u, branch6.find(OneTakeBranchStart(ascii6, "06.01.00"))) << branch6;
    EXPECT_EQ(0u, branch5.find(OneTakeBranchStart(binary5, "05.08.00"))) << branch5;
    EXPECT_EQ(BranchOutline(ascii6, "06.01.00"), testsupport::Outline(branch6, 2));
    EXPECT_EQ(BranchOutline(binary5, "05.08.00"), testsupport::Outline(branch5, 2));
    for (const std::string* branch : {&branch6, &branch5}) {
        // Including the next heading in the pattern proves that the box is the only line of the
        // hierarchy.
        EXPECT_NE(std::string::npos, branch->find("    Hierarchy\n      Model::Box01 ( Mesh )\n    Node Content\n"));
    }
    // Two files listed into one sink must give exactly the two separate branches joined, so
    // nothing of the first file may show up in the second.
    EXPECT_EQ("Root\n" + branch6 + branch5, m_sink.Text());

    // The same file again gives the same lines again.
    viewer::ListFile(m_sink, m_root, ascii6.c_str());
    EXPECT_EQ("Root\n" + branch6 + branch5 + branch6, m_sink.Text());
}

TEST_F(ViewerFileListingTest, AFileOfAnOlderMajorVersionListsAsVersionFive) {
    const std::string path = DataFile("max6_teapot_3000_binary.fbx");
    ASSERT_TRUE(viewer::ListFile(m_sink, m_root, path.c_str()).IsOk());
    // Files of major version 3 do not show their own number; the version line reads 05.00.00.
    EXPECT_EQ(0u, m_sink.Text().find("Root\n  " + path + "\n    File version 05.00.00\n    Take Information\n"));
}

TEST_F(ViewerFileListingTest, AFileThatDoesNotOpenListsItsPathAndTheImportersError) {
    ASSERT_TRUE(m_folder.IsValid());
    // The first path is never written, so it stands for a file that does not exist; the others
    // exist but cannot be imported.
    const std::string refused[] = {
        m_folder.Path() + "/missing.fbx",
        Write("text.fbx", "not an FBX file\n"),
        Write("empty.fbx", ""),
        DataFile("maya_cube_7400_binary.fbx"),  // a version the importer refuses
    };
    for (const std::string& path : refused) {
        // The status stays Ok for a file that cannot be opened: the failure is reported as a line
        // of the listing, not through the return value.
        ASSERT_TRUE(viewer::ListFile(m_sink, m_root, path.c_str()).IsOk()) << path;
    }
    ASSERT_TRUE(m_root.IsOk());
    // One branch per file, each with one error line and no scene sections.
    const std::string text = m_sink.Text();
    EXPECT_EQ(0u, text.find("Root\n  " + refused[0] + "\n    Error: "));
    // The root line plus a path line and an error line per file: 1 + 2 * 4 = 9. Any section
    // heading would raise the count.
    EXPECT_EQ(1 + 2 * std::size(refused), m_sink.GetLineCount()) << text;
    for (const std::string& path : refused) {
        const size_t at = text.find("  " + path + "\n    Error: ");
        ASSERT_NE(std::string::npos, at) << text;
        // Skips two spaces, the path and its line feed (path.size() + 3), then the 11 characters
        // of "    Error: ", to reach the first character of the message.
        const size_t error = at + path.size() + 3 + 11;
        EXPECT_NE('\n', text[error]) << "an error line without its text: " << path;
    }
}

TEST_F(ViewerFileListingTest, AFileCutShortListsTheImportersErrorBeforeWhatTheSceneHolds) {
    ASSERT_TRUE(m_folder.IsValid());
    std::ifstream whole(DataFile("max2009_cube_anim_5800_binary.fbx"), std::ios::binary);
    // The braces matter: with parentheses this form of line can be parsed as a function
    // declaration.
    const std::string bytes{std::istreambuf_iterator<char>(whole), std::istreambuf_iterator<char>()};
    // Half the records: the file opens, the import keeps the records before the cut.
    const std::string path = Write("cut.fbx", bytes.substr(0, bytes.size() / 2));
    ASSERT_TRUE(viewer::ListFile(m_sink, m_root, path.c_str()).IsOk());
    // The error stands between the takes and the scene's sections, and the byte it names is where
    // the cut file ends. Meta-Data turns into a single "N/A" line, while the other sections keep
    // their headings.
    EXPECT_EQ("Root\n  " + path +
                  "\n    File version 05.08.00\n    Take Information\n"
                  "    Error: File is corrupted (byte 4,664, record \"Takes\": cut short by the end of the file)\n"
                  "    Meta-Data: N/A\n    Global Light Settings\n    Global Camera Settings\n"
                  "    Global Time Settings\n    Hierarchy\n    Node Content\n    Pose\n    Animation\n",
              testsupport::Outline(m_sink.Text(), 2));
}

TEST_F(ViewerFileListingTest, BindPosesSharingANodeListEveryEntryTheFileHolds) {
    ASSERT_TRUE(m_folder.IsValid());
    // Two bind poses that hold the hips with other matrices (moved by 1 and by 4 along x).
    const auto pose = [](const char* name, const char* second, int x) {
        // An identity matrix apart from its 13th value, the first of the fourth row, which holds
        // the move along x.
        const auto entry = [](const char* node, int moved) {
            return std::string("PoseNode: {\nNode: \"") + node + "\"\nMatrix: 1,0,0,0,0,1,0,0,0,0,1,0," +
                   std::to_string(moved) + ",0,0,1\n}\n";
        };
        // The second node is moved by one more than the hips: "First" has hips at 1 and arm at 2,
        // "Second" has hips at 4 and leg at 5. With all four different, a matrix listed under the
        // wrong entry can be told apart.
        return std::string("Pose: \"") + name + "\", \"BindPose\" {\nNbPoseNodes: 2\n" + entry("Model::Hips", x) +
               entry(second, x + 1) + "}\n";
    };
    const std::string path = Write("poses.fbx", "; FBX 6.1.0 project file\nObjects: {\n" + pose("First", "Model::Arm", 1) +
                                                    pose("Second", "Model::Leg", 4) + "}\n");
    ASSERT_TRUE(viewer::ListFile(m_sink, m_root, path.c_str()).IsOk());
    // The section up to the next one (its matrix rows hold line feeds of their own).
    const std::string text = m_sink.Text();
    const size_t start = text.find("    Pose\n");
    const std::string poses = text.substr(start, text.find("    Animation\n") - start);
    // Depth 4 keeps up to 8 spaces, which is where the item names sit. "Matrix value:" at 10 and
    // the rows at 15 drop out, so this compares the entries and the next check compares one
    // matrix. There each row ends in a written backslash and n, followed by a real line feed.
    EXPECT_EQ("    Pose\n"
              "      Pose Name: Pose::First\n        Is a bind pose: true\n        Number of items in the pose: 2\n"
              "        Item name: Model::Hips\n        Item name: Model::Arm\n"
              "      Pose Name: Pose::Second\n        Is a bind pose: true\n        Number of items in the pose: 2\n"
              "        Item name: Model::Hips\n        Item name: Model::Leg\n",
              testsupport::Outline(poses, 4));
    // The second pose's hips with their own matrix.
    EXPECT_NE(std::string::npos,
              poses.find("Item name: Model::Hips\n          Matrix value:\n"
                         "               1.0000    0.0000    0.0000    0.0000\\n\n"
                         "               0.0000    1.0000    0.0000    0.0000\\n\n"
                         "               0.0000    0.0000    1.0000    0.0000\\n\n"
                         "               4.0000    0.0000    0.0000    1.0000\\n\n"))
        << poses;
}

// "81,234": an offset as the error texts give it.
std::string Grouped(size_t offset) {
    const std::string digits = std::to_string(offset);
    std::string grouped;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before a digit when the digits left, this one included, are a multiple of
        // three. For 81234 that is i = 2, with 3 left, giving "81,234". The test i > 0 keeps 123
        // from becoming ",123".
        grouped += (i > 0 && (digits.size() - i) % 3 == 0 ? "," : "") + digits.substr(i, 1);
    }
    return grouped;
}

// The offset of the first record named `name` in a little-endian binary file, and its end.
std::pair<size_t, size_t> RecordSpan(const std::string& bytes, const std::string& name) {
    // A record's name follows a byte with its length, and 12 bytes of header stand before that
    // byte. Searching for the length byte as well keeps a longer name that starts the same way
    // from matching. The name must occur in the file, and the first match is taken.
    const size_t at = bytes.find(static_cast<char>(name.size()) + name) - 12;
    uint32_t end = 0;
    for (int k = 3; k >= 0; --k) {
        // Goes from the highest byte down: 10 27 00 00 becomes 0x27 and then 0x2710, which is
        // 10000. The cast stops bytes from 0x80 up from being sign-extended.
        end = end << 8 | static_cast<unsigned char>(bytes[at + static_cast<size_t>(k)]);
    }
    return {at, end};
}

// Cut files of both forms list "Error: " with what is missing and where (the byte where the file
// ends, with the record then open), then what was read: where the cut leaves the scene whole,
// the listing is the whole file's.
TEST_F(ViewerFileListingTest, CutFilesOfBothFormsSayWhereTheyEndAndListWhatWasRead) {
    ASSERT_TRUE(m_folder.IsValid());
    auto bytesOf = [](const char* name) {
        std::ifstream in(DataFile(name), std::ios::binary);
        return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    };
    const std::string binary = bytesOf("maya_cube_6100_binary.fbx");
    const std::string ascii = bytesOf("maya_cube_6100_ascii.fbx");
    const std::pair<size_t, size_t> objects = RecordSpan(binary, "Objects");
    const size_t mainEnd = RecordSpan(binary, "Version5").second;  // the main section's last record ends
    // 49 bytes past the last record: a null record of 13 bytes, that is a 12-byte header and a
    // zero name length, then 16 bytes of id and 20 more.
    const size_t footerCut = mainEnd + 13 + 16 + 20;                // past its null record and section id
    const std::string blender = bytesOf("blender_279_default_6100_ascii.fbx");
    // Adding 10 lands on the opening brace, so a cut 500 bytes further on falls within the block.
    const size_t asciiObjects = ascii.find("Objects:  {") + 10;
    // The offset of the "C", past the line feed. A cut at + 7 leaves "Connect" as the last bytes,
    // an unfinished name with no colon.
    const size_t asciiConnections = ascii.find("\nConnections:") + 1;
    const size_t asciiFirstRecord = ascii.find("FBXHeaderExtension:");
    // The offset of the opening quote. A cut at + 12 keeps the quote and 11 characters of the
    // text, without a closing quote.
    const size_t blenderTimeQuote = blender.find("\nCreationTime: \"") + 15;
    // Just past the brace of the first nested block to close after "Objects" opens. That block is
    // complete, but "Objects" itself is still open, and it is the record the error must name.
    const size_t asciiModelEnd = ascii.find("\n\t}\n", asciiObjects) + 3;
    // length is the number of bytes kept, and each row's error names that same number as its
    // offset. wholeScene marks cuts that fall after everything the scene needs, where the rest of
    // the listing can be compared with the uncut file's. bytes points to the strings above, which
    // outlive the loop.
    const struct {
        const char* name;
        const std::string* bytes;
        size_t length;
        std::string error;
        bool wholeScene;
    } cuts[] = {
        {"binary, inside a record", &binary, (objects.first + objects.second) / 2,
         "byte " + Grouped((objects.first + objects.second) / 2) + ", record \"Objects\": cut short by the end of the file",
         false},
        {"binary, at the end of the main section's last record", &binary, mainEnd,
         "byte " + Grouped(mainEnd) + ": the file ends before the null record that closes the level", true},
        {"binary, before the last footer", &binary, binary.size() - 100,
         "byte " + Grouped(binary.size() - 100) + ": the file ends inside the section that starts at byte 17,632", true},
        {"binary, before the main section's footer", &binary, footerCut,
         "byte " + Grouped(footerCut) + ": the file ends before the footer of its main section", true},
        {"ascii, inside a record", &ascii, asciiObjects + 500,
         "byte " + Grouped(asciiObjects + 500) + ", record \"Objects\": block still open at the end of the file",
         false},
        {"ascii, at the end of a nested block", &ascii, asciiModelEnd,
         "byte " + Grouped(asciiModelEnd) + ", record \"Objects\": block still open at the end of the file",
         false},
        {"ascii, inside a top-level name", &ascii, asciiConnections + 7,
         "byte " + Grouped(asciiConnections + 7) + ": the file ends inside a field name", false},
        {"ascii, inside a top-level quoted text", &blender, blenderTimeQuote + 12,
         "byte " + Grouped(blenderTimeQuote + 12) + ", record \"CreationTime\": the file ends inside a quoted text",
         false},
        {"ascii, after its leading comments", &ascii, asciiFirstRecord,
         "byte " + Grouped(asciiFirstRecord) + ": the file holds no record", false},
        {"ascii, before the last closing brace", &ascii, ascii.size() - 2,
         "byte " + Grouped(ascii.size() - 2) + ", record \"Version5\": block still open at the end of the file", true},
    };
    for (const auto& cut : cuts) {
        SCOPED_TRACE(cut.name);
        // Every round overwrites the same file, so it must be listed before the next round writes.
        const std::string path = Write("cut.fbx", cut.bytes->substr(0, cut.length));
        std::string listing = BranchAlone(path);
        // Starts with the line feed that ends the previous line, so the error is matched as a
        // complete line.
        const std::string line = "\n    Error: File is corrupted (" + cut.error + ")\n";
        const size_t at = listing.find(line);
        ASSERT_NE(std::string::npos, at) << listing.substr(0, 600);
        if (cut.wholeScene) {
            const std::string whole = Write("whole.fbx", *cut.bytes);
            std::string expected = BranchAlone(whole);
            // The two branches differ in their path line, so the two spaces and the whole file's
            // path are swapped for the cut file's.
            expected.replace(0, whole.size() + 2, "  " + path);
            // Removes the error line but leaves one of its two line feeds, so that the lines
            // before and after it stay separate. What remains must equal the whole file's branch.
            EXPECT_EQ(expected, listing.erase(at, line.size() - 1));
        }
    }
}

TEST_F(ViewerFileListingTest, AProtectedFileListsItsTakesThenThePasswordLineOnly) {
    const std::string path = m_folder.Path() + "/protected.fbx";
    {
        // The file is written and closed within this block, before ListFile opens it by path. It
        // gets a password field and no takes or objects.
        KFbxFile file;
        ASSERT_TRUE(file.Create(path.c_str(), true));
        file.FieldWriteStringField("Param2a", KFbxFile::ScramblePassword("secret").Buffer());
        file.Close();
    }
    ASSERT_TRUE(viewer::ListFile(m_sink, m_root, path.c_str()).IsOk());
    // Comparing the full text shows that the password line is the last one: no "Meta-Data" or
    // later heading follows, though version and takes are still listed.
    EXPECT_EQ("Root\n  " + path +
                  "\n    File version 06.01.00\n    Take Information\n      Number of takes: 0\n"
                  "      Current take: \n    This File protected for password.\n",
              m_sink.Text());
}

TEST_F(ViewerFileListingTest, AFileWithoutTakesListsTheCountAndTheCurrentTake) {
    // The version shown comes from the leading comment, 6.1.0 giving 06.01.00; the empty Objects
    // block is the file's only record.
    const std::string path = Write("no-takes.fbx", "; FBX 6.1.0 project file\nObjects:  {\n}\n");
    ASSERT_TRUE(viewer::ListFile(m_sink, m_root, path.c_str()).IsOk());
    const std::string text = m_sink.Text();
    EXPECT_EQ(0u, text.find("Root\n  " + path +
                            "\n    File version 06.01.00\n    Take Information\n      Number of takes: 0\n"
                            "      Current take: \n    Meta-Data"))
        << text;
    // With no nodes the hierarchy is a single "N/A" line, while node content, pose and animation
    // keep bare headings. The time settings appear although the file gives none.
    const std::string end = "    Global Time Settings\n      Time Mode: Frames 30\n      Time Protocol: Frame\n"
                            "      Snap On Frame: false\n      Time Markers: N/A\n"
                            "    Hierarchy: N/A\n    Node Content\n    Pose\n    Animation\n";
    // Without this, the unsigned subtraction below would wrap around for a short text and substr
    // would throw.
    ASSERT_GE(text.size(), end.size());
    EXPECT_EQ(end, text.substr(text.size() - end.size()));
}

}  // namespace
