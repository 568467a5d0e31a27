// Files and folders on POSIX: open by UTF-8 name, listings, attributes, paths and a private temp folder.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace platform {

/// Frees a text that this layer allocated.
struct SystemTextDeleter {
    void operator()(char* text) const { std::free(text); }
};

/// A zero-terminated text allocated by this layer; null after a failure.
using SystemText = std::unique_ptr<char, SystemTextDeleter>;

/// Opens a file by its UTF-8 name (names on this platform are UTF-8 already) with a C mode text.
/// A 't' in the mode is dropped: text and binary files are the same here. Null when either
/// argument is null or the file cannot be opened.
std::FILE* OpenFile(const char* name, const char* mode);

/// What a read of a whole file gave.
enum class WholeRead {
    eRead,        ///< read: the block holds the file's bytes, as many as its size gives
    eNotOpened,   ///< the file does not open (or nothing is held)
    eNotRegular,  ///< no regular file (a pipe, a device, a folder): nothing read
    eReadFailed,  ///< the system failed a read: nothing kept
};

/// Reads the whole of the regular file `name` into `data` (a block of at least one byte) and
/// its length into `size`: one open, one status, the reads from that descriptor, no stream and
/// no seek. A file that another program shortens while it is read gives what was read of it;
/// one it lengthens, the length it had when looked at. `data` and `size` are untouched unless
/// the result is `eRead`. Throws std::bad_alloc when the block cannot be had.
WholeRead ReadWholeFile(const char* name, std::unique_ptr<char[]>& data, int64_t& size);

/// Moves the stream's position: origin 0 from the start, 1 from the current position, 2 from
/// the end (end plus offset). False, position unchanged, on failure.
bool SeekFile(std::FILE* stream, int64_t offset, int origin);

/// The stream's 64-bit position, or -1 on failure.
int64_t TellFile(std::FILE* stream);

/// Reads the next line of the stream, its '\n' included, into `*buffer`, grown with realloc as
/// needed (the caller frees it with std::free). Its length; -1 at the end, or on failure with
/// errno ENOMEM or EOVERFLOW.
int64_t ReadLine(std::FILE* stream, char** buffer, size_t* capacity);

/// Writes out the stream's buffer, then cuts or extends (with zero bytes) the file to `size`
/// bytes. False for a null stream, a negative size, or when the file system refuses.
bool SetFileSize(std::FILE* stream, int64_t size);

/// Deletes the file (or symbolic link) `name`; false for a null name or when it fails, as it
/// does for a folder.
bool RemoveFile(const char* name);

/// Creates one folder level with the default permissions. True when it was made or a folder of
/// that name was already there; false otherwise (a missing parent, a file of that name).
bool MakeDirectory(const char* name);

/// Removes an empty folder; false when it is not empty, missing, or may not be removed.
bool RemoveDirectory(const char* name);

/// True when `name` is a folder (a symbolic link to one counts).
bool IsDirectory(const char* name);

/// True when `name` itself is a regular file: a symbolic link is not one, whatever it points to.
bool IsRegularFile(const char* name);

/// True when something of that name exists (a dangling symbolic link included).
bool Exists(const char* name);

/// The process's current folder as an absolute path of any length; null when it cannot be told
/// (the folder was removed, or memory ran out).
SystemText GetCurrentDirectory();

/// The absolute form of a '/'-separated path: a relative one is taken from the current folder,
/// then "." and ".." are resolved by name (".." at the root stays at the root) and runs of '/'
/// are merged. A trailing '/' is kept. The file system is not asked whether the path exists.
/// Null when the path is null, or when a relative path is given and the current folder cannot
/// be told.
SystemText GetFullPath(const char* path);

/// A folder private to this process (mode 0700), made with a unique name under $TMPDIR, else
/// under /tmp, at the first call; every later call gives the same text. The text ends in '/'.
/// At exit the folder is removed when it is empty; anything left in it stays. Null when no
/// folder could be made.
const char* GetTemporaryFolder();

/// A folder held open, in which files and folders are made by name relative to it: neither the
/// folder, once opened, nor anything made in it is reached through a symbolic link, whatever
/// its path comes to name meanwhile. Not copyable; closed with the object.
class FolderHandle {
public:
    FolderHandle() = default;
    ~FolderHandle();
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;

    /// Opens the folder `path` (closing one held before). With `followLink` clear, the last
    /// component of the path must be the folder itself, not a symbolic link to one (links among
    /// the folders the path goes through are followed). False when it is not such a folder.
    bool Open(const char* path, bool followLink);
    /// Opens the folder `name` (one component) inside `parent`, made first when `create` is set
    /// and it is missing; never a symbolic link. False otherwise (this handle then closed).
    bool OpenChild(const FolderHandle& parent, const char* name, bool create);
    bool IsOpen() const { return m_descriptor >= 0; }
    void Close();

    /// Creates the file `name` (one component) in the folder for writing in binary, only when
    /// nothing of that name is there (a symbolic link included, dangling or not; mode 0644).
    /// Null otherwise.
    std::FILE* CreateNewFile(const char* name) const;
    /// True when `name` in the folder is itself a regular file (a symbolic link is not one).
    bool IsRegularFile(const char* name) const;
    /// Removes the file (or symbolic link) `name` from the folder.
    bool RemoveFile(const char* name) const;

private:
    friend class HeldFile;
    int m_descriptor = -1;
};

/// A regular file held open to be read, reached from a held folder without a symbolic link.
/// Its bytes are read from the descriptor opened here (`ReadWhole`), so they are those of the
/// file checked here, whatever its path comes to name meanwhile. Not copyable; closed with the
/// object.
class HeldFile {
public:
    HeldFile() = default;
    ~HeldFile();
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    /// Opens `path` under `folder` for reading (closing one held before). `path` is relative,
    /// made of components separated by '/', none of them "." or ".." and none a symbolic link;
    /// each but the last is a folder, the last a regular file of at most `maxSize` bytes.
    /// Nothing on the way waits or is read: a FIFO, a device or a socket is refused before it
    /// is opened, or right after a non-blocking open should it have been put there meanwhile.
    /// False otherwise (nothing then held).
    bool Open(const FolderHandle& folder, const char* path, int64_t maxSize);
    bool IsOpen() const { return m_descriptor >= 0; }
    void Close();
    /// The file's size in bytes when it was opened; 0 when nothing is held.
    int64_t GetSize() const { return m_size; }
    /// Reads the held file whole from its start, as `ReadWholeFile` reads a file: `eRead`,
    /// `eReadFailed`, or `eNotOpened` when nothing is held. Throws std::bad_alloc when the
    /// block cannot be had.
    WholeRead ReadWhole(std::unique_ptr<char[]>& data, int64_t& size) const;

private:
    int m_descriptor = -1;
    int64_t m_size = 0;
};

/// One listing of a folder's entries, in the order the file system gives them ("." and ".."
/// included). Not copyable; the destructor ends an open listing.
class DirectoryListing {
public:
    DirectoryListing();
    ~DirectoryListing();
    DirectoryListing(const DirectoryListing&) = delete;
    DirectoryListing& operator=(const DirectoryListing&) = delete;

    /// Ends any open listing, then starts listing `folder`. Only names that match `pattern` are
    /// given ('*' any run of characters, '?' one character); a null pattern, "*" and "*.*" take
    /// every name. False when the folder cannot be opened or memory runs out.
    bool Open(const char* folder, const char* pattern);
    /// Moves to the next matching entry; false (and no current entry) at the end.
    bool Next();
    /// Name of the current entry, valid until the next call; "" when there is none.
    const char* GetName() const;
    /// Ends the listing; nothing happens when none is open.
    void Close();
    bool IsOpen() const { return m_directory != nullptr; }

private:
    void* m_directory;
    char* m_pattern;
    const char* m_name;
};

}  // namespace platform
