// KFbxImporter: reads a named file into a scene through the reader of its format; version, takes and errors.
#include "reader/KFbxImporter.h"

#include <algorithm>
#include <iterator>
#include <new>

#include "reader/KFbxExporter.h"
#include "reader/KFbxImageHandlerRegistry.h"
#include "reader/KFbxReaderFbx.h"
#include "reader/KStreamOptions.h"
#include "scene/KFbxIOFactory.h"
#include "scene/KFbxManager.h"
#include "scene/KFbxScene.h"
#include "scene/KFbxSceneInfo.h"
#include "scene/KFbxTakeInfo.h"

namespace {

// Import gives this text with ePasswordError when the reader stops on eWrongPassword.
constexpr const char* kPasswordMessage = "File is password protected and the provided password is wrong.";

using OptionsHandle = std::unique_ptr<KStreamOptionsFbx, detail::OptionsDestroyer>;

// Import flag k feeds read option k for k 0 to 2 and read option k + 1 for k 3 to 10.
int OptionOfFlag(int flag) { return flag < 3 ? flag : flag + 1; }

// The manager reaches importers, exporters and image handler registries through this table,
// installed when this file is linked.
KFbxImporter* NewImporter(KFbxManager* manager) { return new (std::nothrow) KFbxImporter(manager); }
void DeleteImporter(KFbxImporter* importer) { delete importer; }
KFbxExporter* NewExporter(KFbxManager* manager) { return new (std::nothrow) KFbxExporter(manager); }
KFbxImageHandlerRegistry* NewRegistry(KFbxManager* owner) {
    return new (std::nothrow) KFbxImageHandlerRegistry(owner);
}
void DeleteRegistry(KFbxImageHandlerRegistry* registry) { delete registry; }

// The initializers go by position, so their order must match the fields of detail::IOFactory.
const detail::IOFactory kFactory{&NewImporter, &DeleteImporter, &NewExporter, &NewRegistry, &DeleteRegistry};
// The comma expression turns the call into an initializer, so the table is installed during static
// initialization. Only the table's address is passed, which stays valid because kFactory has
// static storage.
const bool kFactoryInstalled = (detail::SetIOFactory(&kFactory), true);

}  // namespace

KFbxImporter::KFbxImporter(KFbxManager* manager) : KFbxIO(manager), m_importFlags() {
    (void)kFactoryInstalled;
    Reset();
}

// Reset is needed here because the scene information is a plain pointer that has to go back to the
// manager; the other members would clean up by themselves.
KFbxImporter::~KFbxImporter() { Reset(); }

// The take list flag falls with the reader, so the next take question reads the list from
// whichever file is opened next.
void KFbxImporter::DestroyReader() {
    m_reader.reset();
    m_takeListRead = false;
}

// Leaves m_format alone, so a format set before Initialize still applies to the open that follows.
void KFbxImporter::Reset() {
    DestroyReader();
    m_takes.clear();
    m_currentTakeName.Clear();
    if (m_sceneInfo) {
        m_manager->DestroySceneInfo(m_sceneInfo);
        m_sceneInfo = nullptr;
    }
    std::fill(std::begin(m_importFlags), std::end(m_importFlags), true);
    m_major = m_minor = m_revision = 0;
    m_statusText.Clear();
    m_renderResolution = detail::RenderResolution();
}

// Reset comes first so that nothing of an earlier file, its version or takes for instance,
// survives a failed open.
bool KFbxImporter::Initialize(const char* fileName) {
    Reset();
    SetFileName(fileName);
    return OpenReader();
}

// Called by Initialize, and again by ReadOptions and ImportBody when no reader is there, so a
// later call retries an open that failed.
bool KFbxImporter::OpenReader() {
    if (m_fileName.IsEmpty()) {
        m_error.SetErrorCode(eUninitializedFilename);
        return false;
    }
    DestroyReader();
    if (!IsFbxFormat()) {
        // Other formats have no reader in this library.
        m_error.SetErrorCode(eUnidentifiedError);
        return false;
    }
    auto* reader = new (std::nothrow) KFbxReaderFbx(m_manager, this);
    m_reader.reset(reader);
    if (!reader) {
        m_error.SetErrorCode(eUnidentifiedError);
        return false;
    }
    // A file refused for its version still leaves that version in the importer, so the caller can
    // ask which one it was. The error text is passed on before DestroyReader, because the reader
    // holds it.
    if (!reader->FileOpen(m_fileName.Buffer())) {
        const int code = reader->GetLastErrorID();
        if (code == KFbxReader::eFileVersionNotSupportedYet || code == KFbxReader::eFileVersionNotSupportedAnymore) {
            reader->GetFileVersion(m_major, m_minor, m_revision);
        }
        // Reader codes 0 to 3 pass through unchanged, which relies on both error tables numbering
        // them alike. A reader code of 4, eFileNotCreated, becomes eUnidentifiedError.
        const int mine = code >= eFileCorrupted && code <= eFileNotOpened ? code : eUnidentifiedError;
        m_error.SetErrorCodeAndMessage(mine, reader->GetLastErrorString());
        DestroyReader();
        return false;
    }
    // The form found in the file replaces the format that was set: an ASCII file opened as
    // kFormatFbxBinary ends up as kFormatFbxAscii.
    switch (reader->GetFileKind()) {
    case KFbxReaderFbx::kKindAscii: m_format = kFormatFbxAscii; break;
    case KFbxReaderFbx::kKindEncrypted: m_format = kFormatFbxEncrypted; break;
    default: m_format = kFormatFbxBinary; break;
    }
    reader->GetFileVersion(m_major, m_minor, m_revision);
    m_renderResolution = reader->GetRenderResolution();
    return true;
}

// Only the answer is adjusted: a stored 4.2.1 is given as 5.0.0, while 6.1.0 and the 0.0.0 of an
// importer without a file come out as they are.
void KFbxImporter::GetFileVersion(int& major, int& minor, int& revision) const {
    if (m_major >= 1 && m_major <= 4) {
        major = 5;
        minor = 0;
        revision = 0;
        return;
    }
    major = m_major;
    minor = m_minor;
    revision = m_revision;
}

void KFbxImporter::SetImportOption(int index, bool value) {
    if (index >= 0 && index < kImportFlagCount) {
        m_importFlags[index] = value;
    }
}

bool KFbxImporter::GetImportOption(int index) const {
    return index >= 0 && index < kImportFlagCount && m_importFlags[index];
}

// -------------------------------------------------------------------------------------------
// Read options and takes

KStreamOptionsFbx* KFbxImporter::GetReadOptions(bool silent) { return ReadOptions(silent, true); }

// Gets options from the reader, copies their content into the importer and hands them to the
// caller, who must destroy them. The copy overwrites the takes and import flags held so far,
// including flags set earlier through SetImportOption.
KStreamOptionsFbx* KFbxImporter::ReadOptions(bool silent, bool counts) {
    if (!m_reader && !OpenReader()) {
        return nullptr;
    }
    // The only reader made is the FBX one (OpenReader).
    KStreamOptions* options = counts ? m_reader->GetReadOptions(!silent)
                                     : static_cast<KFbxReaderFbx&>(*m_reader).GetTakeListOptions();
    if (!options) {
        if (!silent) {
            SetReadError();
        }
        return nullptr;
    }
    // Guards the static_cast below. The options are still a raw pointer here, so each failure path
    // has to destroy them itself.
    if (!options->IsA(KClassIds::KStreamOptionsFbx)) {
        options->Destroy();
        m_error.SetErrorCode(eUnidentifiedError);
        return nullptr;
    }
    auto* fbxOptions = static_cast<KStreamOptionsFbx*>(options);
    try {
        TakeReadOptions(*fbxOptions);
    } catch (const std::bad_alloc&) {
        options->Destroy();
        m_error.SetErrorCode(eUnidentifiedError);
        return nullptr;
    }
    return fbxOptions;
}

// Takes deep copies, because the options may be destroyed right after while the importer goes on
// answering from its own. It may throw bad_alloc, which ReadOptions catches.
void KFbxImporter::TakeReadOptions(const KStreamOptionsFbx& options) {
    m_takes.clear();
    for (int i = 0; i < options.GetTakeCount(); ++i) {
        m_takes.push_back(std::make_unique<KFbxTakeInfo>(*options.GetTakeInfo(i)));
    }
    if (m_sceneInfo) {
        m_manager->DestroySceneInfo(m_sceneInfo);
        m_sceneInfo = nullptr;
    }
    if (options.m_sceneInfo) {
        m_sceneInfo = m_manager->CreateSceneInfo();
        // A null from the manager is turned into the same exception as a failed allocation, so the
        // caller has one path to handle.
        if (!m_sceneInfo) {
            throw std::bad_alloc();
        }
        m_sceneInfo->Copy(options.m_sceneInfo);
    }
    m_currentTakeName = options.m_currentTakeName;
    m_password = options.m_password;
    // Flag 2 takes option 2, flag 3 takes option 4 and flag 10 takes option 11; option 3 has no
    // import flag.
    for (int flag = 0; flag < kImportFlagCount; ++flag) {
        m_importFlags[flag] = options.GetFlag(OptionOfFlag(flag));
    }
}

// The way back from TakeReadOptions, except for the scene information, which ImportBody copies to
// the scene itself, and option 3, which keeps its value in the options given. A bad_alloc thrown
// here is caught in Import.
void KFbxImporter::FillReadOptions(KStreamOptionsFbx& options) const {
    options.ClearTakes();
    for (const std::unique_ptr<KFbxTakeInfo>& take : m_takes) {
        if (!options.AddTakeInfo(std::make_unique<KFbxTakeInfo>(*take))) {
            throw std::bad_alloc();
        }
    }
    options.m_currentTakeName = m_currentTakeName;
    options.m_password = m_password;
    for (int flag = 0; flag < kImportFlagCount; ++flag) {
        options.SetFlag(OptionOfFlag(flag), m_importFlags[flag]);
    }
}

bool KFbxImporter::EnsureTakeList() {
    if (!IsFbxFormat()) {
        return false;
    }
    if (!m_takeListRead) {
        // The handle destroys the options at the end of the block; what matters has already been
        // copied into the importer. On failure the flag stays false, so the next question tries
        // again.
        OptionsHandle options(ReadOptions(false, false));
        if (!options) {
            return false;
        }
        m_takeListRead = true;
    }
    return true;
}

int KFbxImporter::GetTakeCount() { return EnsureTakeList() ? static_cast<int>(m_takes.size()) : 0; }

// The importer owns the take, and the pointer lasts until the options are read again or the
// importer is reset. Changes made through it reach a later Import without options, since
// FillReadOptions copies these takes.
KFbxTakeInfo* KFbxImporter::GetTakeInfo(int index) {
    if (!EnsureTakeList() || index < 0 || index >= static_cast<int>(m_takes.size())) {
        return nullptr;
    }
    return m_takes[static_cast<size_t>(index)].get();
}

KString KFbxImporter::GetCurrentTakeName() { return EnsureTakeList() ? m_currentTakeName : KString(); }

// -------------------------------------------------------------------------------------------
// Import

bool KFbxImporter::Import(KFbxScene* scene, KStreamOptionsFbx* options) {
    bool ok = false;
    try {
        ok = ImportBody(scene, options);
    } catch (const std::bad_alloc&) {
        m_error.SetErrorCode(eUnidentifiedError);
    }
    // Cleared here too, because an exception skips the same step in ImportBody and would leave a
    // pointer to options already destroyed.
    m_readOptions = nullptr;
    return ok;
}

bool KFbxImporter::ImportBody(KFbxScene* scene, KStreamOptionsFbx* options) {
    OptionsHandle local(KStreamOptionsFbx::Create());
    if (!local) {
        m_error.SetErrorCode(eUnidentifiedError);
        return false;
    }
    if (!m_reader && !OpenReader()) {
        return false;
    }
    // Declared outside the branch so that the options live until the read is over.
    OptionsHandle fromReader;
    if (!options) {
        // Once the take list is read, the importer's own takes and flags are used, with the
        // caller's changes. Otherwise the options are read from the file now and replace those
        // flags.
        if (IsFbxFormat() && m_takeListRead) {
            FillReadOptions(*local);
            options = local.get();
        } else {
            fromReader.reset(ReadOptions(false, false));
            if (!fromReader) {
                return false;
            }
            m_takeListRead = true;
            options = fromReader.get();
        }
    }
    m_readOptions = options;
    const bool ok = m_reader->Read(scene, options);
    // Has to follow Read, which clears the scene before filling it. The scene gets a copy, so the
    // importer's scene information can be destroyed independently.
    if (ok && m_sceneInfo && scene) {
        KFbxSceneInfo* info = scene->GetSceneInfo();
        if (!info) {
            info = m_manager->CreateSceneInfo();
            scene->SetSceneInfo(info);
        }
        if (info) {
            info->Copy(m_sceneInfo);
        }
    }
    // Taken after a failed read as well.
    m_reader->GetStatusText(m_statusText);
    m_readOptions = nullptr;
    if (!ok) {
        // Tested apart because SetReadError would report a wrong password as eUnidentifiedError.
        if (m_reader->GetLastErrorID() == KFbxReader::eWrongPassword) {
            m_error.SetErrorCodeAndMessage(ePasswordError, kPasswordMessage);
        } else {
            SetReadError();
        }
    }
    return ok;
}

// Needs a live m_reader, whose last error it translates.
void KFbxImporter::SetReadError() {
    const int code = m_reader->GetLastErrorID();
    if (code == KFbxReader::eFileCorrupted) {
        // A damaged file says so, and where; a scene keeps what was read of it.
        m_error.SetErrorCodeAndMessage(eFileCorrupted, m_reader->GetLastErrorString());
    } else if (code == KFbxReader::eFileNotOpened) {
        // A file the read needs that does not open (a take file) is named, as at the open.
        m_error.SetErrorCodeAndMessage(eFileNotOpened, m_reader->GetLastErrorString());
    } else {
        m_error.SetErrorCode(eUnidentifiedError);
    }
}

KStreamOptionsFbx* KFbxImporter::GetReadOptionsFromFile(KFbxSceneFile* file) {
    if (!file) {
        m_error.SetErrorCode(eFileNotCreated);
        return nullptr;
    }
    // A temporary reader does the work, so m_reader, the take list and the import flags stay as
    // they are.
    KFbxReaderFbx reader(m_manager, this);
    KStreamOptionsFbx* options = reader.GetReadOptionsFromFile(file, true);
    if (!options) {
        m_error.SetErrorCode(eUnidentifiedError);
    }
    return options;
}

bool KFbxImporter::ImportFromFile(KFbxScene* scene, KStreamOptionsFbx* options, KFbxSceneFile* file) {
    if (!options) {
        m_error.SetErrorCode(eStreamOptionsNotSet);
        return false;
    }
    if (!file) {
        m_error.SetErrorCode(eFileNotCreated);
        return false;
    }
    // This reader opens no file of its own: it reads from the section already selected in the
    // caller's file, or from the main one when none is, and its destructor closes nothing.
    KFbxReaderFbx reader(m_manager, this);
    m_readOptions = options;
    const bool ok = reader.ReadFromFile(scene, options, file);
    reader.GetStatusText(m_statusText);
    m_readOptions = nullptr;
    if (!ok) {
        m_error.SetErrorCode(eUnidentifiedError);
    }
    return ok;
}
