// KFbxImporter: reads a named file into a scene through the reader of its format; version, takes and errors.
#pragma once

#include <memory>
#include <vector>

#include "reader/KFbxIO.h"
#include "reader/KFbxReader.h"

class KFbxScene;
class KFbxSceneFile;
class KFbxSceneInfo;
class KFbxTakeInfo;
class KStreamOptionsFbx;

/// The entry point of reading: made by `KFbxManager::CreateImporter`, given a format and a
/// path (`Initialize`, which opens the file through its reader and keeps it open), asked for
/// the version and the takes, then `Import` into a scene. Every failure returns false, null, 0
/// or the empty text and leaves its code in the error (9 for a password-protected file).
class KFbxImporter : public KFbxIO {
public:
    static constexpr int kImportFlagCount = 11;
    /// File formats: the three FBX forms; 3 to 5 are formats this library does not read.
    static constexpr int kFormatFbxBinary = 0;
    static constexpr int kFormatFbxAscii = 1;
    static constexpr int kFormatFbxEncrypted = 2;

    explicit KFbxImporter(KFbxManager* manager);
    /// Closes the file and deletes the reader and the take list.
    ~KFbxImporter() override;

    void SetFileFormat(int format) { m_format = format; }
    int GetFileFormat() const { return m_format; }

    /// Reset, keep the path, open it. False with 6 for an empty path, the file layer's code 0
    /// to 3 (else 7) with its text when it does not open, 7 for a format this library does
    /// not read.
    bool Initialize(const char* fileName) override;
    /// The file's version; a major of 1 to 4 is given as 5.0.0.
    void GetFileVersion(int& major, int& minor, int& revision) const;
    /// The takes, read from the file on the first question (0, null, "" when that fails).
    int GetTakeCount();
    /// Null outside 0 to count - 1.
    KFbxTakeInfo* GetTakeInfo(int index);
    KString GetCurrentTakeName();
    /// Import flag `index` (0 to 10; others are ignored).
    void SetImportOption(int index, bool value);
    bool GetImportOption(int index) const;
    /// Reads the file into `scene` with `options`, or, when null, the importer's take list and
    /// flags (the file's own defaults when no take question came first). False with 9 for a
    /// password-protected file, 0 with the reader's text for a damaged file (the scene keeps
    /// what was read), 3 with it for a take file that does not open, 7 for any other failure.
    bool Import(KFbxScene* scene, KStreamOptionsFbx* options = nullptr);
    /// The file's read options (the caller ends them with `Destroy`); null with the error set.
    KStreamOptionsFbx* GetReadOptions(bool silent);
    /// Read options of an external scene file already open and positioned; null with 4 for no
    /// file, 7 when they cannot be built.
    KStreamOptionsFbx* GetReadOptionsFromFile(KFbxSceneFile* file);
    /// Reads an external scene file where it stands; false with 10 for no options, 4 for no
    /// file, 7 when the read fails.
    bool ImportFromFile(KFbxScene* scene, KStreamOptionsFbx* options, KFbxSceneFile* file);
    /// The camera resolution named by the file's header; false when none.
    bool GetDefaultRenderResolution(KString& cameraName, KString& mode, double& width, double& height) const {
        return m_renderResolution.CopyTo(cameraName, mode, width, height);
    }
    /// The scene information of the file (the manager's), null when none.
    KFbxSceneInfo* GetSceneInfo() const { return m_sceneInfo; }

private:
    bool OpenReader();
    void DestroyReader();
    void Reset();
    // The read options taken in; without `counts` the content counts, which the importer
    // keeps nothing of, are not gathered.
    KStreamOptionsFbx* ReadOptions(bool silent, bool counts);
    void FillReadOptions(KStreamOptionsFbx& options) const;
    void TakeReadOptions(const KStreamOptionsFbx& options);
    bool ImportBody(KFbxScene* scene, KStreamOptionsFbx* options);
    bool IsFbxFormat() const { return m_format >= kFormatFbxBinary && m_format <= kFormatFbxEncrypted; }
    // The take list, read on first use; false when it cannot be.
    bool EnsureTakeList();
    // After the reader failed to give options or to read: code 0 with the reader's text for a
    // damaged file, 3 with it for a file that did not open (a take file), else 7.
    void SetReadError();

    int m_format = kFormatFbxBinary;
    std::unique_ptr<KFbxReader> m_reader;
    bool m_takeListRead = false;
    KString m_password;
    std::vector<std::unique_ptr<KFbxTakeInfo>> m_takes;
    KFbxSceneInfo* m_sceneInfo = nullptr;  // the manager's
    KString m_currentTakeName;
    bool m_importFlags[kImportFlagCount];
    int m_major = 0;
    int m_minor = 0;
    int m_revision = 0;
    detail::RenderResolution m_renderResolution;
};
