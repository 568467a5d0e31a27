// KFbxIO: what the importer and the exporter share: file name, error table, manager and status reports.
#pragma once

#include "foundation/KError.h"
#include "foundation/KString.h"

class KFbxManager;
class KStreamOptionsFbx;

/// The base of the importer and the exporter. Nothing here clears the error: the last
/// failure's code stays until another failure replaces it.
class KFbxIO {
public:
    /// Codes of the I/O error table.
    enum EError {
        eFileCorrupted = 0,
        eFileVersionNotSupportedYet,
        eFileVersionNotSupportedAnymore,
        eFileNotOpened,
        eFileNotCreated,
        eOutOfDiskSpace,
        eUninitializedFilename,
        eUnidentifiedError,
        eIndexOutOfRange,
        ePasswordError,
        eStreamOptionsNotSet,
        eErrorCount
    };

    explicit KFbxIO(KFbxManager* manager);
    virtual ~KFbxIO();
    KFbxIO(const KFbxIO&) = delete;
    KFbxIO& operator=(const KFbxIO&) = delete;

    /// Keeps the file name (the base only stores it); true.
    virtual bool Initialize(const char* fileName) { return SetFileName(fileName); }
    /// A copy of the file name.
    virtual KString GetFileName() const { return m_fileName; }
    /// While a read runs, passes (step, text + " - " + detail when detail is not empty,
    /// percent) to the read options' status callback; nothing otherwise.
    virtual void ReportStatus(int step, const char* text, const char* detail, float percent);

    /// Stores the text; true.
    bool SetFileName(const char* fileName);
    /// The last error's code; -1 when none.
    int GetLastErrorID() const { return m_error.GetErrorCode(); }
    const char* GetLastErrorString() const { return m_error.GetMessage(); }
    KError& GetError() { return m_error; }
    KFbxManager* GetManager() const { return m_manager; }
    const KString& GetStatusText() const { return m_statusText; }

protected:
    KError m_error;
    KString m_fileName;
    KFbxManager* m_manager;
    KStreamOptionsFbx* m_readOptions = nullptr;  // set only while a read runs; not owned
    KString m_statusText;
};
