// Tests of one file's branch: real files' version and takes, files that fail to open or to import, protected and take-less files.
#include "viewer/ViewerFileListing.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "fbx/KFbxFile.h"
#include "tests/support/TestPaths.h"
#include "tests/viewer/SceneListing.h"

namespace {

std::string DataFile(const char* name) {
    return (testsupport::TestDataDir() / "ufbx" / name).string();
}

// The start of the branch of a file with one take named "Take 001", as real exporters write it;
// the scene's sections follow.
std::string OneTakeBranchStart(const std::string& path, const char* version) {
    return "  " + path + "\n    File version " + version +
           "\n    Take Information\n      Number of takes: 1\n      Current take: Take 001\n      Take 0\n"
           "        Name : Take 001\n        Description : \n        Import Name : Take 001\n"
           "        Import State : true\n    Meta-Data\n";
}

// The branch's own lines and its sections' headings, in listing order.
std::string BranchOutline(const std::string& path, const char* version) {
    return "  " + path + "\n    File version " + version +
           "\n    Take Information\n    Meta-Data\n    Global Light Settings\n    Global Camera Settings\n"
           "    Global Time Settings\n    Hierarchy\n    Node Content\n    Pose\n    Animation\n";
}

// One file's branch listed alone, without the "Root" line.
std::string BranchAlone(const std::string& path) {
    viewer::TextLineSink sink;
    viewer::LineId root;
    viewer::ListFile(sink, root, path.c_str());
    return sink.Text().substr(sizeof "Root\n" - 1);
}

class ViewerFileListingTest : public ::testing::Test {
protected:
    std::string Write(const char* name, const std::string& content) {
        const std::string path = m_folder.Path() + "/" + name;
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
    const viewer::LineId root = m_root;
    EXPECT_TRUE(viewer::ListFile(m_sink, m_root, binary5.c_str()).IsOk());
    EXPECT_EQ(root.m_value, m_root.m_value);
    const std::string branch6 = BranchAlone(ascii6);
    const std::string branch5 = BranchAlone(binary5);
    EXPECT_EQ(0u, branch6.find(OneTakeBranchStart(ascii6, "06.01.00"))) << branch6;
    EXPECT_EQ(0u, branch5.find(OneTakeBranchStart(binary5, "05.08.00"))) << branch5;
    EXPECT_EQ(BranchOutline(ascii6, "06.01.00"), testsupport::Outline(branch6, 2));
    EXPECT_EQ(BranchOutline(binary5, "05.08.00"), testsupport::Outline(branch5, 2));
    for (const std::string* branch : {&branch6, &branch5}) {
        EXPECT_NE(std::string::npos, branch->find("    Hierarchy\n      Model::Box01 ( Mesh )\n    Node Content\n"));
    }
    EXPECT_EQ("Root\n" + branch6 + branch5, m_sink.Text());

    // The same file again gives the same lines again.
    viewer::ListFile(m_sink, m_root, ascii6.c_str());
    EXPECT_EQ("Root\n" + branch6 + branch5 + branch6, m_sink.Text());
}

TEST_F(ViewerFileListingTest, AFileOfAnOlderMajorVersionListsAsVersionFive) {
    const std::string path = DataFile("max6_teapot_3000_binary.fbx");
    ASSERT_TRUE(viewer::ListFile(m_sink, m_root, path.c_str()).IsOk());
    EXPECT_EQ(0u, m_sink.Text().find("Root\n  " + path + "\n    File version 05.00.00\n    Take Information\n"));
}

TEST_F(ViewerFileListingTest, AFileThatDoesNotOpenListsItsPathAndTheImportersError) {
    ASSERT_TRUE(m_folder.IsValid());
    const std::string refused[] = {
        m_folder.Path() + "/missing.fbx",
        Write("text.fbx", "not an FBX file\n"),
        Write("empty.fbx", ""),
        DataFile("maya_cube_7400_binary.fbx"),  // a version the importer refuses
    };
    for (const std::string& path : refused) {
        ASSERT_TRUE(viewer::ListFile(m_sink, m_root, path.c_str()).IsOk()) << path;
    }
    ASSERT_TRUE(m_root.IsOk());
    // One branch per file, each with one error line and no scene sections.
    const std::string text = m_sink.Text();
    EXPECT_EQ(0u, text.find("Root\n  " + refused[0] + "\n    Error: "));
    EXPECT_EQ(1 + 2 * std::size(refused), m_sink.GetLineCount()) << text;
    for (const std::string& path : refused) {
        const size_t at = text.find("  " + path + "\n    Error: ");
        ASSERT_NE(std::string::npos, at) << text;
        const size_t error = at + path.size() + 3 + 11;
        EXPECT_NE('\n', text[error]) << "an error line without its text: " << path;
    }
}

TEST_F(ViewerFileListingTest, AFileCutShortListsTheImportersErrorBeforeWhatTheSceneHolds) {
    ASSERT_TRUE(m_folder.IsValid());
    std::ifstream whole(DataFile("max2009_cube_anim_5800_binary.fbx"), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(whole), std::istreambuf_iterator<char>()};
    // Half the records: the file opens, the import stops part-way.
    const std::string path = Write("cut.fbx", bytes.substr(0, bytes.size() / 2));
    ASSERT_TRUE(viewer::ListFile(m_sink, m_root, path.c_str()).IsOk());
    EXPECT_EQ("Root\n  " + path +
                  "\n    File version 05.08.00\n    Take Information\n"
                  "    Error: File is corrupted (byte 3,299: record end offset lies beyond its enclosing record)\n"
                  "    Meta-Data: N/A\n    Global Light Settings\n    Global Camera Settings\n"
                  "    Global Time Settings\n    Hierarchy: N/A\n    Node Content\n    Pose\n    Animation\n",
              testsupport::Outline(m_sink.Text(), 2));
}

TEST_F(ViewerFileListingTest, AProtectedFileListsItsTakesThenThePasswordLineOnly) {
    const std::string path = m_folder.Path() + "/protected.fbx";
    {
        KFbxFile file;
        ASSERT_TRUE(file.Create(path.c_str(), true));
        file.FieldWriteStringField("Param2a", KFbxFile::ScramblePassword("secret").Buffer());
        file.Close();
    }
    ASSERT_TRUE(viewer::ListFile(m_sink, m_root, path.c_str()).IsOk());
    EXPECT_EQ("Root\n  " + path +
                  "\n    File version 06.01.00\n    Take Information\n      Number of takes: 0\n"
                  "      Current take: \n    This File protected for password.\n",
              m_sink.Text());
}

TEST_F(ViewerFileListingTest, AFileWithoutTakesListsTheCountAndTheCurrentTake) {
    const std::string path = Write("no-takes.fbx", "; FBX 6.1.0 project file\nObjects:  {\n}\n");
    ASSERT_TRUE(viewer::ListFile(m_sink, m_root, path.c_str()).IsOk());
    const std::string text = m_sink.Text();
    EXPECT_EQ(0u, text.find("Root\n  " + path +
                            "\n    File version 06.01.00\n    Take Information\n      Number of takes: 0\n"
                            "      Current take: \n    Meta-Data"))
        << text;
    const std::string end = "    Global Time Settings\n      Time Mode: Frames 30\n      Time Protocol: Frame\n"
                            "      Snap On Frame: false\n      Time Markers: N/A\n"
                            "    Hierarchy: N/A\n    Node Content\n    Pose\n    Animation\n";
    ASSERT_GE(text.size(), end.size());
    EXPECT_EQ(end, text.substr(text.size() - end.size()));
}

}  // namespace
