// Tests of KSettingsFile: paths, look-ups with and without the cache, long lines, saving safely.
#include "tests/support/TestPaths.h"
#include "foundation/KSettingsFile.h"
#include "platform/KComputerName.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

// Asks the platform layer directly, so expected paths do not depend on the code under test. The
// "?" matches what KGetComputerName writes when it fails.
std::string HostName() {
    char name[300];
    return platform::GetComputerName(name, sizeof name) ? name : "?";
}

// A private temporary folder, made the settings directory for the test's span.
class SettingsFolder : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder = testsupport::MakeTempFolder("velmora-settings-");
        ASSERT_FALSE(m_folder.empty());
        // The directory is shared by the whole process, not held per KSettingsFile, so TearDown
        // has to set it back to "" for the path tests, which expect it empty.
        KSettingsFile::SetSettingsDirectory(m_folder.c_str());
    }

    void TearDown() override {
        KSettingsFile::SetSettingsDirectory("");
        // Names returns a finished list, so files are not removed while the folder is being read.
        // rmdir works just on an empty folder, hence the files go first.
        for (const std::string& name : Names()) {
            std::remove((m_folder + "/" + name).c_str());
        }
        rmdir(m_folder.c_str());
    }

    std::string PathOf(const std::string& name) const { return m_folder + "/" + name; }

    void Write(const std::string& name, const std::string& text) const {
        // Binary mode keeps "\r\n" as written. The temporary stream closes at the end of the
        // statement, so the text is in the file before a test reads it.
        std::ofstream(PathOf(name), std::ios::binary) << text;
    }

    // Returns the file's bytes unchanged. A file that cannot be opened gives "", the same as an
    // empty one.
    std::string Read(const std::string& name) const {
        std::ifstream in(PathOf(name), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The folder's entries, "." and ".." left out, in no particular order.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        // A folder that cannot be opened gives an empty list.
        if (DIR* dir = opendir(m_folder.c_str())) {
            while (dirent* entry = readdir(dir)) {
                if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
                    names.push_back(entry->d_name);
                }
            }
            closedir(dir);
        }
        return names;
    }

    std::string m_folder;
};

TEST(KSettingsFilePaths, PerComputerNamesCarryTheComputerName) {
    const std::string host = HostName();
    // The leading "@" is replaced by the computer's name and a dot, and the backup name gets the
    // same prefix. With no settings directory the path starts at the slash.
    KSettingsFile application("@Application.txt");
    EXPECT_EQ("/" + host + ".Application.txt", application.GetPath());
    EXPECT_EQ("/" + host + ".backupfile.ini", application.GetBackupPath());

    KSettingsFile tools("tools.ini");
    EXPECT_STREQ("/tools.ini", tools.GetPath());
    EXPECT_STREQ("/backupfile.ini", tools.GetBackupPath());
    EXPECT_STREQ("", KSettingsFile::GetSettingsDirectory());

    KSettingsFile none(nullptr);
    // A null name counts as empty, which leaves the directory and its slash.
    EXPECT_STREQ("/", none.GetPath());
}

TEST(KSettingsFilePaths, ComputerNameFallsBackToQuestionMark) {
    char buffer[300];
    EXPECT_TRUE(KGetComputerName(buffer, sizeof buffer));
    EXPECT_EQ(HostName(), buffer);

    // Two bytes have room for "?" and the terminator but not for a longer name. With a single byte
    // just the terminator fits, so the buffer still ends up as a valid string.
    char tiny[2] = {'#', '#'};
    EXPECT_FALSE(KGetComputerName(tiny, sizeof tiny));
    EXPECT_STREQ("?", tiny);
    char one = '#';
    EXPECT_FALSE(KGetComputerName(&one, 1));
    EXPECT_EQ('\0', one);
}

// Holds one oddity for each rule tested: a key ahead of the headers, comments, "\r\n" endings,
// blanks and a tab around a key, a line without "=", and UTF-8 text. The look-up table and the
// save test both depend on it, so a change here affects both.
const char* const kSample =
    "Early = 1 ; before any header\n"
    "[NumericField]\n"
    "Decimal = 3 ; three places\n"
    "\n"
    "[Prefix]\r\n"
    "Decimals = 5\r\n"
    "[Other]\n"
    "  Key \t=  spaced value   \n"
    "NoEquals\n"
    "Caf\xC3\xA9 = th\xC3\xA9\n";

// One look-up and its result in both modes. A null section, key or fallback is passed on as null.
struct LookUp {
    const char* section;
    const char* key;
    const char* fallback;
    const char* direct;  // expected without a cache (null: no value)
    const char* cached;  // expected with a cache
};

// Direct reads match section and key as prefixes; the cache matches whole names. Both ignore
// case and cut comments and surrounding blanks.
TEST_F(SettingsFolder, LooksUpWithAndWithoutTheCache) {
    Write("tools.ini", kSample);
    // Where the modes part: "Numeric" is a prefix of NumericField, so a direct read finds 3 and
    // the cache falls back to "d". In [Prefix], "Decimal" matches the start of "Decimals = 5", and
    // the rest of the line, "s = 5", becomes the value. NoEquals gives an empty value directly but
    // is absent from the cache.
    const LookUp cases[] = {
        {"NumericField", "Decimal", nullptr, "3", "3"},
        {"numericfield", "DECIMAL", nullptr, "3", "3"},
        {"Numeric", "Decimal", "d", "3", "d"},
        {"Prefix", "Decimal", "d", "s = 5", "d"},
        {"Prefix", "Decimals", nullptr, "5", "5"},
        {"Other", "Key", nullptr, "spaced value", "spaced value"},
        {"Other", "NoEquals", "d", "", "d"},
        {"Other", "Caf\xC3\xA9", nullptr, "th\xC3\xA9", "th\xC3\xA9"},
        {"NumericField", "Early", nullptr, nullptr, nullptr},
        {"NumericField", "Missing", nullptr, nullptr, nullptr},
        {"Missing", "Decimal", "2", "2", "2"},
        {nullptr, "Decimal", "d", "d", "d"},
        {"NumericField", nullptr, nullptr, nullptr, nullptr},
    };
    KSettingsFile direct("tools.ini");
    KSettingsFile cached("tools.ini", true);
    for (const LookUp& c : cases) {
        const std::string label = std::string(c.section ? c.section : "<null>") + "/" +
                                  (c.key ? c.key : "<null>");
        const char* fromFile = direct.GetValue(c.section, c.key, c.fallback);
        const char* fromCache = cached.GetValue(c.section, c.key, c.fallback);
        if (c.direct) {
            EXPECT_STREQ(c.direct, fromFile) << label;
        } else {
            EXPECT_EQ(nullptr, fromFile) << label;
        }
        if (c.cached) {
            EXPECT_STREQ(c.cached, fromCache) << label;
        } else {
            EXPECT_EQ(nullptr, fromCache) << label;
        }
    }
    // The cache hands back the caller's default itself.
    const char* fallback = "fallback";
    // EXPECT_EQ on two char pointers compares addresses. As no copy is made, the default must live
    // as long as the caller uses the result.
    EXPECT_EQ(fallback, cached.GetValue("Missing", "Key", fallback));
}

TEST_F(SettingsFolder, MissingFileGivesTheDefault) {
    KSettingsFile direct("absent.ini");
    EXPECT_STREQ("2", direct.GetValue("NumericField", "Decimal", "2"));
    EXPECT_EQ(nullptr, direct.GetValue("NumericField", "Decimal"));
    KSettingsFile cached("absent.ini", true);
    // A failed load is reported here, yet the object stays usable and answers with defaults.
    EXPECT_FALSE(cached.LoadCache());
    EXPECT_STREQ("2", cached.GetValue("NumericField", "Decimal", "2"));
}

TEST_F(SettingsFolder, PerComputerFileIsReadFromTheSettingsDirectory) {
    Write(HostName() + ".Application.txt", "[NumericField]\nDecimal = 4\n");
    KSettingsFile settings("@Application.txt");
    EXPECT_EQ(PathOf(HostName() + ".Application.txt"), settings.GetPath());
    EXPECT_EQ(PathOf(HostName() + ".backupfile.ini"), settings.GetBackupPath());
    EXPECT_STREQ("4", settings.GetValue("NumericField", "Decimal", "2"));
    // The plain name is another file.
    KSettingsFile plain("Application.txt");
    EXPECT_STREQ("2", plain.GetValue("NumericField", "Decimal", "2"));
}

// Lines, names, values and defaults far beyond any fixed buffer come back whole.
TEST_F(SettingsFolder, HandlesLinesOfAnyLength) {
    const std::string longSection(5000, 'S');
    const std::string longKey(7000, 'k');
    const std::string longValue(20000, 'v');
    Write("long.ini", "[" + longSection + "]\n" + longKey + " = " + longValue + "\n[Next]\nA = 1\n");
    KSettingsFile direct("long.ini");
    KSettingsFile cached("long.ini", true);
    for (KSettingsFile* settings : {&direct, &cached}) {
        const char* value = settings->GetValue(longSection.c_str(), longKey.c_str());
        ASSERT_NE(nullptr, value);
        EXPECT_EQ(longValue, value);
        // Finding the next section proves that the long line was consumed whole and its tail not
        // taken for a line of its own.
        EXPECT_STREQ("1", settings->GetValue("Next", "A"));
    }
    const std::string longDefault(9000, 'd');
    EXPECT_EQ(longDefault, direct.GetValue("Next", "B", longDefault.c_str()));

    // A path far longer than any fixed buffer.
    const std::string deepName = std::string(3000, 'n') + ".ini";
    // The name is longer than common file systems allow, so the file cannot be opened; the path is
    // still built in full and the look-up gives the default.
    KSettingsFile deep(deepName.c_str());
    EXPECT_EQ(PathOf(deepName), deep.GetPath());
    EXPECT_STREQ("d", deep.GetValue("A", "B", "d"));
}

// The cache writes back sorted, comments and key lines without '=' dropped, and the folder is
// left with the settings file only.
TEST_F(SettingsFolder, SaveWritesTheCacheSortedAndLeavesNoTemporaryFile) {
    Write("tools.ini", kSample);
    {
        // The object is gone before the file is read back, so the comparison sees the state that
        // outlasts it.
        KSettingsFile cached("tools.ini", true);
        EXPECT_TRUE(cached.Save());
    }
    // Prefix came before Other in the file and comes after it here. Early belongs to no section
    // and is not written, "\r\n" becomes "\n", and a blank line stands between sections but not
    // before the first.
    EXPECT_EQ(
        "[NumericField]\nDecimal = 3\n"
        "\n[Other]\nCaf\xC3\xA9 = th\xC3\xA9\nKey = spaced value\n"
        "\n[Prefix]\nDecimals = 5\n",
        Read("tools.ini"));
    EXPECT_EQ(std::vector<std::string>{"tools.ini"}, Names());

    KSettingsFile direct("tools.ini");
    EXPECT_FALSE(direct.Save());  // no cache, nothing to write

    // A file that did not exist is created.
    KSettingsFile fresh("fresh.ini", true);
    // Nothing was loaded, so an empty cache is saved and the new file has no text.
    EXPECT_TRUE(fresh.Save());
    EXPECT_EQ("", Read("fresh.ini"));
}

TEST_F(SettingsFolder, SaveIntoAMissingFolderFailsCleanly) {
    // Save does not create folders, so the missing one makes it fail, and nothing is left behind
    // in the parent.
    KSettingsFile settings("no-such-folder/tools.ini", true);
    EXPECT_FALSE(settings.Save());
    EXPECT_TRUE(Names().empty());
}

// The write of the new text runs into the file-size limit half-way: the save fails, the old
// file keeps every byte, and the cut-off new file is gone.
TEST_F(SettingsFolder, SaveThatFailsHalfWayLeavesTheOldFileIntact) {
    std::string text = "; comments are dropped on save, so the new text is shorter\n[Big]\n";
    // The 2000 lines come to 53,780 bytes, far above the 8192 the child process may write, so the
    // limit strikes in the middle of the new file.
    for (int i = 0; i < 2000; ++i) {
        text += "Key" + std::to_string(i) + " = value number " + std::to_string(i) + "\n";
    }
    Write("big.ini", text);
    // In the fast style the child is a plain fork that already has this test's folder and settings
    // directory; the threadsafe style would run the test, SetUp included, again from the start.
    GTEST_FLAG_SET(death_test_style, "fast");
    // The limit and the signal setting affect just the child. Ignoring SIGXFSZ makes the write
    // return an error instead of killing the process, so Save gets to clean up. _exit skips
    // destructors and TearDown, leaving the folder for the parent to inspect.
    EXPECT_EXIT(
        {
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{};
            getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = 8192;
            setrlimit(RLIMIT_FSIZE, &limit);
            KSettingsFile settings("big.ini", true);
            const bool saved = settings.Save();
            std::fprintf(stderr, "saved=%d", saved ? 1 : 0);
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "saved=0");
    const std::string after = Read("big.ini");
    // Comparing to a bool keeps a failure message down to the two sizes instead of printing both
    // texts.
    EXPECT_TRUE(after == text) << "old file changed: " << text.size() << " bytes became "
                               << after.size();
    EXPECT_EQ(std::vector<std::string>{"big.ini"}, Names());
}

// A repeated header makes a second section; LoadCache again starts from an empty cache.
TEST_F(SettingsFolder, ReloadingTheCacheReplacesIt) {
    Write("tools.ini", "[A]\nx = 1\n");
    KSettingsFile cached("tools.ini", true);
    EXPECT_STREQ("1", cached.GetValue("a", "X"));
    Write("tools.ini", "[B]\ny = 2\n[B]\nz = 3\n");
    EXPECT_TRUE(cached.LoadCache());
    // Section A was in the first load alone, so finding it now would mean that old entries had
    // survived.
    EXPECT_EQ(nullptr, cached.GetValue("A", "x"));
    const char* y = cached.GetValue("B", "y");
    const char* z = cached.GetValue("B", "z");
    // Which of the two [B] sections a look-up reaches is left open, so the test accepts either key
    // as long as one is found with its own value.
    EXPECT_TRUE((y && std::strcmp(y, "2") == 0) || (z && std::strcmp(z, "3") == 0));
    EXPECT_TRUE(cached.Save());
    EXPECT_EQ(std::vector<std::string>{"tools.ini"}, Names());
}

}  // namespace
