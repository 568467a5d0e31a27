// Test helper: where the test data lies and where a test may write.
#pragma once

#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <stdlib.h>

namespace testsupport {

/// The real FBX files committed with the project (testdata/fbx), as the build configured them.
/// Never read files from it directly: use `TestDataDir`.
inline std::filesystem::path CommittedTestDataDir() {
#ifdef VELMORA_TESTDATA_DIR
    return VELMORA_TESTDATA_DIR;
#else
    return "testdata/fbx";
#endif
}

/// The source tree the tests were built from, for committed tables and golden texts beside the
/// tests (`SourceDir() / "tests/viewer/golden"`).
inline std::filesystem::path SourceDir() {
#ifdef VELMORA_SOURCE_DIR
    return VELMORA_SOURCE_DIR;
#else
    return ".";
#endif
}

/// The files of the test data (paths relative to `TestDataDir`) that may not be copied into the
/// project: their sources state no licence (testdata/fbx/SOURCES.md). Tests read them from the
/// shared test data beside the checkout when it is there, and skip them otherwise.
inline const std::vector<std::string>& OutsideTestFiles() {
    static const std::vector<std::string> files = {
        "others/monogame_graphics3d_spaceship_6000_binary.fbx",
        "others/unity_std_assets_palm_6000_binary_big_endian.fbx",
    };
    return files;
}

/// The folder those files are read from when it is there beside the checkout (empty otherwise).
/// The one place that reads outside the checkout (tests/layout keeps it so), and in test
/// binaries only: benchmarks and fuzz targets read the committed files alone.
inline std::filesystem::path OutsideTestDataDir() {
#ifdef VELMORA_SOURCE_DIR
    const std::filesystem::path outside = SourceDir() / "../shared/testdata/fbx/others";
    std::error_code error;
    if (std::filesystem::is_directory(outside, error)) {
        return outside.lexically_normal();
    }
#endif
    return {};
}

/// Empty when the file `name` of the test data (relative to `TestDataDir`) is one a test may
/// read; for a file kept outside the project whose folder is not there, why it is skipped.
inline std::string MissingOutsideFile(const std::string& name) {
    const std::vector<std::string>& outside = OutsideTestFiles();
    if (std::find(outside.begin(), outside.end(), name) == outside.end() || !OutsideTestDataDir().empty()) {
        return {};
    }
    return "skipped " + name + ": it is not in the project (its source states no licence) and ../shared/testdata/fbx/" +
           name + " is not there";
}

/// For a loop over rows that name test files: true, saying so, when `name` is to be skipped.
inline bool SkipMissingOutsideFile(const std::string& name) {
    const std::string missing = MissingOutsideFile(name);
    if (!missing.empty()) {
        std::printf("%s\n", missing.c_str());
    }
    return !missing.empty();
}

/// Makes a new private folder "<prefix>XXXXXX" under the system's temporary folder ($TMPDIR
/// honoured); returns its path, or an empty text when it cannot be made.
inline std::string MakeTempFolder(const std::string& prefix) {
    std::error_code error;
    std::filesystem::path base = std::filesystem::temp_directory_path(error);
    if (error) {
        base = "/tmp";
    }
    std::string pattern = (base / (prefix + "XXXXXX")).string();
    return mkdtemp(pattern.data()) ? pattern : std::string();
}

/// A private temporary folder that lives as long as this object, removed with its content.
class TempFolder {
public:
    explicit TempFolder(const std::string& prefix = "velmora-") : m_path(MakeTempFolder(prefix)) {}
    ~TempFolder() {
        if (!m_path.empty()) {
            std::error_code error;
            std::filesystem::remove_all(m_path, error);
        }
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    bool IsValid() const { return !m_path.empty(); }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

/// Mirrors the folder `shared` into the existing folder `into` with a link per file. Media
/// folders (".fbm") that an earlier read left beside the files are not mirrored: a test sees
/// only what its own reads write. Returns false when a link or folder cannot be made.
inline bool MirrorTestData(const std::filesystem::path& shared, const std::filesystem::path& into) {
    namespace fs = std::filesystem;
    std::error_code error;
    for (fs::recursive_directory_iterator it(shared, error), end; !error && it != end; it.increment(error)) {
        const fs::path mirrored = into / it->path().lexically_relative(shared);
        if (it->is_directory(error)) {
            if (it->path().extension() == ".fbm") {
                it.disable_recursion_pending();
            } else {
                fs::create_directory(mirrored, error);
            }
        } else {
            fs::create_symlink(fs::absolute(it->path()), mirrored, error);
        }
    }
    return !error;
}

/// The folder of real FBX files as the tests see it: a private folder, made on first use and
/// removed when the test program ends, that mirrors the committed one with a link per file (and
/// in it, for tests, the folder of the files kept outside the project when it is there), because
/// reading a file may write beside it (embedded media go to a ".fbm" folder next to the file) and
/// the source tree must stay as it is. The committed folder itself when the mirror cannot be made.
inline std::filesystem::path TestDataDir() {
    struct PrivateMirror {
        PrivateMirror() : m_made(MakeTempFolder("velmora-testdata-")), m_owner(getpid()) {
            namespace fs = std::filesystem;
            const fs::path committed = CommittedTestDataDir();
            const fs::path outside = OutsideTestDataDir();
            std::error_code error;
            const bool mirrored =
                !m_made.empty() && MirrorTestData(committed, m_made) &&
                (outside.empty() || (fs::create_directory(fs::path(m_made) / "others", error) &&
                                     MirrorTestData(outside, fs::path(m_made) / "others")));
            m_path = mirrored ? fs::path(m_made) : committed;
#ifdef VELMORA_SOURCE_DIR
            // Once per test program: the sweeps over every file skip these without naming them.
            for (const std::string& name : OutsideTestFiles()) {
                SkipMissingOutsideFile(name);
            }
#endif
        }
        ~PrivateMirror() {
            // A forked child (a death test) leaves the mirror to the process that made it.
            if (!m_made.empty() && getpid() == m_owner) {
                std::error_code error;
                std::filesystem::remove_all(m_made, error);
            }
        }
        std::string m_made;
        pid_t m_owner;
        std::filesystem::path m_path;
    };
    static const PrivateMirror mirror;
    return mirror.m_path;
}

}  // namespace testsupport
