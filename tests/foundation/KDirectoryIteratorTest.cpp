// Tests of KDirectoryIterator: make, list and delete folders inside a private temporary folder.
#include "foundation/KDirectoryIterator.h"

#include "platform/KFileSystem.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

namespace {

// Checks folder creation, pattern listing and shallow deletion against the real file system, with
// std::filesystem as the independent witness. Each test works in a fresh folder that SetUp makes
// and TearDown removes with all its content, and small helpers build paths below it, create empty
// files and gather a listing into a set. An iterator carries its current listing from First
// through Next and GetName, so what is expected of it depends on the calls before, while
// IsEmptyDirectory and DeleteDirectory are static and need no iterator.
class KDirectoryIteratorTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* temporary = platform::GetTemporaryFolder();
        ASSERT_NE(nullptr, temporary);
        // The name is appended without a slash, so the temporary folder's text has to end in one.
        // mkdtemp replaces the six X's in place, which is why it gets the writable buffer and
        // m_base is copied only afterwards.
        std::string pattern = std::string(temporary) + "dirXXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern.data()));
        m_base = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(m_base); }

    std::string Path(const std::string& name) const { return m_base + "/" + name; }
    void MakeFile(const std::string& name) const {
        std::FILE* file = std::fopen(Path(name).c_str(), "wb");
        ASSERT_NE(nullptr, file);
        std::fclose(file);
    }
    // First already stands on an entry, hence the do-while: the name is read before the first
    // Next. A set is used because the file system promises no order. A failed First gives an empty
    // set, and after a full listing the iterator is past its end.
    static std::set<std::string> List(KDirectoryIterator& iterator, const std::string& path) {
        std::set<std::string> names;
        if (iterator.First(path.c_str())) {
            do {
                names.insert(iterator.GetName());
            } while (iterator.Next());
        }
        return names;
    }

    std::string m_base;
};

TEST_F(KDirectoryIteratorTest, MakeListAndDeleteAFolder) {
    KDirectoryIterator iterator;
    std::string folder = Path("scene.fbm");
    EXPECT_TRUE(KDirectoryIterator::IsEmptyDirectory(folder.c_str()));  // missing counts as empty
    ASSERT_TRUE(iterator.MakeDirectory(folder.c_str()));
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_STRNE("", iterator.GetName());  // the new folder is being listed
    EXPECT_TRUE(KDirectoryIterator::IsEmptyDirectory(folder.c_str()));
    EXPECT_TRUE(iterator.MakeDirectory(folder.c_str()));  // already there: no error

    MakeFile("scene.fbm/a.tif");
    MakeFile("scene.fbm/b.tif");
    MakeFile("scene.fbm/notes.txt");
    ASSERT_TRUE(iterator.MakeDirectory((folder + "/keep").c_str()));
    // This file one level down shows later that neither listing nor deleting descends into
    // sub-folders.
    MakeFile("scene.fbm/keep/inner.tif");
    EXPECT_FALSE(KDirectoryIterator::IsEmptyDirectory(folder.c_str()));

    // A plain folder path lists "." and ".." too, although the same two entries did not stop the
    // new folder from counting as empty above.
    EXPECT_EQ((std::set<std::string>{".", "..", "a.tif", "b.tif", "notes.txt", "keep"}), List(iterator, folder));
    EXPECT_STREQ("", iterator.GetName());
    EXPECT_FALSE(iterator.Next());
    EXPECT_EQ((std::set<std::string>{"a.tif", "b.tif"}), List(iterator, folder + "/*.tif"));
    EXPECT_EQ((std::set<std::string>{}), List(iterator, folder + "/*.png"));

    // Only the files directly inside go; the sub-folder stays, and so does the folder.
    EXPECT_FALSE(KDirectoryIterator::DeleteDirectory(folder.c_str()));
    // The false answer above means that the folder itself is still there, not that nothing
    // happened: its three files are gone.
    EXPECT_EQ((std::set<std::string>{".", "..", "keep"}), List(iterator, folder));
    EXPECT_TRUE(std::filesystem::exists(folder + "/keep/inner.tif"));

    // With the sub-folder out of the way nothing keeps the folder from going, and the trailing
    // slash makes no difference.
    std::filesystem::remove_all(folder + "/keep");
    EXPECT_TRUE(KDirectoryIterator::DeleteDirectory((folder + "/").c_str()));
    EXPECT_FALSE(std::filesystem::exists(folder));
    EXPECT_FALSE(iterator.First(folder.c_str()));
    EXPECT_FALSE(KDirectoryIterator::DeleteDirectory(folder.c_str()));
}

TEST_F(KDirectoryIteratorTest, WindowsSeparatorsAreReadAndWindowsRootsRefused) {
    KDirectoryIterator iterator;
    ASSERT_TRUE(iterator.MakeDirectory((m_base + "\\media\\").c_str()));
    // A backslash is an ordinary name character on POSIX, so finding "media" below m_base proves
    // that the separators were converted.
    EXPECT_TRUE(std::filesystem::is_directory(Path("media")));
    MakeFile("media/x.tif");
    EXPECT_EQ((std::set<std::string>{"x.tif"}), List(iterator, m_base + "\\media\\*.tif"));

    // A drive letter with either slash and a network share are refused by every call that answers
    // for success; IsEmptyDirectory says true, as it does for a missing folder.
    for (const char* path : {"C:\\maps", "c:/maps", "\\\\srv\\share\\maps"}) {
        EXPECT_FALSE(iterator.First(path)) << path;
        EXPECT_FALSE(iterator.MakeDirectory(path)) << path;
        EXPECT_FALSE(KDirectoryIterator::DeleteDirectory(path)) << path;
        EXPECT_TRUE(KDirectoryIterator::IsEmptyDirectory(path)) << path;
    }
    // Both would be valid relative names here, so these checks show that no such folder was made
    // in the current one.
    EXPECT_FALSE(std::filesystem::exists("C:\\maps"));
    EXPECT_FALSE(std::filesystem::exists("c:"));
}

TEST_F(KDirectoryIteratorTest, DeleteRefusesEmptyRootAndCurrentFolder) {
    MakeFile("precious.txt");
    // The descriptor is the way back to the old current folder. The checks before fchdir are
    // EXPECTs, which do not leave the test early and strand later tests in m_base.
    int previous = open(".", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(previous, 0);
    ASSERT_EQ(0, chdir(m_base.c_str()));

    // Each path comes down to nothing, the current folder or the root: "a/.." is the current
    // folder even though no "a" exists, and "/tmp/.." is the root.
    for (const char* path : {"", ".", "./", "a/..", "sub/../.", "/", "//", "/..", "/tmp/.."}) {
        EXPECT_FALSE(KDirectoryIterator::DeleteDirectory(path)) << path;
    }
    EXPECT_FALSE(KDirectoryIterator::DeleteDirectory(nullptr));
    EXPECT_FALSE(KDirectoryIterator::DeleteDirectory(m_base.c_str()));  // the current folder by name
    EXPECT_TRUE(std::filesystem::exists(Path("precious.txt")));

    // The current folder is listed for a path that cleans to nothing.
    KDirectoryIterator iterator;
    EXPECT_EQ((std::set<std::string>{".", "..", "precious.txt"}), List(iterator, ""));

    ASSERT_EQ(0, fchdir(previous));
    close(previous);
    EXPECT_TRUE(std::filesystem::exists(Path("precious.txt")));
}

TEST_F(KDirectoryIteratorTest, DeleteLeavesWhatLinksPointTo) {
    KDirectoryIterator iterator;
    ASSERT_TRUE(iterator.MakeDirectory(Path("folder").c_str()));
    MakeFile("outside.txt");
    MakeFile("folder/inside.txt");
    ASSERT_EQ(0, symlink(Path("outside.txt").c_str(), Path("folder/link").c_str()));

    // The link is neither followed nor removed, so it keeps the folder from being empty and the
    // answer is false, while the plain file beside it is deleted.
    EXPECT_FALSE(KDirectoryIterator::DeleteDirectory(Path("folder").c_str()));
    EXPECT_FALSE(std::filesystem::exists(Path("folder/inside.txt")));
    EXPECT_TRUE(std::filesystem::is_symlink(Path("folder/link")));
    EXPECT_TRUE(std::filesystem::exists(Path("outside.txt")));
}

TEST_F(KDirectoryIteratorTest, MakeAndListFailures) {
    KDirectoryIterator iterator;
    MakeFile("file.txt");
    EXPECT_FALSE(iterator.MakeDirectory(Path("file.txt").c_str()));
    // The parent "no" is missing, and MakeDirectory makes just the last level of a path.
    EXPECT_FALSE(iterator.MakeDirectory(Path("no/such").c_str()));
    EXPECT_FALSE(iterator.MakeDirectory(nullptr));
    EXPECT_FALSE(iterator.First(Path("file.txt").c_str()));
    EXPECT_FALSE(iterator.First(nullptr));
    EXPECT_STREQ("", iterator.GetName());
    EXPECT_FALSE(iterator.Next());

    // A new First ends the listing before it.
    ASSERT_TRUE(iterator.First(m_base.c_str()));
    ASSERT_TRUE(iterator.First((m_base + "/file.*").c_str()));
    EXPECT_STREQ("file.txt", iterator.GetName());
    // The pattern matches one entry; if the wider listing of m_base were still open, Next could go
    // on with its entries.
    EXPECT_FALSE(iterator.Next());
    iterator.Close();
    EXPECT_STREQ("", iterator.GetName());
}

}  // namespace
