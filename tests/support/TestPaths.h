// Test helper: where the test data lies and where a test may write.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <stdlib.h>

namespace testsupport {

/// The folder of real FBX files: $VELMORA_TESTDATA when set, else the folder the build was
/// configured with (the shared test data beside the repository).
inline std::filesystem::path TestDataDir() {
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

}  // namespace testsupport
