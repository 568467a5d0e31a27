// KFbxReaderFbx, poses: bind and rest poses, and character poses read as nested scenes.
#include <algorithm>
#include <memory>
#include <string>

#include "character/KFbxCharacterPose.h"
#include "reader/KFbxImporter.h"
#include "reader/KFbxReaderFbx.h"
#include "reader/KFbxReaderFbxArrays.h"
#include "reader/KFbxSceneFile.h"
#include "reader/KStreamOptions.h"
#include "foundation/KFbxMatrix.h"
#include "scene/KFbxManager.h"
#include "scene/KFbxPose.h"
#include "scene/KFbxScene.h"

namespace {

constexpr int kMatrixValues = 16;

// The read options a character pose's nested scene goes without: materials, textures and
// media, shapes, gobos, takes, settings and pivots. Links and
// characters keep their values.
constexpr int kOptionsOffInCharacterPoses[] = {
    KStreamOptionsFbx::eFlag0,  KStreamOptionsFbx::eMaterials, KStreamOptionsFbx::eTexturesAndMedia,
    KStreamOptionsFbx::eShapes, KStreamOptionsFbx::eGobos,     KStreamOptionsFbx::eAnimation,
    KStreamOptionsFbx::eSettings, KStreamOptionsFbx::ePivots};

// The "Matrix" of the entered "PoseNode" block into `matrix`, row by row: the identity when the
// field is absent. False when it holds fewer than sixteen values: such an entry is refused
// rather than recorded with a made-up part.
bool ReadPoseMatrix(KFbxSceneFile& file, KFbxMatrix& matrix) {
    matrix = KFbxMatrix();
    if (!file.FieldReadBegin("Matrix")) {
        return true;
    }
    const bool whole = file.FieldReadGetCount() >= kMatrixValues;
    if (whole) {
        matrix = detail::ReadMatrix(file);
    }
    file.FieldReadEnd();
    return whole;
}

}  // namespace

bool KFbxReaderFbx::ReadPoses(KFbxScene& scene) {
    ReadPoseFields(scene, true);
    return true;
}

void KFbxReaderFbx::ReadBindAndRestPoses(KFbxScene& scene) { ReadPoseFields(scene, false); }

void KFbxReaderFbx::ReadPoseFields(KFbxScene& scene, bool characterPoses) {
    KFbxSceneFile& file = *File();
    // Each field read moves its instance counter on, so poses read once are not met again.
    while (file.FieldReadBegin("Pose")) {
        const std::string name = file.FieldReadS();
        if (file.FieldReadBlockBegin()) {
            const std::string type = file.FieldReadSByName("Type", "");
            if (type == "CharacterPose") {
                if (characterPoses && file.FieldReadBegin("PoseScene")) {
                    if (file.FieldReadBlockBegin()) {
                        ReadNewCharacterPose(scene, name.c_str());
                        file.FieldReadBlockEnd();
                    }
                    file.FieldReadEnd();
                }
            } else if (type == "BindPose" || type == "RestPose") {
                ReadNewPose(scene, name.c_str(), type == "BindPose");
            }
            file.FieldReadBlockEnd();
        }
        file.FieldReadEnd();
    }
}

void KFbxReaderFbx::ReadPoseObject(KFbxScene& scene, const char* subtype, const char* name) {
    const std::string kind = subtype;
    if (kind == "CharacterPose") {
        ReadNewCharacterPose(scene, name);
    } else if (kind == "BindPose" || kind == "RestPose") {
        ReadNewPose(scene, name, kind == "BindPose");
    }
}

void KFbxReaderFbx::ReadNewPose(KFbxScene& scene, const char* name, bool bindPose) {
    KFbxPose* pose = m_manager ? m_manager->CreatePose(name, bindPose) : nullptr;
    if (pose && !(ReadPose(pose, bindPose) && scene.AddPose(pose))) {
        m_manager->DestroyPose(pose);
    }
}

bool KFbxReaderFbx::ReadPose(KFbxPose* pose, bool bindPose) {
    KFbxSceneFile& file = *File();
    // The count is the file's word: no more entries are read than the block holds, and entries
    // it counts that the block lacks are damage, told at the count.
    const int declared = file.FieldReadIByName("NbPoseNodes", 0);
    const int count = std::min(declared, file.FieldGetInstanceCount("PoseNode"));
    if (count < declared && file.FieldReadBeginInstance("NbPoseNodes", 0)) {
        const std::string text = "it counts " + std::to_string(declared) + " pose nodes; the block holds " +
                                 std::to_string(count);
        file.FieldReadNoteDamage(text.c_str());
        file.FieldReadEnd();
    }
    for (int i = 0; i < count && file.FieldReadBegin("PoseNode"); ++i) {
        if (file.FieldReadBlockBegin()) {
            const std::string node = file.FieldReadSByName("Node", "");
            KFbxMatrix matrix;
            const bool whole = ReadPoseMatrix(file, matrix);
            const bool local = !bindPose && file.FieldReadIByName("Local", 0) != 0;
            if (pose && whole) {
                // Kept as written: the pose's own rule guards poses a program builds, and a file
                // with several bind poses may well give one node other matrices in each.
                pose->AddAsRead(node.c_str(), matrix, local);
            }
            file.FieldReadBlockEnd();
        }
        file.FieldReadEnd();
    }
    return true;
}

void KFbxReaderFbx::ReadNewCharacterPose(KFbxScene& scene, const char* name) {
    const int index = scene.CreateCharacterPose(name);
    KFbxObject* object = scene.GetCharacterPose(index);
    if (!object) {
        return;
    }
    if (object->GetType() != KFbxObject::kTypeCharacterPose ||
        !ReadCharacterPose(*static_cast<KFbxCharacterPose*>(object))) {
        scene.DestroyCharacterPose(index);
    }
}

bool KFbxReaderFbx::ReadCharacterPose(KFbxCharacterPose& pose) {
    KFbxScene* poseScene = pose.GetCharacterPoseScene();
    KFbxImporter* importer = m_manager && poseScene ? m_manager->CreateImporter() : nullptr;
    if (!importer) {
        return false;
    }
    // The nested read has a reader and a registry of its own and reads this file where it
    // stands; the options come from a content pass over the current block.
    bool ok = false;
    std::unique_ptr<KStreamOptionsFbx, detail::OptionsDestroyer> options(importer->GetReadOptionsFromFile(File()));
    if (options) {
        for (int flag : kOptionsOffInCharacterPoses) {
            options->SetFlag(flag, false);
        }
        ok = importer->ImportFromFile(poseScene, options.get(), File());
    }
    options.reset();
    m_manager->DestroyImporter(importer);
    return ok;
}
