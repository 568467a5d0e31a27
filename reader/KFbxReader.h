// KFbxReader: the base of file readers: manager, error table and the operations the importer calls.
#pragma once

#include "foundation/KError.h"
#include "foundation/KString.h"

class KFbxManager;
class KFbxNode;
class KFbxScene;
class KStreamOptions;

namespace detail {
/// The camera resolution a file's header names, kept by the reader and the importer.
struct RenderResolution {
    bool m_present = false;
    KString m_cameraName;
    KString m_mode;
    double m_width = 0.0;
    double m_height = 0.0;

    /// Copies the four values out when present; returns whether they are.
    bool CopyTo(KString& cameraName, KString& mode, double& width, double& height) const {
        if (m_present) {
            cameraName = m_cameraName;
            mode = m_mode;
            width = m_width;
            height = m_height;
        }
        return m_present;
    }
};
}  // namespace detail

/// A reader of one file format. Every failure returns false or null and sets the error.
class KFbxReader {
public:
    /// Codes of the reader's error table.
    enum EError {
        eFileCorrupted = 0,
        eFileVersionNotSupportedYet,
        eFileVersionNotSupportedAnymore,
        eFileNotOpened,
        eFileNotCreated,
        eWrongPassword,
        eStreamOptionsNotSet,
        eUnidentifiedError,
        eErrorCount
    };

    explicit KFbxReader(KFbxManager* manager);
    virtual ~KFbxReader();
    KFbxReader(const KFbxReader&) = delete;
    KFbxReader& operator=(const KFbxReader&) = delete;

    /// Opens the file; false with the error set when it does not open.
    virtual bool FileOpen(const char* fileName) = 0;
    /// Closes the file; false (error 3) when none is open.
    virtual bool FileClose() = 0;
    virtual bool IsFileOpen() = 0;
    /// What the file holds before a read (caller owns it); null on failure.
    virtual KStreamOptions* GetReadOptions(bool parse) = 0;
    /// Reads the file into `scene`; false with the error set on failure.
    virtual bool Read(KFbxScene* scene, KStreamOptions* options) = 0;
    /// True when no two nodes of the subtree of `node` share a name; otherwise false, with
    /// "\n    " and the full name of each clashing name (once each) appended to `text`.
    virtual bool CheckDuplicateNames(KFbxNode* node, KString& text);

    KError& GetError() { return m_error; }
    int GetLastErrorID() const { return m_error.GetErrorCode(); }
    const char* GetLastErrorString() const { return m_error.GetMessage(); }
    void GetStatusText(KString& text) const { text = m_statusText; }
    KFbxManager* GetManager() const { return m_manager; }

protected:
    KFbxManager* m_manager;
    KError m_error;
    KString m_statusText;
};
