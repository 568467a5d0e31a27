// Test helper: the per-file counts of the independent reader beside the test data, and a sweep comparing results with them.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/TestPaths.h"

namespace testsupport {

/// Column `column` of reference-ufbx.tsv by file name, for the files the reference read ("ok")
/// and gave a value in that column.
inline std::map<std::string, int> ReferenceColumn(const std::string& column) {
    std::map<std::string, int> counts;
    std::ifstream in(TestDataDir() / "reference-ufbx.tsv");
    std::string line;
    int index = -1;
    while (std::getline(in, line)) {
        std::vector<std::string> cells;
        std::stringstream stream(line);
        for (std::string cell; std::getline(stream, cell, '\t');) {
            cells.push_back(cell);
        }
        if (index < 0) {
            index = static_cast<int>(std::find(cells.begin(), cells.end(), column) - cells.begin());
        } else if (index < static_cast<int>(cells.size()) && !cells[index].empty() && cells.size() > 1 &&
                   cells[1] == "ok") {
            counts[cells[0]] = std::stoi(cells[index]);
        }
    }
    return counts;
}

/// Where a result may differ from the reference: file name -> (the result, why).
using ReferenceDifferences = std::map<std::string, std::pair<std::string, const char*>>;

/// The test files that do not open (version 7, or an ASCII header without its "; FBX" line):
/// the start of every column's differences.
inline ReferenceDifferences FilesThatDoNotOpen() {
    const char* const refused = "the file does not open: version 7, or an ASCII header without its \"; FBX\" line";
    return {
        {"maya_cube_7400_binary.fbx", {"open: error", refused}},
        {"maya_cube_7500_ascii.fbx", {"open: error", refused}},
        {"synthetic_blender_old_exporter_6100_ascii.fbx", {"open: error", refused}},
        {"synthetic_missing_exporter_6100_ascii.fbx", {"open: error", refused}},
        {"synthetic_missing_version_6100_ascii.fbx", {"open: error", refused}},
    };
}

/// The name the reference gives a file of the test data: bare for the files of its own folder
/// ("ufbx"), with their folder for the others.
inline std::string ReferenceName(const std::filesystem::path& path) {
    std::string name = path.lexically_relative(TestDataDir()).generic_string();
    return name.rfind("ufbx/", 0) == 0 ? name.substr(5) : name;
}

/// `result` of every ".fbx" file of the test data that has a value in `column`; one line per
/// file whose result is neither that value nor its listed difference, or that the reference
/// lists and the test data lacks (empty when all agree; files kept outside the project that are
/// not there are skipped, saying so).
inline std::string CompareWithReference(const std::string& column, const ReferenceDifferences& differences,
                                        const std::function<std::string(const std::filesystem::path&)>& result) {
    const std::map<std::string, int> reference = ReferenceColumn(column);
    if (reference.empty()) {
        return "no reference values in column " + column + "\n";
    }
    std::string mismatches;
    std::map<std::string, int> unseen = reference;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(TestDataDir())) {
        const std::string name = ReferenceName(entry.path());
        if (!entry.is_regular_file() || entry.path().extension() != ".fbx" || !reference.count(name)) {
            continue;
        }
        unseen.erase(name);
        const std::string got = result(entry.path());
        const auto difference = differences.find(name);
        const std::string expected =
            difference == differences.end() ? std::to_string(reference.at(name)) : difference->second.first;
        if (got != expected) {
            mismatches += name + ": " + got + ", expected " + expected + "\n";
        }
    }
    for (const auto& missing : unseen) {
        if (!SkipMissingOutsideFile(missing.first)) {
            mismatches += missing.first + ": in the reference, not in the test data\n";
        }
    }
    return mismatches;
}

}  // namespace testsupport
