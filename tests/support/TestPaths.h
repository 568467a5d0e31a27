// Test helper: where the test data lies and where a test may write.
#pragma once

#include <cstdlib>
#include <unistd.h>
#include <filesystem>
#include <string>
#include <system_error>

#include <stdlib.h>

namespace testsupport {

/// The shared folder of real FBX files: $VELMORA_TESTDATA when set, else the folder the build
/// was configured with (the shared test data beside the repository). Never read files from it
/// directly: use `TestDataDir`.
inline std::filesystem::path SharedTestDataDir() {
    const char* fromEnvironment = std::getenv("VELMORA_TESTDATA");
    if (fromEnvironment && *fromEnvironment) {
        return fromEnvironment;
    }
#ifdef VELMORA_TESTDATA_DIR
    return VELMORA_TESTDATA_DIR;
#else
    return "../shared/testdata/fbx";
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
/// removed when the test program ends, that mirrors the shared one with a link per file,
/// because reading a file may write beside it (embedded media go to a ".fbm" folder next to
/// the file) and the shared folder must stay as it is. The shared folder itself when the
/// mirror cannot be made.
inline std::filesystem::path TestDataDir() {
    struct PrivateMirror {
        PrivateMirror() : m_made(MakeTempFolder("velmora-testdata-")), m_owner(getpid()) {
            namespace fs = std::filesystem;
            const fs::path shared = SharedTestDataDir();
            const bool mirrored = !m_made.empty() && MirrorTestData(shared, m_made);
            m_path = mirrored ? fs::path(m_made) : shared;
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
