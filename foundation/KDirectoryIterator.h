// KDirectoryIterator: lists a folder's entries, and makes, empties and removes folders.
#pragma once

#include "foundation/KString.h"
#include "platform/KFileSystem.h"

/// Folder paths are UTF-8 and cleaned with `KPathClean` before the file system sees them, so
/// '\\' separators in names from Windows files are read as '/'. Drive and network paths
/// ("C:\\maps") cannot be reached on this platform: every operation refuses them.
class KDirectoryIterator {
public:
    KDirectoryIterator();
    /// Ends an open listing.
    ~KDirectoryIterator();

    KDirectoryIterator(const KDirectoryIterator&) = delete;
    KDirectoryIterator& operator=(const KDirectoryIterator&) = delete;

    /// Ends any open listing, then lists the folder `path` (the current folder when the path
    /// cleans to ""). When the last component holds a '*', it is a pattern ('*' and '?') for the
    /// names of the folder before it. The first matching entry ("." and ".." are entries too) is
    /// then current. False, nothing open, when the folder cannot be listed or nothing matches.
    bool First(const char* path);
    /// Moves to the next entry; false at the end.
    bool Next();
    /// The current entry's name, kept until the next call; "" when there is none.
    const char* GetName() const;
    void Close();

    /// Creates the folder `path` (one level; an existing folder is no error), then `First` on
    /// it. The result is `First`'s: false when the folder neither was made nor existed.
    bool MakeDirectory(const char* path);
    /// Deletes every regular file directly inside the folder `path` (sub-folders, links and other
    /// entries are left alone), then removes the folder. True when the folder was removed. False,
    /// deleting nothing, for an empty path, the root, and any path naming the current folder;
    /// false too when the folder cannot be listed, or is not empty once its files are gone.
    static bool DeleteDirectory(const char* path);
    /// True when the folder cannot be listed or holds nothing but "." and "..".
    static bool IsEmptyDirectory(const char* path);

private:
    platform::DirectoryListing m_listing;
    KString m_name;
};
