// KFbxSceneFile, embedded media: a "Content" value written out as a file, confined to one folder.
#include <cstdio>
#include <new>
#include <string>
#include <utility>

#include "reader/KFbxSceneFile.h"
#include "reader/KFbxTempFileList.h"
#include "foundation/KPath.h"
#include "platform/KFileSystem.h"

namespace {

constexpr size_t kMaxNameLength = 255;

// The last component of a name from the file, or "" when it may not name a file here.
std::string SafeMediaName(const char* given) {
    const KString last = KPathGetFileName(given, true);
    const std::string name(last.Buffer(), static_cast<size_t>(last.GetLen()));
    if (name.empty() || name == "." || name == ".." || name.size() > kMaxNameLength) {
        return std::string();
    }
    for (char c : name) {
        if (c == ':' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            return std::string();
        }
    }
    return name;
}

bool EndsWithSeparator(const std::string& text) {
    return !text.empty() && (text.back() == '/' || text.back() == '\\');
}

}  // namespace

int KFbxSceneFile::WriteNew(const platform::FolderHandle& folder, const std::string& name) {
    std::FILE* out = folder.CreateNewFile(name.c_str());
    if (!out) {
        return 0;  // something of that name is there, or nothing can be made: the caller looks
    }
    // The bytes go out in one write: a stream buffer per file would only cost an allocation.
    std::setvbuf(out, nullptr, _IONBF, 0);
    int count = 0;
    const char* bytes = FieldReadR(&count);
    const bool complete = count > 0 && std::fwrite(bytes, 1, static_cast<size_t>(count), out) == static_cast<size_t>(count);
    const bool closed = std::fclose(out) == 0;
    if (!complete || !closed) {
        // An empty value is not kept, nor is a file cut short by a full disk.
        folder.RemoveFile(name.c_str());
        return count > 0 ? -1 : -2;
    }
    return 1;
}

int KFbxSceneFile::FreeNumber(const std::string& plain, const std::string& folder, const std::string& name) {
    // Paths are never given back within a read, so every number below the one found last time
    // is still taken: the search goes on from there, and N files of one name cost N steps in
    // all instead of N * N / 2.
    int& n = m_extraction->m_freeNumbers[plain];
    while (n == 0 ? m_extraction->m_paths.count(plain) != 0
                  : m_extraction->m_paths.count(folder + std::to_string(n) + "/" + name) != 0) {
        ++n;
    }
    return n;
}

bool KFbxSceneFile::Extract(const std::string& name, const std::string& given, const char* targetFolder,
                            std::string& path, bool& written) {
    written = false;
    if (!m_extraction) {
        m_extraction = std::make_unique<Extraction>();
    }
    auto done = m_extraction->m_extracted.find(given);
    if (done != m_extraction->m_extracted.end()) {
        path = done->second;
        return true;
    }
    std::string folder;
    // A folder the caller names may be reached through a link; the media folder beside the
    // file may not: a file shipped beside a link of that name would have its media written
    // wherever the link points.
    bool followLink = false;
    if (targetFolder && *targetFolder) {
        folder = targetFolder;
        if (!EndsWithSeparator(folder)) {
            folder += "/";
        }
        platform::MakeDirectory(folder.c_str());
        followLink = true;
    } else if (!GetFileName().IsEmpty()) {
        if (!m_extraction->m_besideKnown) {
            const int code = GetLastErrorID();
            const KString fbm = GetEmbeddedMediaFolder(true);
            if (GetLastErrorID() != code) {
                // A folder that cannot be made beside the file sends the media to the temporary one.
                GetError().Clear();
            }
            m_extraction->m_beside = fbm.Buffer();
            m_extraction->m_besideKnown = true;
        }
        folder = m_extraction->m_beside;
    }
    const char* temporary = platform::GetTemporaryFolder();
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (attempt == 1) {
            if (!temporary || folder == temporary) {
                break;
            }
            folder = temporary;
            followLink = false;
        }
        platform::FolderHandle& place = m_extraction->m_held;
        if (!place.IsOpen() || folder != m_extraction->m_heldPath || followLink != m_extraction->m_heldFollowsLink) {
            m_extraction->m_heldPath.clear();
            if (folder.empty() || !place.Open(folder.c_str(), followLink)) {
                continue;  // a link, or no folder: the next place
            }
            m_extraction->m_heldPath = folder;
            m_extraction->m_heldFollowsLink = followLink;
        }
        // Files are made through the open folder, so nothing made in it follows a link.
        std::string candidate = folder + name;
        const int number = FreeNumber(candidate, folder, name);
        platform::FolderHandle numbered;
        if (number > 0 && !numbered.OpenChild(place, std::to_string(number).c_str(), true)) {
            continue;
        }
        const platform::FolderHandle& into = number > 0 ? numbered : place;
        if (number > 0) {
            candidate = folder + std::to_string(number) + "/" + name;
        }
        // A file already there (a file read again) is used as it is, without an attempt to make it.
        const bool there = into.IsRegularFile(name.c_str());
        const int result = there ? 0 : WriteNew(into, name);
        if (result == -2) {
            return false;
        }
        if (result == 1 || there || (result == 0 && into.IsRegularFile(name.c_str()))) {
            written = result == 1;
            m_extraction->m_paths.emplace(candidate, written);
            m_extraction->m_extracted.emplace(given, candidate);
            path = std::move(candidate);
            return true;
        }
        // A link, a folder or an unwritable place: never written through; try the next place.
    }
    return false;
}

bool KFbxSceneFile::ExtractEmbeddedMedia(KString& fileName, KString& relativeFileName, const char* targetFolder,
                                         bool* written) {
    bool wrote = false;
    if (written) {
        *written = false;
    }
    try {
        const std::string given(fileName.Buffer(), static_cast<size_t>(fileName.GetLen()));
        const std::string name = SafeMediaName(given.c_str());
        std::string path;
        if (name.empty() || !Extract(name, given, targetFolder, path, wrote)) {
            return false;
        }
        KFbxTempFileList::Get().Add(path.c_str(), wrote);
        fileName = path.c_str();
        relativeFileName = GetRelativeFileName(path.c_str());
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (written) {
        *written = wrote;
    }
    return true;
}
