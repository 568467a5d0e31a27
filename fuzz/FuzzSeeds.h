// Fuzz helper: the real test files as the seed corpus of every target, unless one is given.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/TestPaths.h"

namespace fuzzseeds {

// libFuzzer reads its corpus folders from the command line and writes new inputs into the
// first one. Without any folder given, a private folder of its own comes first (the test data
// is read-only) and the test data follows as seeds.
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

}  // namespace fuzzseeds

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzzseeds::AddDefaultCorpus(argc, argv);
    return 0;
}
