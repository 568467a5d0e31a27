// KFbxTempFileList: the process-wide list of media files that reads extracted, and which of them may go.
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <unordered_set>

/// Every file an extraction produced, with whether this process wrote it (only those may ever
/// be deleted). With the keep flag set, as it is from the start, clearing the list deletes
/// nothing: extracted media stay on disk after the program ends.
class KFbxTempFileList {
public:
    /// The process's list, made on first use; it is cleared when the process ends.
    static KFbxTempFileList& Get();

    /// Appends (path, delete flag) unless an entry of that path is there; false when memory
    /// runs out.
    bool Add(const char* path, bool deleteFile);
    /// Drops every entry. Without the keep flag, a file whose delete flag is set is deleted,
    /// and its folder too when that is left empty.
    void Clear();
    /// Event 15 of the library's emitter clears the list; other codes do nothing.
    void OnEvent(int code);

    void SetKeepFiles(bool keep) { m_keep = keep; }
    bool GetKeepFiles() const { return m_keep; }
    int GetCount() const { return static_cast<int>(m_entries.size()); }
    const char* GetPath(int index) const;
    /// False out of range.
    bool GetDeleteFlag(int index) const;

    KFbxTempFileList() = default;
    ~KFbxTempFileList();
    KFbxTempFileList(const KFbxTempFileList&) = delete;
    KFbxTempFileList& operator=(const KFbxTempFileList&) = delete;

private:
    struct Entry {
        std::string m_path;
        bool m_delete;
    };
    bool m_keep = true;
    // In place once added, so that the index below can view their paths.
    std::deque<Entry> m_entries;
    // The entries' paths, so that adding one costs the same however many are there, and a path
    // already listed costs no copy.
    std::unordered_set<std::string_view> m_paths;
};
