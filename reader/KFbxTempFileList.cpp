// KFbxTempFileList: the process-wide list of media files that reads extracted, and which of them may go.
#include "reader/KFbxTempFileList.h"

#include <new>

#include "foundation/KPath.h"
#include "platform/KFileSystem.h"

// Keeps a record of media files and removes the flagged ones when it is cleared. Add puts an entry
// in m_entries and indexes its path in m_paths, so a path added twice keeps its first delete flag.
// Clear empties both, on event 15 and from the destructor.
KFbxTempFileList& KFbxTempFileList::Get() {
    static KFbxTempFileList list;
    return list;
}

KFbxTempFileList::~KFbxTempFileList() { Clear(); }

bool KFbxTempFileList::Add(const char* path, bool deleteFile) {
    if (!path) {
        return false;
    }
    try {
        if (m_paths.count(path) != 0) {
            return true;
        }
        m_entries.push_back(Entry{path, deleteFile});
        try {
            // The set must view the string inside the entry, since the caller's path may not
            // outlive the call. If the insert fails, the entry is popped so that both containers
            // list the same paths.
            m_paths.insert(m_entries.back().m_path);
            return true;
        } catch (const std::bad_alloc&) {
            m_entries.pop_back();
        }
    } catch (const std::bad_alloc&) {
    }
    return false;
}

void KFbxTempFileList::Clear() {
    for (const Entry& entry : m_entries) {
        if (m_keep || !entry.m_delete) {
            continue;
        }
        KRemoveFile(entry.m_path.c_str());
        const KString folder = KPathGetDirectory(entry.m_path.c_str());
        if (!folder.IsEmpty()) {
            // Refused unless the folder is empty.
            platform::RemoveDirectory(folder.Buffer());
        }
    }
    m_paths.clear();  // it views the entries' paths
    m_entries.clear();
}

void KFbxTempFileList::OnEvent(int code) {
    if (code == 15) {
        Clear();
    }
}

const char* KFbxTempFileList::GetPath(int index) const {
    return index >= 0 && index < GetCount() ? m_entries[static_cast<size_t>(index)].m_path.c_str() : "";
}

bool KFbxTempFileList::GetDeleteFlag(int index) const {
    return index >= 0 && index < GetCount() && m_entries[static_cast<size_t>(index)].m_delete;
}
