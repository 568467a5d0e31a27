// Tests of the file-system layer: the private temp folder, full paths, listings and attributes.
#include "platform/KFileSystem.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

namespace {

// A fresh folder inside the layer's private temp folder, removed with everything in it.
class FileSystemTest : public ::testing::Test {
protected:
    // Makes the folder each test works in. mkdtemp replaces the six X's in place, so it needs the
    // writable buffer of pattern, and m_folder takes the finished name. The temporary folder
    // already ends with a slash, so the name is appended directly. A failed ASSERT here keeps the
    // test body from running.
    void SetUp() override {
        const char* temporary = platform::GetTemporaryFolder();
        ASSERT_NE(nullptr, temporary);
        std::string pattern = std::string(temporary) + "fsXXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern.data()));
        m_folder = pattern;
    }
    // remove_all removes symbolic links themselves and does not follow them, so a link to
    // /dev/zero or to another folder costs nothing outside m_folder.
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    // Returns a temporary string: Path(name).c_str() holds only until the end of the full
    // expression, so a pointer needed for longer calls for a named string.
    std::string Path(const char* name) const { return m_folder + "/" + name; }
    // Replaces a file that is already there. fputs stops at the first zero byte, so content must
    // be text without one. A name such as "sub/inner" needs its folder made first. The ASSERT
    // leaves only this function, not the test that called it.
    void MakeFile(const char* name, const char* content = "x") const {
        std::FILE* file = std::fopen(Path(name).c_str(), "wb");
        ASSERT_NE(nullptr, file);
        std::fputs(content, file);
        std::fclose(file);
    }

    std::string m_folder;
};

// Restores the current folder when a test has moved elsewhere.
class CurrentFolderGuard {
public:
    // Keeps a descriptor instead of a path, so the way back works however long the path of the
    // folder is.
    CurrentFolderGuard() : m_descriptor(open(".", O_RDONLY | O_DIRECTORY)) {}
    // Runs when the test body ends, also after a failed ASSERT, and so before TearDown removes the
    // folder the test moved into. The check is an EXPECT because the ASSERT macros cannot be used
    // in a destructor.
    ~CurrentFolderGuard() {
        if (m_descriptor >= 0) {
            EXPECT_EQ(0, fchdir(m_descriptor));
            close(m_descriptor);
        }
    }
    // A copy would close the same descriptor a second time.
    CurrentFolderGuard(const CurrentFolderGuard&) = delete;
    CurrentFolderGuard& operator=(const CurrentFolderGuard&) = delete;

private:
    int m_descriptor;
};

// Copies the text out of the owning SystemText; a null result becomes an empty string, which
// callers can check for.
std::string Current() {
    platform::SystemText current = platform::GetCurrentDirectory();
    return current ? current.get() : "";
}

TEST(KFileSystem, TemporaryFolderIsPrivateMadeOnceAndEndsWithSlash) {
    const char* folder = platform::GetTemporaryFolder();
    ASSERT_NE(nullptr, folder);
    std::string text = folder;
    ASSERT_FALSE(text.empty());
    EXPECT_EQ('/', text.back());
    // Both sides are const char*, so this compares addresses: the second call hands back the same
    // buffer. The next check compares the characters with the copy taken after the first call.
    EXPECT_EQ(folder, platform::GetTemporaryFolder());
    EXPECT_EQ(text, platform::GetTemporaryFolder());

    struct stat info;
    ASSERT_EQ(0, stat(folder, &info));
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // Of the nine permission bits only the owner's three may be set; the mask removes the file
    // type bits, which st_mode also carries.
    EXPECT_EQ(0700u, info.st_mode & 0777u);

    // TMPDIR counts only when it is an absolute path; unset, empty or relative, it gives way to
    // /tmp. rfind with position 0 can match only at the start, which makes it a prefix test.
    const char* base = std::getenv("TMPDIR");
    std::string expected = base && base[0] == '/' ? base : "/tmp";
    EXPECT_EQ(0u, text.rfind(expected, 0)) << text;
}

// The paths need not exist, since they are resolved as text. A trailing slash survives ("/a/b/../"
// gives "/a/") but none is added ("/a/b/.." gives "/a"), ".." at the root stays at the root, and
// "..." and a backslash are ordinary parts of a name.
TEST(KFileSystem, FullPathResolvesByName) {
    struct Case {
        const char* path;
        const char* full;
    };
    const Case cases[] = {
        {"/a/b/../c", "/a/c"},  {"/a/./b/", "/a/b/"}, {"//a//b", "/a/b"},   {"/..", "/"},
        {"/../a", "/a"},        {"/", "/"},           {"/a/b/..", "/a"},    {"/a/b/../", "/a/"},
        {"/a/.../b", "/a/.../b"}, {"/a/b\\c", "/a/b\\c"},
    };
    for (const Case& c : cases) {
        platform::SystemText full = platform::GetFullPath(c.path);
        ASSERT_TRUE(full) << c.path;
        EXPECT_STREQ(c.full, full.get()) << c.path;
    }
    EXPECT_FALSE(platform::GetFullPath(nullptr));
}

TEST(KFileSystem, RelativeFullPathStartsFromTheCurrentFolder) {
    std::string current = Current();
    ASSERT_FALSE(current.empty());
    // In the root folder the current path already is the slash, so joining it as elsewhere would
    // expect "//x/y". The temporaries on both sides live until the comparison is done.
    EXPECT_STREQ((current == "/" ? "/x/y" : current + "/x/y").c_str(), platform::GetFullPath("x/y").get());
    EXPECT_STREQ(current.c_str(), platform::GetFullPath("").get());
    EXPECT_STREQ(current.c_str(), platform::GetFullPath("./a/..").get());

    // No fixed buffer: a long relative path resolves whole.
    std::string longPath;
    // 3000 times 4 characters is 12000, well past the 4096 that Linux uses for PATH_MAX.
    for (int i = 0; i < 3000; ++i) {
        longPath += "dir/";
    }
    platform::SystemText full = platform::GetFullPath(longPath.c_str());
    ASSERT_TRUE(full);
    // The expected length is the current folder, one slash and the 12000 characters, whose last
    // slash is kept. From "/home" that is 5 + 1 + 12000 = 12006; from the root the folder adds
    // nothing beyond that slash, giving 12001.
    EXPECT_EQ((current == "/" ? 0 : current.size()) + 1 + longPath.size(), std::strlen(full.get()));
}

// The current folder is told whatever its length, beyond PATH_MAX too.
TEST_F(FileSystemTest, CurrentDirectoryOfAnyLength) {
    // Declared before the first chdir, so that each way out of the test, a failed ASSERT included,
    // returns to the starting folder.
    CurrentFolderGuard guard;
    ASSERT_EQ(0, chdir(m_folder.c_str()));
    const std::string name(200, 'n');
    int depth = 0;
    // Each level adds 201 characters, a slash and the name, while a single name stays under the
    // usual limit of 255. With a PATH_MAX of 4096 and a start of 40 characters, 22 levels are
    // made: 40 + 22 x 201 = 4462, the first length above 4296.
    while (Current().size() <= PATH_MAX + 200) {
        ASSERT_EQ(0, mkdir(name.c_str(), 0700));
        ASSERT_EQ(0, chdir(name.c_str()));
        ++depth;
    }
    std::string current = Current();
    EXPECT_GT(current.size(), static_cast<size_t>(PATH_MAX));
    EXPECT_EQ(0u, current.rfind(m_folder, 0));
    // Climb back out by relative steps: the full names are too long for the system calls.
    for (int i = 0; i < depth; ++i) {
        // The step up comes first because the relative name is only found from the parent. Going
        // from the innermost folder outwards, each one is empty by the time it is removed.
        ASSERT_EQ(0, chdir(".."));
        ASSERT_EQ(0, rmdir(name.c_str()));
    }
}

TEST_F(FileSystemTest, OpenDropsTextModeAndSizeChanges) {
    std::string name = Path("data.bin");
    std::FILE* file = platform::OpenFile(name.c_str(), "w+t");
    ASSERT_NE(nullptr, file);
    // Four bytes are small enough to stay in the stream's buffer, so the file on disk may still be
    // empty when the size change is asked for.
    ASSERT_EQ(4u, std::fwrite("abcd", 1, 4, file));

    // The buffered bytes are written before the size changes.
    ASSERT_TRUE(platform::SetFileSize(file, 10));
    struct stat info;
    ASSERT_EQ(0, stat(name.c_str(), &info));
    EXPECT_EQ(10, info.st_size);
    // The third argument is the origin: 0 is the start, 1 the current position and 2 the end, as
    // the seeks below show. C also requires a repositioning or a flush between writing and reading
    // on one stream.
    ASSERT_TRUE(platform::SeekFile(file, 0, 0));
    char bytes[10];
    ASSERT_EQ(10u, std::fread(bytes, 1, 10, file));
    // Growing from 4 to 10 bytes fills the new 6 with zeros. memcmp with a length is needed, as a
    // string comparison would stop at the first of them.
    EXPECT_EQ(0, std::memcmp("abcd\0\0\0\0\0\0", bytes, 10));

    ASSERT_TRUE(platform::SetFileSize(file, 2));
    ASSERT_EQ(0, stat(name.c_str(), &info));
    EXPECT_EQ(2, info.st_size);
    // The refused size leaves the file at 2 bytes, which the seeks from the end rely on below.
    EXPECT_FALSE(platform::SetFileSize(file, -1));
    EXPECT_FALSE(platform::SetFileSize(nullptr, 1));

    // Positions beyond 32 bits.
    const int64_t far = (int64_t(5) << 30) + 7;
    // 5 x 2^30 + 7 is 5368709127, above the 4294967296 that 32 bits can count. Seeking past the
    // end does not make the file longer, so its end is still at 2.
    ASSERT_TRUE(platform::SeekFile(file, far, 0));
    EXPECT_EQ(far, platform::TellFile(file));
    ASSERT_TRUE(platform::SeekFile(file, -7, 1));
    EXPECT_EQ(int64_t(5) << 30, platform::TellFile(file));
    // One before the end of a 2-byte file is position 1. Three before the end would be -1, which
    // is refused and leaves the position at 1.
    ASSERT_TRUE(platform::SeekFile(file, -1, 2));
    EXPECT_EQ(1, platform::TellFile(file));
    EXPECT_FALSE(platform::SeekFile(file, -3, 2));
    EXPECT_EQ(1, platform::TellFile(file));
    std::fclose(file);

    EXPECT_EQ(nullptr, platform::OpenFile(nullptr, "rb"));
    EXPECT_EQ(nullptr, platform::OpenFile(name.c_str(), nullptr));
    EXPECT_EQ(nullptr, platform::OpenFile(Path("missing").c_str(), "rb"));
}

TEST_F(FileSystemTest, AWholeFileIsReadOnceFromItsOneOpenAndAFailedReadIsNoShortFile) {
    namespace fs = std::filesystem;
    // The 17 bytes past 3 MiB leave a partial last block for a reader that works in larger blocks.
    // The text has no zero byte, so MakeFile writes it whole.
    const std::string large(3 * 1024 * 1024 + 17, 'L');
    MakeFile("data.bin", large.c_str());
    MakeFile("empty.bin", "");
    fs::create_directory(Path("folder"));
    // Nothing has this pipe open for writing, so an ordinary blocking open for reading would hang
    // the test instead of failing it.
    ASSERT_EQ(0, mkfifo(Path("fifo").c_str(), 0600));
    const struct {
        std::string m_name;
        platform::WholeRead m_result;
        size_t m_size;
    } cases[] = {
        {Path("data.bin"), platform::WholeRead::eRead, large.size()},
        {Path("empty.bin"), platform::WholeRead::eRead, 0},
        {Path("missing.bin"), platform::WholeRead::eNotOpened, 0},
        {Path("folder"), platform::WholeRead::eNotRegular, 0},
        {Path("fifo"), platform::WholeRead::eNotRegular, 0},  // turned away, not waited on
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_name);
        std::unique_ptr<char[]> data;
        // The -1 and the null pointer are markers: a read that does not succeed must leave both
        // outputs as they were.
        int64_t size = -1;
        EXPECT_EQ(c.m_result, platform::ReadWholeFile(c.m_name.c_str(), data, size));
        if (c.m_result == platform::WholeRead::eRead) {
            // An empty file still yields a buffer, with size 0, so a null pointer means that
            // nothing was read.
            ASSERT_NE(nullptr, data);
            EXPECT_EQ(c.m_size, static_cast<size_t>(size));
            // substr(0, 0) is the empty text expected of empty.bin. Comparing inside EXPECT_TRUE
            // keeps a failure from printing megabytes of text.
            EXPECT_TRUE(std::string(data.get(), static_cast<size_t>(size)) == large.substr(0, c.m_size));
        } else {
            EXPECT_EQ(nullptr, data);
            EXPECT_EQ(-1, size);
        }
    }
    std::unique_ptr<char[]> data;
    int64_t size = -1;
    EXPECT_EQ(platform::WholeRead::eNotOpened, platform::ReadWholeFile(nullptr, data, size));

    // A regular file whose read the system fails (a power attribute of a device that has no
    // such control) is a failed read, not a file that ends early.
    const char* failing = "/sys/devices/system/cpu/power/autosuspend_delay_ms";
    const int probe = open(failing, O_RDONLY);
    char byte = 0;
    // The system is asked directly whether this file opens and then fails its read; read is not
    // called when the open failed.
    const bool fails = probe >= 0 && read(probe, &byte, 1) < 0;
    if (probe >= 0) {
        close(probe);
    }
    // The skip leaves the test here, after the portable cases above have run.
    if (!fails) {
        GTEST_SKIP() << "no file here whose read fails: " << failing;
    }
    EXPECT_EQ(platform::WholeRead::eReadFailed, platform::ReadWholeFile(failing, data, size));
    // The outputs still hold the values they had before the null name was tried, so these checks
    // cover both calls.
    EXPECT_EQ(nullptr, data);
    EXPECT_EQ(-1, size);
}

TEST_F(FileSystemTest, AttributesMakeAndRemove) {
    MakeFile("file.txt");
    std::string file = Path("file.txt");
    std::string folder = Path("sub");
    std::string link = Path("link");
    std::string dangling = Path("dangling");
    ASSERT_EQ(0, symlink(file.c_str(), link.c_str()));
    ASSERT_EQ(0, symlink(Path("nothing").c_str(), dangling.c_str()));

    EXPECT_TRUE(platform::MakeDirectory(folder.c_str()));
    EXPECT_TRUE(platform::MakeDirectory(folder.c_str()));  // already there
    // A folder already there counts as success, but another kind of file under that name does not,
    // and missing parents are not made.
    EXPECT_FALSE(platform::MakeDirectory(file.c_str()));
    EXPECT_FALSE(platform::MakeDirectory(Path("no/such").c_str()));
    EXPECT_FALSE(platform::MakeDirectory(nullptr));

    EXPECT_TRUE(platform::IsDirectory(folder.c_str()));
    EXPECT_FALSE(platform::IsDirectory(file.c_str()));
    EXPECT_TRUE(platform::IsRegularFile(file.c_str()));
    // The link itself is examined, not its target, though the target is a regular file. For the
    // same reason the dangling link below exists.
    EXPECT_FALSE(platform::IsRegularFile(link.c_str()));
    EXPECT_FALSE(platform::IsRegularFile(folder.c_str()));
    EXPECT_TRUE(platform::Exists(dangling.c_str()));
    EXPECT_FALSE(platform::Exists(Path("nothing").c_str()));
    EXPECT_FALSE(platform::IsDirectory(nullptr));

    EXPECT_FALSE(platform::RemoveFile(folder.c_str()));
    EXPECT_TRUE(platform::RemoveFile(link.c_str()));
    EXPECT_TRUE(platform::Exists(file.c_str()));  // removing a link leaves its target
    EXPECT_TRUE(platform::RemoveFile(file.c_str()));
    EXPECT_FALSE(platform::RemoveFile(file.c_str()));

    // The folder is still there because RemoveFile refused it above. With a file inside,
    // RemoveDirectory refuses it too, until that file is removed.
    MakeFile("sub/inner");
    EXPECT_FALSE(platform::RemoveDirectory(folder.c_str()));
    EXPECT_TRUE(platform::RemoveFile(Path("sub/inner").c_str()));
    EXPECT_TRUE(platform::RemoveDirectory(folder.c_str()));
    EXPECT_FALSE(platform::Exists(folder.c_str()));
}

TEST_F(FileSystemTest, ListingMatchesPatterns) {
    for (const char* name : {"a.tif", "b.TIF", "c.txt", "dd.txt", "noext"}) {
        MakeFile(name);
    }
    // Gathers the names into a set, since a folder is listed in no fixed order. After the last
    // match GetName is empty and Next stays false. Open is checked with EXPECT because ASSERT
    // cannot be used in a lambda that returns a value.
    auto list = [&](const char* pattern) {
        std::set<std::string> names;
        platform::DirectoryListing listing;
        EXPECT_TRUE(listing.Open(m_folder.c_str(), pattern));
        while (listing.Next()) {
            names.insert(listing.GetName());
        }
        EXPECT_STREQ("", listing.GetName());
        EXPECT_FALSE(listing.Next());
        return names;
    };
    const std::set<std::string> all = {".", "..", "a.tif", "b.TIF", "c.txt", "dd.txt", "noext"};
    EXPECT_EQ(all, list(nullptr));
    EXPECT_EQ(all, list("*"));
    EXPECT_EQ(all, list("*.*"));  // as on Windows, names without a dot too
    // Matching minds case, so b.TIF is left out. In the next pattern "?" stands for exactly one
    // character, which leaves out dd.txt.
    EXPECT_EQ((std::set<std::string>{"a.tif"}), list("*.tif"));
    EXPECT_EQ((std::set<std::string>{"c.txt"}), list("?.txt"));
    EXPECT_EQ((std::set<std::string>{"c.txt", "dd.txt"}), list("*.t?t"));
    // A star may match nothing: in "noext" the first takes "noe", the second takes the empty text
    // between x and t.
    EXPECT_EQ((std::set<std::string>{"c.txt", "dd.txt", "noext"}), list("*x*t"));
    // A pattern without matches still opens; the listing is simply empty, unlike a missing folder,
    // where Open itself fails.
    EXPECT_EQ((std::set<std::string>{}), list("z*"));

    platform::DirectoryListing listing;
    EXPECT_FALSE(listing.Open(Path("missing").c_str(), nullptr));
    EXPECT_FALSE(listing.IsOpen());
    EXPECT_FALSE(listing.Next());
    EXPECT_FALSE(listing.Open(nullptr, nullptr));
    ASSERT_TRUE(listing.Open(m_folder.c_str(), "*.tif"));
    ASSERT_TRUE(listing.Open(m_folder.c_str(), "noext"));  // reopening ends the first listing
    ASSERT_TRUE(listing.Next());
    EXPECT_STREQ("noext", listing.GetName());
    EXPECT_FALSE(listing.Next());
    listing.Close();
    EXPECT_FALSE(listing.IsOpen());
}

}  // namespace

namespace {

TEST_F(FileSystemTest, AFolderHandleMakesFilesInItsFolderNeverThroughALink) {
    namespace fs = std::filesystem;
    fs::create_directory(Path("real"));
    fs::create_symlink(Path("real"), Path("link"));
    platform::FolderHandle folder;
    // The folder itself may not be a link unless that is allowed; its parents may be.
    EXPECT_FALSE(folder.Open(Path("link").c_str(), false));
    // A trailing slash normally makes the system follow a link to its folder, so this form must be
    // refused separately.
    EXPECT_FALSE(folder.Open((Path("link") + "/").c_str(), false));
    EXPECT_FALSE(folder.IsOpen());
    EXPECT_TRUE(folder.Open((Path("link") + "/").c_str(), true));
    MakeFile("a file");
    EXPECT_FALSE(folder.Open(Path("a file").c_str(), true));
    fs::create_directory(Path("real/inner"));
    // Only the last part of the path is held to the rule: "link" is passed through as a parent.
    // From here on the handle stands for real/inner.
    ASSERT_TRUE(folder.Open((Path("link") + "/inner/").c_str(), false));

    // Files: only new ones; a link, dangling or not, is something there.
    std::FILE* made = folder.CreateNewFile("new.bin");
    ASSERT_NE(nullptr, made);
    std::fputs("bytes", made);
    std::fclose(made);
    EXPECT_TRUE(folder.IsRegularFile("new.bin"));
    EXPECT_EQ(nullptr, folder.CreateNewFile("new.bin"));
    fs::create_symlink(Path("elsewhere.bin"), Path("real/inner/dangling.bin"));
    EXPECT_EQ(nullptr, folder.CreateNewFile("dangling.bin"));
    EXPECT_FALSE(folder.IsRegularFile("dangling.bin"));
    // An ordinary open for writing would have followed the dangling link and made its target here.
    EXPECT_FALSE(fs::exists(Path("elsewhere.bin")));

    // Folders inside: made when asked, never a link.
    platform::FolderHandle child;
    EXPECT_FALSE(child.OpenChild(folder, "sub", false));
    ASSERT_TRUE(child.OpenChild(folder, "sub", true));
    EXPECT_TRUE(fs::is_directory(Path("real/inner/sub")));
    fs::create_symlink(Path("real"), Path("real/inner/linked"));
    EXPECT_FALSE(child.OpenChild(folder, "linked", true));
    // The child was open on "sub" before the refused call, so a failed open also gives up the
    // folder held earlier.
    EXPECT_FALSE(child.IsOpen());

    EXPECT_TRUE(folder.RemoveFile("new.bin"));
    EXPECT_FALSE(fs::exists(Path("real/inner/new.bin")));
    EXPECT_FALSE(folder.RemoveFile("new.bin"));
    folder.Close();
    EXPECT_EQ(nullptr, folder.CreateNewFile("closed.bin"));
}

TEST_F(FileSystemTest, AHeldFileIsARegularFileReachedWithoutALinkAndReadsAsItWasWhenOpened) {
    namespace fs = std::filesystem;
    MakeFile("take.tak", "abc");
    fs::create_directory(Path("sub"));
    MakeFile("sub/inner.tak", "inner");
    MakeFile("big.tak", "0123456789");
    fs::create_symlink(Path("take.tak"), Path("link.tak"));
    fs::create_symlink("/dev/zero", Path("zero.tak"));
    fs::create_symlink(Path("sub"), Path("linked"));
    fs::create_directory(Path("folder.tak"));
    ASSERT_EQ(0, mkfifo(Path("fifo.tak").c_str(), 0600));
    platform::FolderHandle folder;
    ASSERT_TRUE(folder.Open(m_folder.c_str(), false));

    // The size limit is inclusive: the 10 bytes of big.tak open at 10 and not at 9. A doubled
    // slash is accepted, while a trailing slash and the parts "." and ".." are refused even where
    // they would lead to a good file.
    const struct {
        const char* m_path;
        int64_t m_maxSize;
        bool m_opens;
    } cases[] = {
        {"take.tak", 3, true},
        {"sub/inner.tak", 100, true},
        {"sub//inner.tak", 100, true},
        {"big.tak", 10, true},
        {"big.tak", 9, false},          // larger than allowed
        {"link.tak", 100, false},       // a link, even to a good file
        {"zero.tak", 100, false},       // a link to a device
        {"linked/inner.tak", 100, false},  // a link on the way
        {"fifo.tak", 100, false},       // refused, not waited on
        {"folder.tak", 100, false},
        {"missing.tak", 100, false},
        {"take.tak/", 100, false},
        {"./take.tak", 100, false},
        {"sub/../take.tak", 100, false},
        {"", 100, false},
        {nullptr, 100, false},
    };
    // One object serves the whole table, so a refused open after a good one, as with the two
    // big.tak rows, also shows that the earlier file is let go.
    platform::HeldFile held;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_path ? c.m_path : "(null)");
        EXPECT_EQ(c.m_opens, held.Open(folder, c.m_path, c.m_maxSize));
        EXPECT_EQ(c.m_opens, held.IsOpen());
    }
    EXPECT_FALSE(held.Open(folder, Path("take.tak").c_str(), 100));  // absolute
    platform::FolderHandle closed;
    EXPECT_FALSE(held.Open(closed, "take.tak", 100));

    // The bytes are those of the file held, not of what its path names later, however often
    // they are read.
    ASSERT_TRUE(held.Open(folder, "take.tak", 100));
    EXPECT_EQ(3, held.GetSize());
    // The rename keeps the same file under another name, and MakeFile then puts a different one at
    // the old path. Reading by path would now give "replaced".
    fs::rename(Path("take.tak"), Path("moved.tak"));
    MakeFile("take.tak", "replaced");
    // The second round finds the whole text again, so reading starts at the beginning of the file
    // and not where the round before stopped.
    for (int read = 0; read < 2; ++read) {
        std::unique_ptr<char[]> data;
        int64_t size = -1;
        ASSERT_EQ(platform::WholeRead::eRead, held.ReadWhole(data, size));
        EXPECT_EQ("abc", std::string(data.get(), static_cast<size_t>(size)));
    }
    held.Close();
    std::unique_ptr<char[]> data;
    int64_t size = -1;
    // Once closed, the object reads nothing, leaves the outputs untouched and reports size 0.
    EXPECT_EQ(platform::WholeRead::eNotOpened, held.ReadWhole(data, size));
    EXPECT_EQ(nullptr, data);
    EXPECT_EQ(-1, size);
    EXPECT_EQ(0, held.GetSize());
}

}  // namespace
