// Test helper of the viewer's tests: a scene built in memory, one section's listing, parts of a listing.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "scene/KFbxManager.h"
#include "scene/KFbxNode.h"
#include "scene/KFbxScene.h"
#include "viewer/ViewerLineSink.h"

namespace testsupport {

/// The lines of a listing that are at most `depth` levels below its first line.
inline std::string Outline(const std::string& text, size_t depth) {
    std::istringstream lines(text);
    std::string line;
    std::string kept;
    while (std::getline(lines, line)) {
        if (line.find_first_not_of(' ') <= 2 * depth) {
            kept += line + "\n";
        }
    }
    return kept;
}

/// The first line `heading` (given with its indentation) and the lines nested under it; ""
/// when there is no such line.
inline std::string Section(const std::string& text, const std::string& heading) {
    const size_t at = text.find(heading + "\n");
    if (at == std::string::npos) {
        return "";
    }
    const size_t indent = heading.find_first_not_of(' ');
    size_t end = at + heading.size() + 1;
    while (end < text.size() && text.find_first_not_of(' ', end) - end > indent) {
        end = text.find('\n', end) + 1;
    }
    return text.substr(at, end - at);
}

/// A manager with one scene to build nodes in, and one section's listing of it.
class SceneListingTest : public ::testing::Test {
protected:
    /// A new node, the last child of `parent` (the root when null).
    KFbxNode* AddNode(const char* name, KFbxNode* parent = nullptr) {
        KFbxNode* node = m_manager->CreateNode(name);
        (parent ? parent : m_scene->GetRootNode())->AddChild(node);
        return node;
    }
    /// What `display` writes of the scene under a "File" line.
    template <typename Display>
    std::string Listing(Display display) {
        viewer::TextLineSink sink;
        display(sink, sink.AddRoot("File"), *m_scene);
        return sink.Text();
    }

    std::unique_ptr<KFbxManager> m_manager{KFbxManager::Create()};
    KFbxScene* m_scene = m_manager->CreateScene();
};

}  // namespace testsupport
