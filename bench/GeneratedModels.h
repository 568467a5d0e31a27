// Benchmark helper: 6.1 files of many models, from the tests' generator.
#pragma once

#include <string>

#include "tests/support/GeneratedFbx.h"

namespace benchsupport {

/// A 6.1 file of `count` models written at `path` through the field file's writer, each linked
/// under the root (flat) or under the model before it (chain). False when it cannot be written.
inline bool WriteModels(const std::string& path, bool binary, int count, bool chain) {
    testsupport::GeneratedFbxOptions options;
    options.m_models = count;
    options.m_shape = chain ? testsupport::GeneratedFbxOptions::kChain : testsupport::GeneratedFbxOptions::kSiblings;
    return testsupport::WriteGeneratedFbx(options, path, binary);
}

}  // namespace benchsupport
