// KFbxReaderFbx: the reader of FBX files: open, version, read options, and the read of a file's sections into a scene.
#include "reader/KFbxReaderFbx.h"

#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "reader/KFbxSceneFile.h"
#include "reader/KStreamOptions.h"
#include "foundation/KClassId.h"
#include "foundation/KPath.h"
#include "scene/KFbxCamera.h"
#include "scene/KFbxGlobalCameraSettings.h"
#include "scene/KFbxNode.h"
#include "scene/KFbxNodeAttribute.h"
#include "scene/KFbxNodeProperties.h"
#include "scene/KFbxScene.h"

namespace {

constexpr const char* kOutOfMemory = "Out of memory";

}  // namespace

KFbxReaderFbx::KFbxReaderFbx(KFbxManager* manager, KFbxImporter* importer) : KFbxReader(manager), m_importer(importer) {}

KFbxReaderFbx::~KFbxReaderFbx() {
    if (m_file) {
        FileClose();
    }
}

bool KFbxReaderFbx::Fail(int code, const char* message) {
    m_error.SetErrorCode(code);
    if (message) {
        m_error.SetMessage(message);
    }
    return false;
}

bool KFbxReaderFbx::FailWithFileError(int code, KFbxFile& file) {
    KString message(file.GetLastErrorString());
    const char* detail = file.GetLastErrorDetail();
    if (*detail != 0) {
        message += " (";
        message += detail;
        message += ")";
    }
    return Fail(code, message.Buffer());
}

bool KFbxReaderFbx::FailWithDamage(KFbxFile& file) {
    Fail(eFileCorrupted);
    KString message(m_error.GetMessage());
    message += " (";
    message += file.GetDamageDetail();
    message += ")";
    m_error.SetMessage(message.Buffer());
    return false;
}

bool KFbxReaderFbx::FileOpen(const char* fileName) {
    if (!m_file) {
        m_file.reset(KFbxSceneFile::Create());
        if (!m_file) {
            return Fail(eUnidentifiedError, kOutOfMemory);
        }
    }
    m_renderResolution = detail::RenderResolution();
    m_takeFiles.clear();
    m_file->ResetExtraction();
    // An absolute name needs no working folder: asking the system for it is a call per file.
    const bool absolute = fileName && fileName[0] == '/';
    const KString path = absolute ? KPathClean(fileName) : KPathJoin(KPathGetCurrentDirectory().Buffer(), fileName);
    KFbxHeaderInfo header;
    if (!m_file->Open(path.Buffer(), false, false, &header)) {
        const int code = m_file->GetLastErrorID();
        return FailWithFileError(code >= eFileCorrupted && code <= eFileNotCreated ? code : eUnidentifiedError,
                                 *m_file);
    }
    if (header.m_hasCameraResolution && header.m_cameraResolutionW != 0.0 && header.m_cameraResolutionH != 0.0 &&
        !header.m_cameraResolutionMode.IsEmpty()) {
        m_renderResolution.m_cameraName = header.m_cameraName;
        m_renderResolution.m_mode = header.m_cameraResolutionMode;
        m_renderResolution.m_width = header.m_cameraResolutionW;
        m_renderResolution.m_height = header.m_cameraResolutionH;
        m_renderResolution.m_present = true;
    }
    return true;
}

bool KFbxReaderFbx::FileClose() {
    if (!m_file) {
        return Fail(eFileNotOpened);
    }
    m_takeFiles.clear();
    const bool closed = m_file->Close();
    if (!closed) {
        const int code = m_file->GetLastErrorID();
        Fail(code == eFileNotOpened ? eFileNotOpened : eUnidentifiedError, m_file->GetLastErrorString());
    }
    m_file.reset();
    return closed;
}

KStreamOptions* KFbxReaderFbx::GetReadOptions(bool parse) { return GetReadOptionsFromFile(nullptr, parse); }

bool KFbxReaderFbx::Read(KFbxScene* scene, KStreamOptions* options) { return ReadFromFile(scene, options, nullptr); }

int KFbxReaderFbx::GetFileKind() const {
    if (!m_file) {
        return -1;
    }
    if (m_file->IsEncrypted()) {
        return kKindEncrypted;
    }
    return m_file->IsBinary() ? kKindBinary : kKindAscii;
}

void KFbxReaderFbx::GetFileVersion(int& major, int& minor, int& revision) const {
    KFbxFile::SplitVersion(m_file ? m_file->GetSectionVersion(0) : 0, &major, &minor, &revision);
}

// -------------------------------------------------------------------------------------------
// Read options

KStreamOptionsFbx* KFbxReaderFbx::GetReadOptionsFromFile(KFbxSceneFile* file, bool parse) {
    return ReadOptions(file, parse, true);
}

KStreamOptionsFbx* KFbxReaderFbx::ReadOptions(KFbxSceneFile* file, bool parse, bool counts) {
    KStreamOptionsFbx* options = nullptr;
    KFbxSceneFile* used = file ? file : m_file.get();
    const bool wasSelected = used && used->GetSelectedSection() >= 0;
    try {
        options = GetReadOptionsBody(file, parse, counts);
    } catch (const std::bad_alloc&) {
        Fail(eUnidentifiedError, kOutOfMemory);
        // Cut short inside a block: a section this call selected is closed again.
        if (used && !wasSelected) {
            used->CloseSection();
        }
    }
    m_current = nullptr;
    m_options = nullptr;
    return options;
}

KStreamOptionsFbx* KFbxReaderFbx::GetReadOptionsBody(KFbxSceneFile* file, bool parse, bool counts) {
    std::unique_ptr<KStreamOptionsFbx, detail::OptionsDestroyer> options(KStreamOptionsFbx::Create());
    if (!options) {
        Fail(eUnidentifiedError, kOutOfMemory);
        return nullptr;
    }
    m_options = options.get();
    m_current = file ? file : m_file.get();
    if (!m_current) {
        Fail(eFileNotOpened);
        return nullptr;
    }
    if (m_current->GetSelectedSection() < 0) {
        int index = -1;
        if (ReadSummary(&index)) {
            DetectLayout(true);
        } else if (parse) {
            // No summary: the take list comes from a pass over the main section in memory;
            // the file itself is left as it is.
            if (!m_current->SelectMainSection()) {
                FailWithFileError(eFileCorrupted, *m_current);
                return nullptr;
            }
            DetectLayout(false);
            ReadContentInformation(counts);
            m_current->CloseSection();
        } else {
            return nullptr;
        }
    } else if (parse) {
        ReadContentInformation(counts);
    } else {
        return nullptr;
    }
    return options.release();
}

// -------------------------------------------------------------------------------------------
// The read

bool KFbxReaderFbx::ReadFromFile(KFbxScene* scene, KStreamOptions* options, KFbxSceneFile* file) {
    m_options = nullptr;
    KFbxSceneFile* external = file;
    // An external file reads into a fresh registry; its own comes back afterwards.
    KFbxSceneFile::Registry setAside;
    if (external) {
        external->SwapRegistry(setAside);
    }
    bool ok = false;
    try {
        ok = ReadFromFileBody(scene, options, file);
    } catch (const std::bad_alloc&) {
        ok = Fail(eUnidentifiedError, kOutOfMemory);
        // Cut short inside a block: the own file's next read selects its main section afresh.
        if (!external && m_file) {
            m_file->CloseSection();
        }
    }
    m_current = nullptr;
    m_options = nullptr;
    // The take files that the take list and the read shared go with the read.
    m_takeFiles.clear();
    if (external) {
        external->ClearRegistry();
        external->SwapRegistry(setAside);
    }
    return ok;
}

bool KFbxReaderFbx::ReadFromFileBody(KFbxScene* scene, KStreamOptions* options, KFbxSceneFile* file) {
    bool ok = true;
    if (options && options->IsA(KClassIds::KStreamOptionsFbx)) {
        m_options = static_cast<KStreamOptionsFbx*>(options);
    } else {
        ok = Fail(eStreamOptionsNotSet);
    }
    m_current = file ? file : m_file.get();
    if (!m_current) {
        ok = Fail(eFileNotOpened);
    }
    const bool ownFile = m_current && m_current == m_file.get();
    if (ok) {
        if (m_current->GetSelectedSection() < 0) {
            if (m_current->SelectMainSection()) {
                DetectLayout(false);
                NoteUnreadBody();
            } else {
                ok = FailWithFileError(eFileCorrupted, *m_current);
            }
        } else if (ownFile) {
            m_current->FieldReadResetPosition();
        }
    }
    if (ok && ownFile && !CheckPassword(m_options->m_password.Buffer())) {
        ok = Fail(eWrongPassword);
    }
    if (scene) {
        scene->Clear();
    }
    m_readNodes.clear();
    m_readNodeIndex.reset();
    m_readNodeArena.release();
    m_readNodeIndex.emplace(&m_readNodeArena);
    m_lookAtMap.Clear();
    m_upVectorMap.Clear();
    m_backgroundMap.Clear();
    if (ok && !scene) {
        ok = Fail(eUnidentifiedError);
    }
    ok = ok && ReadSections(*scene);
    // Damage met on the way (a block cut short or that does not parse) ended no step: the
    // scene holds what could be read, and the read says that the file is damaged, and where.
    if (ok && ownFile && m_current->HasDamage()) {
        ok = FailWithDamage(*m_current);
    }
    return ok;
}

void KFbxReaderFbx::NoteUnreadBody() {
    // A version-6 body under a version that reads it as version 5 (a damaged "FBXVersion", most
    // likely) would read as an empty scene with no word of what it lost.
    KFbxSceneFile& file = *File();
    if (!file.IsLayout5()) {
        return;
    }
    for (const char* name : {"Objects", "Connections"}) {
        if (!file.FieldReadBegin(name)) {
            continue;
        }
        const bool block = file.FieldReadBlockBegin();
        if (block) {
            file.FieldReadBlockEnd();
            int major = 0;
            int minor = 0;
            int revision = 0;
            GetFileVersion(major, minor, revision);
            const std::string text = "file version " + std::to_string(major) + "." + std::to_string(minor) + "." +
                                     std::to_string(revision) + " does not read this section";
            file.FieldReadNoteDamage(text.c_str());
        }
        file.FieldReadEnd();
        if (block) {
            break;
        }
    }
    file.FieldReadResetPosition();
}

// The table of contents of a read, one line per section reader in the order the scene needs
// them, each behind the gate of its read option. Readers that may end the read set `ok`;
// the others find what they find.
bool KFbxReaderFbx::ReadSections(KFbxScene& scene) {
    KFbxSceneFile& file = *File();
    const bool layout5 = file.IsLayout5();
    bool ok = true;

    // Objects: definitions, the camera switcher, then version-5 models or version-6 objects.
    std::vector<std::string> types;
    ReadDefinitions(types);
    ReadCameraSwitcher(scene);
    file.FieldReadResetPosition();
    if (layout5) {
        ReadModels5();
    } else {
        ReadObjects(scene, types);
    }

    // Whatever the objects gave, the scene's root answers to "Model::Scene".
    if (KFbxNode* root = scene.GetRootNode()) {
        file.RegisterObject("Model::Scene", root->GetProperties());
    }

    // Name links (version 5); the cameras read feed the producer cameras and the switcher.
    if (KFbxNode* root = scene.GetRootNode()) {
        ResolveNameLinks(*root);
    }
    if (ok && !layout5) {
        AdoptCameras(scene);
    }
    ok = ok && ConnectCameraBackgrounds(scene);

    // Duplicate merges; media (option 2); gobos (option 6); characters (option 8).
    if (ok) {
        MergeDuplicateTextures(scene);
        MergeDuplicateMaterials(scene);
    }
    if (ok && OptionOn(KStreamOptionsFbx::eTexturesAndMedia)) {
        ReadMedia5(scene);
    }
    if (ok && OptionOn(KStreamOptionsFbx::eGobos)) {
        ReadGoboManager(scene);
    }
    if (ok && OptionOn(KStreamOptionsFbx::eCharacters)) {
        ReadCharacters(scene);
    }

    // Poses and the document's scene information.
    if (ok) {
        ReadSceneGenericPersistence(scene);
    }

    // Settings (option 9): version 6 keeps them in the top-level "Version5" block.
    if (ok && OptionOn(KStreamOptionsFbx::eSettings)) {
        if (layout5) {
            ReadGlobalLightSettings(scene);
            ReadGlobalSettings5(scene);
        } else if (file.FieldReadBegin("Version5")) {
            if (file.FieldReadBlockBegin()) {
                ReadGlobalLightSettings(scene);
                ReadTimeSettings(scene);
                ReadRendererSettings(scene);
                file.FieldReadBlockEnd();
            }
            file.FieldReadEnd();
        }
    }

    if (ok && !layout5) {
        ReadConnections();
        // Textures that feed materials' properties are the scene's too, before takes look for them.
        ListConnectedTextures(scene);
    }

    // Takes (option 7, when the options list a take).
    if (ok && m_options->GetFlag(KStreamOptionsFbx::eAnimation) && m_options->GetTakeCount() > 0) {
        ok = ReadTakes(scene);
    }

    // Completion: materials and textures into layers, skins into clusters (version 6).
    if (ok && !layout5) {
        scene.FillMaterialLayers();
        scene.FillTextureLayers();
        scene.ConvertDeformersToClusters();
        scene.DestroyAllDeformers();
    }
    // The switcher's camera indices become positions among the scene's cameras.
    if (ok) {
        RemapCameraSwitcherIndices(scene);
    }
    return ok;
}

void KFbxReaderFbx::AdoptCameras(KFbxScene& scene) {
    std::vector<KFbxNode*> switchers;
    // Only cameras and switchers are sorted: most read nodes are neither.
    const auto adoptable = [](const KFbxNode& node) {
        const KFbxNodeAttribute* attribute = node.GetNodeAttribute();
        const int type = attribute ? attribute->GetAttributeType() : -1;
        return type == KFbxNodeAttribute::kCamera || type == KFbxNodeAttribute::kCameraSwitcher;
    };
    for (const ReadNode* entry : SortedReadNodes(adoptable)) {
        KFbxNode* node = entry->second;
        KFbxNodeAttribute* attribute = node->GetNodeAttribute();
        if (!attribute) {
            continue;
        }
        if (attribute->GetAttributeType() == KFbxNodeAttribute::kCamera) {
            scene.GetGlobalCameraSettings().CopyProducerCamera(node->GetNameWithoutPrefix(),
                                                               static_cast<KFbxCamera*>(attribute));
        } else if (attribute->GetAttributeType() == KFbxNodeAttribute::kCameraSwitcher) {
            switchers.push_back(node);
        }
    }
    for (size_t i = 0; i < switchers.size(); ++i) {
        if (i > 0) {
            // Taking a new switcher destroys the one held before: it leaves the read nodes.
            ForgetReadNode(switchers[i - 1]);
        }
        scene.SetCameraSwitcher(switchers[i]);
    }
}

void KFbxReaderFbx::ForgetReadNode(KFbxNode* node) {
    for (ReadNode& entry : m_readNodes) {
        if (entry.second == node) {
            auto found = m_readNodeIndex->find(entry.first);
            if (found != m_readNodeIndex->end() && found->second == node) {
                m_readNodeIndex->erase(found);
            }
            entry.second = nullptr;
        }
    }
}
