// KFbxIO: what the importer and the exporter share: file name, error table, manager and status reports.
#include "reader/KFbxIO.h"

#include "reader/KStreamOptions.h"

namespace {

// Texts stand in the order of EError, so eFileNotOpened, code 3, has the fourth one. A code added
// to the enum needs its text at the same place: a list that is too short still compiles and leaves
// null pointers at its end.
const char* const kIOMessages[KFbxIO::eErrorCount] = {
    "File is corrupted",
    "File version is not supported yet",
    "File version is not supported anymore",
    "File not opened",
    "File not created",
    "Out of disk space",
    "Uninitialized filename, use method Initialize(kCharPtr pFilename) first",
    "Unidentified error",
    "Index out of range",
    "Password error",
    "Stream options not set",
};

}  // namespace

KFbxIO::KFbxIO(KFbxManager* manager) : m_error(kIOMessages, eErrorCount), m_manager(manager) {}

KFbxIO::~KFbxIO() = default;

bool KFbxIO::SetFileName(const char* fileName) {
    m_fileName = fileName;
    return true;
}

void KFbxIO::ReportStatus(int step, const char* text, const char* detail, float percent) {
    if (!m_readOptions || !m_readOptions->m_statusCallback) {
        return;
    }
    if (!detail || !*detail) {
        m_readOptions->m_statusCallback(step, text ? text : "", percent);  // nothing to join: no copy
        return;
    }
    // With text "Loading" and detail "mesh" the callback gets "Loading - mesh". The joined text is
    // local, so a callback must copy what it keeps after returning.
    KString report(text);
    report += " - ";
    report += detail;
    m_readOptions->m_statusCallback(step, report.Buffer(), percent);
}
