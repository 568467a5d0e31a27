// KDirectoryIterator: folder listings and folder upkeep through the platform's file-system layer.
#include "foundation/KDirectoryIterator.h"

#include "foundation/KPath.h"

#include <cstring>

namespace {

bool IsDotEntry(const char* name) { return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0; }

// The folder text the file system is given for `path`, with '/' separators only; with
// `allowPattern`, a last component holding '*' goes to `pattern` instead. False for drive and
// network paths and for an absolute path that climbs above its root.
[[nodiscard]] bool ToSystemFolder(const char* path, bool allowPattern, KString& folder, KString& pattern) {
    pattern.Clear();
    if (!path || detail::IsWindowsFormPath(path)) {
        return false;
    }
    KString cleaned = KPathClean(path);
    if (!cleaned.IsOK()) {
        return false;
    }
    if (cleaned.IsEmpty()) {
        if (path[0] == '/') {
            return false;
        }
        cleaned = ".";
    }
    int slash = cleaned.ReverseFind('/');
    if (allowPattern && cleaned.Find("*", slash + 1) >= 0) {
        pattern = cleaned.Mid(slash + 1);
        folder = slash == 0 ? KString("/") : slash > 0 ? cleaned.Left(slash) : KString(".");
    } else {
        folder = cleaned;
    }
    return folder.IsOK() && pattern.IsOK();
}

}  // namespace

KDirectoryIterator::KDirectoryIterator() : m_listing(), m_name() {}

KDirectoryIterator::~KDirectoryIterator() { Close(); }

bool KDirectoryIterator::First(const char* path) {
    Close();
    KString folder;
    KString pattern;
    if (!ToSystemFolder(path, true, folder, pattern) ||
        !m_listing.Open(folder.Buffer(), pattern.IsEmpty() ? nullptr : pattern.Buffer())) {
        return false;
    }
    if (!m_listing.Next()) {
        Close();
        return false;
    }
    m_name = m_listing.GetName();
    return true;
}

bool KDirectoryIterator::Next() {
    if (!m_listing.Next()) {
        m_name.Clear();
        return false;
    }
    m_name = m_listing.GetName();
    return true;
}

const char* KDirectoryIterator::GetName() const { return m_name.Buffer(); }

void KDirectoryIterator::Close() {
    m_listing.Close();
    m_name.Clear();
}

bool KDirectoryIterator::MakeDirectory(const char* path) {
    KString folder;
    KString pattern;
    if (!ToSystemFolder(path, false, folder, pattern)) {
        return false;
    }
    // Whether it was made shows in the listing that follows.
    platform::MakeDirectory(folder.Buffer());
    return First(path);
}

bool KDirectoryIterator::DeleteDirectory(const char* path) {
    KString folder;
    KString pattern;
    if (!path || !*path || !ToSystemFolder(path, false, folder, pattern)) {
        return false;
    }
    // Emptying the current folder or the root by a slip of an argument is never wanted.
    if (folder == "." || folder == "/") {
        return false;
    }
    platform::SystemText full = platform::GetFullPath(folder.Buffer());
    platform::SystemText current = platform::GetCurrentDirectory();
    if (!full || (current && std::strcmp(full.get(), current.get()) == 0)) {
        return false;
    }

    platform::DirectoryListing listing;
    if (!listing.Open(folder.Buffer(), nullptr)) {
        return false;
    }
    // Entries come in no particular order, so "." and ".." are known by name.
    while (listing.Next()) {
        const char* name = listing.GetName();
        if (IsDotEntry(name)) {
            continue;
        }
        KString entry = folder;
        entry += '/';
        entry += name;
        if (entry.IsOK() && platform::IsRegularFile(entry.Buffer())) {
            platform::RemoveFile(entry.Buffer());
        }
    }
    listing.Close();
    return platform::RemoveDirectory(folder.Buffer());
}

bool KDirectoryIterator::IsEmptyDirectory(const char* path) {
    KString folder;
    KString pattern;
    platform::DirectoryListing listing;
    if (!ToSystemFolder(path, false, folder, pattern) || !listing.Open(folder.Buffer(), nullptr)) {
        return true;
    }
    while (listing.Next()) {
        if (!IsDotEntry(listing.GetName())) {
            return false;
        }
    }
    return true;
}
