// Files and folders on POSIX: thin wrappers over stdio, unistd, sys/stat and dirent.
#include "platform/KFileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <system_error>

namespace platform {
namespace {

static_assert(sizeof(off_t) >= sizeof(int64_t), "64-bit file offsets are required");

char* CopyText(const char* text) {
    size_t length = std::strlen(text);
    char* copy = static_cast<char*>(std::malloc(length + 1));
    if (copy) {
        std::memcpy(copy, text, length + 1);
    }
    return copy;
}

// '*' matches any run of characters, '?' one character; everything else matches itself.
// Backtracks only to the last '*', which keeps the match linear in practice.
bool MatchesPattern(const char* pattern, const char* name) {
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*name) {
        if (*pattern == '*') {
            star = pattern++;
            resume = name;
        } else if (*pattern == '?' || (*pattern && *pattern == *name)) {
            ++pattern;
            ++name;
        } else if (star) {
            pattern = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    while (*pattern == '*') {
        ++pattern;
    }
    return *pattern == '\0';
}

bool TakesEveryName(const char* pattern) {
    return !pattern || std::strcmp(pattern, "*") == 0 || std::strcmp(pattern, "*.*") == 0;
}

// A descriptor this code opened, closed when it goes out of scope unless released.
class Descriptor {
public:
    explicit Descriptor(int descriptor = -1) : m_descriptor(descriptor) {}
    ~Descriptor() { Reset(-1); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return m_descriptor; }
    void Reset(int descriptor) {
        if (m_descriptor >= 0) {
            close(m_descriptor);
        }
        m_descriptor = descriptor;
    }
    int Release() {
        const int descriptor = m_descriptor;
        m_descriptor = -1;
        return descriptor;
    }

private:
    int m_descriptor;
};

// Reads the `length` bytes that the regular file open at `descriptor` had when it was looked at,
// from its start whatever the descriptor's position, into a new block (at least one byte). Fewer
// when the file was shortened meanwhile; never more.
WholeRead ReadDescriptor(int descriptor, int64_t length, std::unique_ptr<char[]>& data, int64_t& size) {
    const size_t wanted = static_cast<size_t>(std::max<int64_t>(length, 0));
    // Left uninitialised: every byte kept is read over.
    std::unique_ptr<char[]> block(new char[wanted > 0 ? wanted : 1]);
    size_t done = 0;
    while (done < wanted) {
        const ssize_t got = pread(descriptor, block.get() + done, std::min<size_t>(wanted - done, size_t{1} << 30),
                                  static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return WholeRead::eReadFailed;  // a file that ends here is no file that fails here
        }
        if (got == 0) {
            break;  // shortened while it was read: what was read of it
        }
        done += static_cast<size_t>(got);
    }
    data = std::move(block);
    size = static_cast<int64_t>(done);
    return WholeRead::eRead;
}

bool IsRegularWithin(const struct stat& info, int64_t maxSize) {
    return S_ISREG(info.st_mode) && static_cast<int64_t>(info.st_size) <= maxSize;
}

// Opens the regular file `path` (relative, '/'-separated) under the folder `folder` for
// reading, one component at a time from the folder before, never through a link, "." or "..";
// `info` then describes it. -1 when refused.
int OpenRegularFileAt(int folder, const char* path, int64_t maxSize, struct stat& info) {
    const size_t pathLength = std::strlen(path);
    if (pathLength == 0 || path[0] == '/' || path[pathLength - 1] == '/') {
        return -1;  // absolute, or naming a folder
    }
    Descriptor inner;  // the folder reached so far, when it is not `folder` itself
    const char* p = path;
    for (;;) {
        const char* start = p;
        while (*p && *p != '/') {
            ++p;
        }
        const size_t length = static_cast<size_t>(p - start);
        char component[256];
        if (length == 0 || length >= sizeof component) {
            return -1;  // no name, or longer than a file system takes
        }
        std::memcpy(component, start, length);
        component[length] = '\0';
        if (std::strcmp(component, ".") == 0 || std::strcmp(component, "..") == 0) {
            return -1;
        }
        while (*p == '/') {
            ++p;
        }
        const int at = inner.Get() >= 0 ? inner.Get() : folder;
        if (*p) {
            inner.Reset(openat(at, component, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
            if (inner.Get() < 0) {
                return -1;
            }
            continue;
        }
        // Looked at before it is opened, so that no device is ever opened; looked at again once
        // open, in case something else was put there in between (the open itself never waits).
        if (fstatat(at, component, &info, AT_SYMLINK_NOFOLLOW) != 0 || !IsRegularWithin(info, maxSize)) {
            return -1;
        }
        Descriptor file(openat(at, component, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (file.Get() < 0 || fstat(file.Get(), &info) != 0 || !IsRegularWithin(info, maxSize)) {
            return -1;
        }
        return file.Release();
    }
}


char* g_temporaryFolder = nullptr;

void RemoveTemporaryFolderWhenEmpty() {
    if (g_temporaryFolder) {
        rmdir(g_temporaryFolder);  // fails, harmlessly, when anything is left inside
    }
}

char* MakeTemporaryFolder() {
    const char* bases[] = {std::getenv("TMPDIR"), "/tmp"};
    for (const char* base : bases) {
        // A relative $TMPDIR would make the folder's text depend on the current folder.
        if (!base || base[0] != '/') {
            continue;
        }
        try {
            std::string folder = base;
            folder += folder.back() == '/' ? "velmora-XXXXXX" : "/velmora-XXXXXX";
            if (mkdtemp(folder.data())) {
                return CopyText((folder + '/').c_str());
            }
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }
    return nullptr;
}

}  // namespace

FolderHandle::~FolderHandle() { Close(); }

void FolderHandle::Close() {
    if (m_descriptor >= 0) {
        close(m_descriptor);
        m_descriptor = -1;
    }
}

bool FolderHandle::Open(const char* path, bool followLink) {
    Close();
    if (!path) {
        return false;
    }
    try {
        // A trailing '/' would make the system resolve a link in the last component after all.
        std::string name = path;
        while (name.size() > 1 && name.back() == '/') {
            name.pop_back();
        }
        m_descriptor = open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return m_descriptor >= 0;
}

bool FolderHandle::OpenChild(const FolderHandle& parent, const char* name, bool create) {
    Close();
    if (!name || parent.m_descriptor < 0) {
        return false;
    }
    if (create && mkdirat(parent.m_descriptor, name, 0777) != 0 && errno != EEXIST) {
        return false;
    }
    m_descriptor = openat(parent.m_descriptor, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    return m_descriptor >= 0;
}

std::FILE* FolderHandle::CreateNewFile(const char* name) const {
    const int descriptor = name && m_descriptor >= 0
                               ? openat(m_descriptor, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644)
                               : -1;
    if (descriptor < 0) {
        return nullptr;
    }
    std::FILE* stream = fdopen(descriptor, "wb");
    if (!stream) {
        close(descriptor);
        unlinkat(m_descriptor, name, 0);
    }
    return stream;
}

bool FolderHandle::IsRegularFile(const char* name) const {
    struct stat info;
    return name && m_descriptor >= 0 && fstatat(m_descriptor, name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISREG(info.st_mode);
}

bool FolderHandle::RemoveFile(const char* name) const {
    return name && m_descriptor >= 0 && unlinkat(m_descriptor, name, 0) == 0;
}

HeldFile::~HeldFile() { Close(); }

void HeldFile::Close() {
    if (m_descriptor >= 0) {
        close(m_descriptor);
        m_descriptor = -1;
    }
    m_size = 0;
}

bool HeldFile::Open(const FolderHandle& folder, const char* path, int64_t maxSize) {
    Close();
    if (!path || folder.m_descriptor < 0) {
        return false;
    }
    struct stat info;
    const int descriptor = OpenRegularFileAt(folder.m_descriptor, path, maxSize, info);
    if (descriptor < 0) {
        return false;
    }
    m_descriptor = descriptor;
    m_size = static_cast<int64_t>(info.st_size);
    return true;
}

WholeRead HeldFile::ReadWhole(std::unique_ptr<char[]>& data, int64_t& size) const {
    return m_descriptor >= 0 ? ReadDescriptor(m_descriptor, m_size, data, size) : WholeRead::eNotOpened;
}

std::FILE* OpenFile(const char* name, const char* mode) {
    if (!name || !mode) {
        return nullptr;
    }
    // Modes are a handful of letters; a longer one is no mode at all.
    char systemMode[16];
    size_t length = 0;
    for (const char* p = mode; *p; ++p) {
        if (*p == 't') {
            continue;
        }
        if (length + 1 >= sizeof systemMode) {
            return nullptr;
        }
        systemMode[length++] = *p;
    }
    systemMode[length] = '\0';
    return std::fopen(name, systemMode);
}

WholeRead ReadWholeFile(const char* name, std::unique_ptr<char[]>& data, int64_t& size) {
    // Not blocking: a pipe opened here must not wait for a writer before it is turned away.
    Descriptor file(name ? open(name, O_RDONLY | O_CLOEXEC | O_NONBLOCK) : -1);
    struct stat status;
    if (file.Get() < 0) {
        return WholeRead::eNotOpened;
    }
    if (fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0) {
        return WholeRead::eNotRegular;
    }
    return ReadDescriptor(file.Get(), static_cast<int64_t>(status.st_size), data, size);
}

bool SeekFile(std::FILE* stream, int64_t offset, int origin) {
    if (!stream) {
        return false;
    }
    int whence = origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET;
    return fseeko(stream, static_cast<off_t>(offset), whence) == 0;
}

int64_t TellFile(std::FILE* stream) {
    if (!stream) {
        return -1;
    }
    return static_cast<int64_t>(ftello(stream));
}

int64_t ReadLine(std::FILE* stream, char** buffer, size_t* capacity) {
    return getline(buffer, capacity, stream);
}

bool SetFileSize(std::FILE* stream, int64_t size) {
    if (!stream || size < 0) {
        return false;
    }
    if (std::fflush(stream) != 0) {
        return false;
    }
    int descriptor = fileno(stream);
    return descriptor >= 0 && ftruncate(descriptor, static_cast<off_t>(size)) == 0;
}

bool RemoveFile(const char* name) { return name && unlink(name) == 0; }

bool MakeDirectory(const char* name) {
    if (!name) {
        return false;
    }
    if (mkdir(name, 0777) == 0) {
        return true;
    }
    return errno == EEXIST && IsDirectory(name);
}

bool RemoveDirectory(const char* name) { return name && rmdir(name) == 0; }

bool IsDirectory(const char* name) {
    struct stat info;
    return name && stat(name, &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsRegularFile(const char* name) {
    struct stat info;
    return name && lstat(name, &info) == 0 && S_ISREG(info.st_mode);
}

bool Exists(const char* name) {
    struct stat info;
    return name && lstat(name, &info) == 0;
}

SystemText GetCurrentDirectory() {
    std::error_code error;
    try {
        const std::string current = std::filesystem::current_path(error).string();
        // An unreachable folder is reported without a leading '/'.
        return SystemText(!error && !current.empty() && current[0] == '/' ? CopyText(current.c_str()) : nullptr);
    } catch (const std::bad_alloc&) {
        return SystemText();
    }
}

SystemText GetFullPath(const char* path) {
    if (!path) {
        return SystemText();
    }
    try {
        std::filesystem::path full(path);
        if (full.is_relative()) {
            SystemText current = GetCurrentDirectory();
            if (!current) {
                return SystemText();
            }
            full = std::filesystem::path(current.get()) / full;
        }
        // By name alone; a trailing '/' stays only where the path gave one.
        std::string text = full.lexically_normal().string();
        if (text.size() > 1 && text.back() == '/') {
            text.pop_back();
        }
        if (text.size() > 1 && path[0] != '\0' && path[std::strlen(path) - 1] == '/') {
            text += '/';
        }
        return SystemText(CopyText(text.c_str()));
    } catch (const std::bad_alloc&) {
        return SystemText();
    }
}

const char* GetTemporaryFolder() {
    // Made once; a static initialised on first use is safe even when several threads ask.
    static const char* folder = [] {
        g_temporaryFolder = MakeTemporaryFolder();
        if (g_temporaryFolder) {
            std::atexit(RemoveTemporaryFolderWhenEmpty);
        }
        return g_temporaryFolder;
    }();
    return folder;
}

DirectoryListing::DirectoryListing() : m_directory(nullptr), m_pattern(nullptr), m_name(nullptr) {}

DirectoryListing::~DirectoryListing() { Close(); }

bool DirectoryListing::Open(const char* folder, const char* pattern) {
    Close();
    if (!folder) {
        return false;
    }
    if (!TakesEveryName(pattern)) {
        m_pattern = CopyText(pattern);
        if (!m_pattern) {
            return false;
        }
    }
    m_directory = opendir(folder);
    if (!m_directory) {
        Close();
        return false;
    }
    return true;
}

bool DirectoryListing::Next() {
    m_name = nullptr;
    if (!m_directory) {
        return false;
    }
    while (const dirent* entry = readdir(static_cast<DIR*>(m_directory))) {
        if (!m_pattern || MatchesPattern(m_pattern, entry->d_name)) {
            m_name = entry->d_name;
            return true;
        }
    }
    return false;
}

const char* DirectoryListing::GetName() const { return m_name ? m_name : ""; }

void DirectoryListing::Close() {
    if (m_directory) {
        closedir(static_cast<DIR*>(m_directory));
        m_directory = nullptr;
    }
    std::free(m_pattern);
    m_pattern = nullptr;
    m_name = nullptr;
}

}  // namespace platform
