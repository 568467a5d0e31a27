// Test helper: a file of the test data read whole into a scene, the way the importer reads it, and summed up in a text.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "reader/KFbxReaderFbx.h"
#include "reader/KStreamOptions.h"
#include "scene/KFbxManager.h"
#include "scene/KFbxScene.h"

namespace testsupport {

/// Opens `path`, takes its read options from the file and reads it into a new scene of
/// `manager`, which `sum` sums up; "open: error", "options: error" or "read: " and the reader's
/// message when a step fails. The scene is destroyed afterwards.
inline std::string ReadTestFile(KFbxManager& manager, const std::filesystem::path& path,
                                const std::function<std::string(KFbxScene&)>& sum) {
    KFbxReaderFbx reader(&manager, nullptr);
    if (!reader.FileOpen(path.string().c_str())) {
        return "open: error";
    }
    std::unique_ptr<KStreamOptionsFbx, detail::OptionsDestroyer> options(reader.GetReadOptionsFromFile(nullptr, true));
    if (!options) {
        return "options: error";
    }
    KFbxScene* scene = manager.CreateScene();
    const std::string result =
        reader.Read(scene, options.get()) ? sum(*scene) : std::string("read: ") + reader.GetLastErrorString();
    manager.DestroyScene(scene);
    return result;
}

/// Opens `path` with `reader`, takes its read options from the file, lets `adjust` (may be
/// empty) change them and reads the file into a new scene of `manager`, which keeps it. Null
/// when the file or its options cannot be had; a read that fails is a test failure.
inline KFbxScene* ReadWithOptions(KFbxReaderFbx& reader, KFbxManager& manager, const std::string& path,
                                  const std::function<void(KStreamOptionsFbx&)>& adjust) {
    reader.FileClose();
    EXPECT_TRUE(reader.FileOpen(path.c_str())) << reader.GetLastErrorString();
    std::unique_ptr<KStreamOptionsFbx, detail::OptionsDestroyer> options(reader.GetReadOptionsFromFile(nullptr, true));
    EXPECT_NE(nullptr, options);
    if (!options) {
        return nullptr;
    }
    if (adjust) {
        adjust(*options);
    }
    KFbxScene* scene = manager.CreateScene();
    EXPECT_TRUE(reader.Read(scene, options.get())) << reader.GetLastErrorString();
    return scene;
}

}  // namespace testsupport
