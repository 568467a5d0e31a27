// Tests of the path functions in both separator forms, and of file deletion and existence.
#include "foundation/KPath.h"

#include "platform/KFileSystem.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Checks how paths are cleaned, joined, split and made relative, mostly by running tables of
// inputs and expected strings through the functions and comparing text. This struct serves the
// functions that take one path, while tests with two inputs declare their own row type. A failed
// row prints its input, so the row can be found without a debugger. The last two tests depend on
// the machine: one reads the process's current folder, the other creates and deletes a real file.
// The tests share no variables, so they can run in any order.
struct PathCase {
    const char* path;
    const char* expected;
};

TEST(KPath, CleanKeepsEachFormAndAbsolutePathsAbsolute) {
    // Climbing above a root yields an empty string, not the root: "/a/.." stops at "/", but "/.."
    // gives "". Relative paths keep the surplus instead, so "a/../../b" becomes "../b". On a
    // network path ".." may remove the share, and a single leading '\\' is no root, so it is
    // dropped.
    const PathCase cases[] = {
        // Drive and network paths, as written on Windows, keep '\\' and their root.
        {"C:/a/./b/../c", "C:\\a\\c"},
        {"C:\\a\\\\b\\", "C:\\a\\b"},
        {"C:", "C:\\"},
        {"C:\\..", ""},
        {"c:\\a\\..\\..\\b", ""},
        {"\\\\srv\\share\\..\\x", "\\\\srv\\x"},
        {"\\\\", "\\\\"},
        // This platform's absolute paths stay absolute, whatever they hold.
        {"/home/u/scene.fbm", "/home/u/scene.fbm"},
        {"/usr/x", "/usr/x"},
        {"//home//u/./", "/home/u"},
        {"/home/u/a:b/c", "/home/u/a:b/c"},
        {"/", "/"},
        {"/a/..", "/"},
        {"/..", ""},
        // Relative paths, either separator in, '/' out.
        {"a/../../b", "../b"},
        {"maps\\wood.tif", "maps/wood.tif"},
        {"..\\..\\maps/./x\\", "../../maps/x"},
        {"maps/a:b.tif", "maps/a:b.tif"},
        {"\\maps\\x", "maps/x"},
        {"a/..", ""},
        {".", ""},
        {"", ""},
        {"...", "..."},
    };
    for (const PathCase& c : cases) {
        EXPECT_STREQ(c.expected, KPathClean(c.path).Buffer()) << c.path;
        // The old text must be replaced even when the result is empty, so an overload that appends
        // or returns early fails here.
        KString out("old");
        KPathClean(out, c.path);
        EXPECT_STREQ(c.expected, out.Buffer()) << c.path;
    }
    EXPECT_STREQ("", KPathClean(nullptr).Buffer());

    // No fixed buffer: long paths clean whole.
    std::string longPath = "/";
    std::string expected;
    // Each round adds six characters that clean to four, so 12,001 characters become 8,000. The
    // leading '/' makes the path absolute in this platform's form, which turns the '\\' separators
    // into '/', and the trailing one is dropped.
    for (int i = 0; i < 2000; ++i) {
        longPath += "dir\\.\\";
        expected += "/dir";
    }
    EXPECT_STREQ(expected.c_str(), KPathClean(longPath.c_str()).Buffer());
}

TEST(KPath, JoinTakesAbsoluteNamesAlone) {
    struct Case {
        const char* directory;
        const char* name;
        const char* expected;
    };
    // The joined result is also cleaned: "../wood.tif" removes "scene.fbm" from the folder. The
    // folder's form decides the separator, so "tex/a.tga" under "C:\\scenes" comes out with '\\'.
    // An empty or null folder leaves the name alone, and an empty name leaves the folder.
    const Case cases[] = {
        {"C:\\scenes", "tex/a.tga", "C:\\scenes\\tex\\a.tga"},
        {"C:\\scenes", "D:\\x.tga", "D:\\x.tga"},
        {"/home/u", "D:\\x.tga", "D:\\x.tga"},
        {"/home/u", "\\\\srv\\share\\x.tga", "\\\\srv\\share\\x.tga"},
        {"", "a.tga", "a.tga"},
        {nullptr, "a.tga", "a.tga"},
        {"/home/u/scene.fbm", "maps\\wood.tif", "/home/u/scene.fbm/maps/wood.tif"},
        {"/home/u/scene.fbm/", "../wood.tif", "/home/u/wood.tif"},
        {"/home/u", "/abs/wood.tif", "/abs/wood.tif"},
        {"media\\", "./a.tif", "media/a.tif"},
        {"/home/u", "", "/home/u"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(c.expected, KPathJoin(c.directory, c.name).Buffer())
            << (c.directory ? c.directory : "(null)") << " + " << c.name;
    }
}

TEST(KPath, NameParts) {
    // The dot in "my.dir" belongs to a folder, so the extension is appended here, not substituted.
    EXPECT_STREQ("C:\\my.dir\\scene.fbm", KPathChangeExtension("C:\\my.dir\\scene", ".fbm").Buffer());
    EXPECT_STREQ("/a/scene.fbm", KPathChangeExtension("/a/scene.fbx", ".fbm").Buffer());
    // An empty extension removes the old one together with its dot.
    EXPECT_STREQ("/my.dir/scene", KPathChangeExtension("/my.dir/scene.fbx", "").Buffer());

    // The last '/' wins over a later '\\' for the folder, not for the name.
    EXPECT_STREQ("a\\b", KPathGetDirectory("a\\b/c\\d.fbx").Buffer());
    EXPECT_STREQ("d.fbx", KPathGetFileName("a\\b/c\\d.fbx", true).Buffer());
    EXPECT_STREQ("d", KPathGetFileName("a\\b/c\\d.fbx", false).Buffer());
    // Just the last extension goes, so ".tar" stays part of the name.
    EXPECT_STREQ("archive.tar", KPathGetFileName("/x/archive.tar.gz", false).Buffer());
    EXPECT_STREQ("plain", KPathGetFileName("plain", false).Buffer());

    // A file directly under the root keeps "/" as its folder, which tells it apart from a bare
    // name, whose folder is empty.
    const PathCase directories[] = {
        {"/home/u/scene.fbx", "/home/u"}, {"C:\\maps\\wood.tif", "C:\\maps"}, {"scene.fbx", ""},
        {"/scene.fbx", "/"},              {"//scene.fbx", "/"},               {"", ""},
    };
    for (const PathCase& c : directories) {
        EXPECT_STREQ(c.expected, KPathGetDirectory(c.path).Buffer()) << c.path;
    }

    // The extension comes back without its dot and with its case unchanged. A dot counts in the
    // last component alone, and a trailing dot gives an empty extension.
    const PathCase extensions[] = {
        {"/a/wood.TIF", "TIF"}, {"C:\\my.dir\\scene", ""}, {"my.dir/scene", ""}, {"a.tar.gz", "gz"},
        {"noext", ""},          {"dot.", ""},
    };
    for (const PathCase& c : extensions) {
        EXPECT_STREQ(c.expected, KPathGetExtension(c.path).Buffer()) << c.path;
        KString out("old");
        KPathGetExtension(out, c.path);
        EXPECT_STREQ(c.expected, out.Buffer()) << c.path;
    }

    // Roots come back in upper case, so they can be compared as text. A network root needs both
    // server and share, hence "" for "\\\\srv". Two leading '/' count as a network root here,
    // although KPathClean reduces them to one.
    const PathCase roots[] = {
        {"\\\\srv\\share\\dir\\f", "\\\\SRV\\SHARE"}, {"\\\\srv", ""},     {"\\\\srv\\share", "\\\\SRV\\SHARE"},
        {"c:\\a\\b", "C:"},                           {"c:", "C:"},        {"/home/u/a:b", ""},
        {"relative/x", ""},                           {"//srv/share/x", "//SRV/SHARE"},
    };
    for (const PathCase& c : roots) {
        EXPECT_STREQ(c.expected, KPathGetRoot(c.path).Buffer()) << c.path;
    }
}

TEST(KPath, RelativePathsOnThisPlatform) {
    struct Case {
        const char* base;
        const char* target;
        const char* expected;
    };
    // One ".." is written for each base folder below the common part: from "/home/u/scenes/" to
    // "/wood.tif" that is three.
    const Case cases[] = {
        {"/home/u/scenes/", "/home/u/scenes/maps/wood.tif", "maps/wood.tif"},
        {"/home/u/scenes/", "/home/u/other/wood.tif", "../other/wood.tif"},
        {"/home/u/scenes/", "/wood.tif", "../../../wood.tif"},
        {"/home/u/scenes/", "/home/u/scenes\\maps\\wood.tif", "maps/wood.tif"},
        // The base's last component is a folder only with a separator after it.
        {"/home/u/scenes", "/home/u/scenes/maps/wood.tif", "scenes/maps/wood.tif"},
        // Names here are case-sensitive: "Scenes" is another folder.
        {"/home/u/Scenes/", "/home/u/scenes/wood.tif", "../scenes/wood.tif"},
        // Another root: the target's full path.
        {"/home/u/", "D:\\maps\\wood.tif", "D:\\maps\\wood.tif"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(c.expected, KPathGetRelativePath(c.base, c.target).Buffer()) << c.base << " " << c.target;
    }

    // These results equal the relative path of the target's folder, taken as a last component,
    // plus the file name. For "/home/u/wood.tif" the folder "/home/u" shares just "/home" with the
    // base, giving "../../u" and then "/wood.tif". That is why a file right inside the base gets
    // "../scenes/wood.tif" and not "wood.tif".
    const Case files[] = {
        {"/home/u/scenes/", "/home/u/scenes/maps/wood.tif", "maps/wood.tif"},
        {"/home/u/scenes/", "/home/u/wood.tif", "../../u/wood.tif"},
        {"/home/u/scenes/", "/home/u/scenes/wood.tif", "../scenes/wood.tif"},
        {"/home/u/scenes/", "/wood.tif", "../../../wood.tif"},
        {"/home/u/", "C:\\maps\\wood.tif", "C:\\maps\\wood.tif"},
    };
    for (const Case& c : files) {
        EXPECT_STREQ(c.expected, KPathGetRelativeFilePath(c.base, c.target).Buffer()) << c.base << " " << c.target;
    }
}

TEST(KPath, RelativePathsOfWindowsNames) {
    struct Case {
        const char* base;
        const char* target;
        const char* expected;
    };
    // Names under a drive or network root match whatever their case or separator, and the relative
    // result uses '/'. The share is part of the root, so another share on the same server returns
    // the full target.
    const Case cases[] = {
        {"C:\\scenes\\", "c:/SCENES/tex/a.tga", "tex/a.tga"},
        {"C:/scenes/", "C:\\scenes\\tex\\a.tga", "tex/a.tga"},
        {"C:\\scenes\\sub\\", "C:\\tex\\a.tga", "../../tex/a.tga"},
        {"C:\\scenes\\", "D:\\x.tga", "D:\\x.tga"},
        {"\\\\srv\\share\\scenes\\", "\\\\SRV\\share\\Scenes\\a.tga", "a.tga"},
        {"\\\\srv\\share\\", "\\\\srv\\other\\a.tga", "\\\\srv\\other\\a.tga"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(c.expected, KPathGetRelativePath(c.base, c.target).Buffer()) << c.base << " " << c.target;
    }
}

TEST(KPath, RelativePathsFromTheCurrentFolder) {
    KString current = KPathGetCurrentDirectory();
    ASSERT_FALSE(current.IsEmpty());
    EXPECT_EQ('/', current[0]);
    // The added separator makes the current folder's last component count as a folder, not as a
    // file name.
    KString base = current + "/";
    EXPECT_STREQ("maps/wood.tif", KPathGetRelativePath(base.Buffer(), "maps\\wood.tif").Buffer());
    EXPECT_STREQ("maps/wood.tif", KPathGetRelativePath("./", "maps/wood.tif").Buffer());
    // A file without a folder is taken from the current folder.
    KString inCurrent = KPathGetRelativeFilePath(base.Buffer(), "wood.tif");
    // With "/home/u" as current folder this is "../u/wood.tif". At "/" there is no folder name to
    // step back into, so the next line expects the plain name.
    KString expected = KString("../") + KPathGetFileName(current.Buffer(), true) + "/wood.tif";
    EXPECT_STREQ(current == "/" ? "wood.tif" : expected.Buffer(), inCurrent.Buffer());
}

TEST(KPath, FileExistsAndRemove) {
    const char* temporary = platform::GetTemporaryFolder();
    ASSERT_NE(nullptr, temporary);
    // The pattern is appended without a separator, so the folder string has to bring its own for
    // the new folder to lie inside it.
    std::string folder = std::string(temporary) + "pathXXXXXX";
    // mkdtemp overwrites the six X characters in place, so it needs the writable buffer, and
    // afterwards the string holds the real folder name.
    ASSERT_NE(nullptr, mkdtemp(folder.data()));
    std::string file = folder + "/scene.fbx";
    std::FILE* stream = std::fopen(file.c_str(), "wb");
    ASSERT_NE(nullptr, stream);
    std::fclose(stream);

    EXPECT_TRUE(KFileExists(file.c_str()));
    EXPECT_FALSE(KFileExists(folder.c_str()));  // a folder is not a file
    EXPECT_FALSE(KFileExists((folder + "/missing.fbx").c_str()));
    EXPECT_FALSE(KFileExists(""));
    EXPECT_FALSE(KFileExists(nullptr));

    // A folder is refused, and the file inside must survive this call for the next line to
    // succeed.
    EXPECT_EQ(-1, KRemoveFile(folder.c_str()));
    EXPECT_EQ(0, KRemoveFile(file.c_str()));
    EXPECT_FALSE(KFileExists(file.c_str()));
    // Removing a file that is already gone reports failure, not success.
    EXPECT_EQ(-1, KRemoveFile(file.c_str()));
    EXPECT_EQ(-1, KRemoveFile(nullptr));
    std::filesystem::remove_all(folder);
}

}  // namespace
