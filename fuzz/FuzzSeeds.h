// Fuzz helper: the real test files as the seed corpus of every target, unless one is given; the input as a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/TestPaths.h"

namespace fuzzseeds {

// libFuzzer reads its corpus folders from the command line and writes new inputs into the
// first one. Without any folder given, a private folder of its own comes first (the test data,
// testdata/fbx, is part of the sources) and the test data follows as seeds.
inline void AddDefaultCorpus(int* argc, char*** argv) {
    for (int i = 1; i < *argc; ++i) {
        if ((*argv)[i][0] != '-') {
            return;  // the caller named a corpus
        }
    }
    static std::string scratch = testsupport::MakeTempFolder("fuzz_corpus.");
    static std::string seeds = testsupport::TestDataDir().string();
    static std::vector<char*> arguments;
    if (scratch.empty()) {
        return;
    }
    arguments.assign(*argv, *argv + *argc);
    arguments.push_back(scratch.data());
    arguments.push_back(seeds.data());
    arguments.push_back(nullptr);
    *argc = static_cast<int>(arguments.size()) - 1;
    *argv = arguments.data();
}

// Targets that open files only by name: every input goes to the same file of a private folder
// made once (media an import extracts land in a ".fbm" folder beside it).
inline const std::string& InputPath() {
    static const std::string path = [] {
        std::string folder = testsupport::MakeTempFolder("fuzz_input.");
        if (folder.empty()) {
            std::abort();
        }
        return folder + "/input.fbx";
    }();
    return path;
}

/// Writes the input to `InputPath()`; false when it cannot be written whole.
inline bool WriteInput(const uint8_t* data, size_t size) {
    std::FILE* out = std::fopen(InputPath().c_str(), "wb");
    if (out == nullptr) {
        return false;
    }
    bool ok = size == 0 || std::fwrite(data, 1, size, out) == size;
    return std::fclose(out) == 0 && ok;
}

}  // namespace fuzzseeds

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzzseeds::AddDefaultCorpus(argc, argv);
    return 0;
}
