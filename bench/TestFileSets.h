// Benchmark helper: the test files that the import benchmarks measure, by form and by size.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <system_error>
#include <vector>

#include "tests/support/TestPaths.h"

namespace benchsupport {

/// A test file, with its size.
struct TestFile {
    std::string m_path;
    uintmax_t m_bytes = 0;
};

/// Every test file (under the tests' view of the test data) whose name `pattern` finds, by path.
inline std::vector<TestFile> TestFilesNamed(const std::regex& pattern) {
    std::vector<TestFile> files;
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(testsupport::TestDataDir(), error), end; !error && it != end;
         it.increment(error)) {
        std::error_code sizeError;
        const uintmax_t size = std::filesystem::file_size(it->path(), sizeError);
        if (!sizeError && it->is_regular_file() && std::regex_search(it->path().filename().string(), pattern)) {
            files.push_back({it->path().string(), size});
        }
    }
    std::sort(files.begin(), files.end(), [](const TestFile& a, const TestFile& b) { return a.m_path < b.m_path; });
    return files;
}

/// Every 5.x and 6.x test file of `form` ("binary" or "ascii"; names carrying `_5xxx_` or
/// `_6xxx_` then the form, big-endian ones included), by path.
inline std::vector<TestFile> FilesOfForm(const std::string& form) {
    return TestFilesNamed(std::regex("_[56][0-9]{3}_" + form + "(_.*)?\\.fbx$"));
}

/// The largest of `files`; an empty record when there is none.
inline TestFile Largest(const std::vector<TestFile>& files) {
    TestFile best;
    for (const TestFile& file : files) {
        if (file.m_bytes > best.m_bytes) {
            best = file;
        }
    }
    return best;
}

/// Test files measured together, with the import's target as a multiple of their record walk.
struct TestFileSet {
    std::string m_label;
    std::vector<std::string> m_paths;
    double m_bytes = 0;
    double m_walkTarget = 0;  // 0: none
};

/// A set's target as printed: "2.5", or "-" for none.
inline std::string WalkTargetText(const TestFileSet& set) {
    char text[16] = "-";
    if (set.m_walkTarget > 0) {
        std::snprintf(text, sizeof text, "%.1f", set.m_walkTarget);
    }
    return text;
}

/// The import benchmarks' sets, of each form: the largest test file ("binary", "ascii") and every
/// file that `imports` (asked once a file) keeps ("every_binary", "every_ascii"). The targets: the
/// largest binary file 3, every binary file 2.5, every ASCII file 2. Empty when a form has none.
template <typename Imports>
std::vector<TestFileSet> ImportSets(Imports imports) {
    std::vector<TestFileSet> sets;
    for (const std::string form : {"binary", "ascii"}) {
        const std::vector<TestFile> files = FilesOfForm(form);
        if (files.empty()) {
            std::fprintf(stderr, "no 5.x or 6.x %s test files found under %s\n", form.c_str(),
                         testsupport::TestDataDir().c_str());
            return {};
        }
        const TestFile largest = Largest(files);
        const bool binary = form == "binary";
        TestFileSet every{"every_" + form, {}, 0, binary ? 2.5 : 2.0};
        for (const TestFile& file : files) {
            if (!imports(file.m_path)) {
                std::fprintf(stderr, "left out (does not import): %s\n", file.m_path.c_str());
                continue;
            }
            every.m_paths.push_back(file.m_path);
            every.m_bytes += static_cast<double>(file.m_bytes);
        }
        std::fprintf(stderr, "%s: %s (%ju bytes); every %s file: %zu\n", form.c_str(), largest.m_path.c_str(),
                     largest.m_bytes, form.c_str(), every.m_paths.size());
        sets.push_back({form, {largest.m_path}, static_cast<double>(largest.m_bytes), binary ? 3.0 : 0.0});
        sets.push_back(every);
    }
    return sets;
}

}  // namespace benchsupport
