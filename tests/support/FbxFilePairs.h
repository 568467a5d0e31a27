// Test helper: the scenes of the test data exported in both forms, found wherever they lie.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace testsupport {

struct FbxFilePair {
    std::string m_stem;  // the name without `asciiSuffix`
    std::filesystem::path m_ascii;
    std::filesystem::path m_binary;
};

/// Every "<stem><asciiSuffix>" under `folder` with a "<stem><binarySuffix>" beside it, by stem.
inline std::vector<FbxFilePair> FindFbxFilePairs(const std::filesystem::path& folder,
                                                 const std::string& asciiSuffix,
                                                 const std::string& binarySuffix) {
    std::vector<FbxFilePair> pairs;
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        std::string name = it->path().filename().string();
        if (!it->is_regular_file() || name.size() <= asciiSuffix.size() ||
            name.compare(name.size() - asciiSuffix.size(), asciiSuffix.size(), asciiSuffix) != 0) {
            continue;
        }
        std::string stem = name.substr(0, name.size() - asciiSuffix.size());
        std::filesystem::path binary = it->path().parent_path() / (stem + binarySuffix);
        if (std::filesystem::is_regular_file(binary)) {
            pairs.push_back(FbxFilePair{stem, it->path(), binary});
        }
    }
    std::sort(pairs.begin(), pairs.end(),
              [](const FbxFilePair& a, const FbxFilePair& b) { return a.m_stem < b.m_stem; });
    return pairs;
}

}  // namespace testsupport
