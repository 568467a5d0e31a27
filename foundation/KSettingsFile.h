// KSettingsFile: named values from sectioned "[section]" / "key = value" text files.
#pragma once

#include "foundation/KString.h"

#include <cstddef>
#include <memory>

class KStringMap;

/// Reads values from a small settings file in the settings directory, either straight from the
/// file on every query or from a cache of the whole file built at construction.
///
/// A name that begins with '@' denotes a per-computer file: "@Application.txt" on the computer
/// "PC1" is the file "<settings directory>/PC1.Application.txt". Lines are read whole, of any
/// length; ';' starts a comment; a line holding both '[' and ']' is a section header; lines
/// before the first header are ignored. A missing or unreadable file is not an error: queries
/// give the default. Nothing throws.
class KSettingsFile {
public:
    /// Builds the file's path from the settings directory and `name` (null counts as ""). With
    /// `cache`, reads the whole file into the cache at once (see LoadCache).
    explicit KSettingsFile(const char* name, bool cache = false);
    /// With a cache: saves when there are unsaved changes, then frees the cache.
    ~KSettingsFile();

    KSettingsFile(const KSettingsFile&) = delete;
    KSettingsFile& operator=(const KSettingsFile&) = delete;

    /// The value of `key` in `section`, or `defaultValue` when the section, the key or the file
    /// is missing (null when no default was given, or for a null section or key).
    ///
    /// With a cache, names compare ignoring case and the result is the cached text or
    /// `defaultValue` itself. Without a cache, the file is read at each call; section and key
    /// match as prefixes ignoring case ("Numeric" matches "[NumericField]"), and the result is
    /// this object's value buffer, valid until the next query on this object.
    const char* GetValue(const char* section, const char* key, const char* defaultValue = nullptr);

    /// Empties the cache (creating it when there was none) and fills it from the file. Returns
    /// false, with the cache left empty, when the file cannot be opened or memory runs out.
    bool LoadCache();

    /// Writes the cache to the file: the whole text goes to a new file beside it, which then
    /// replaces the old one in one rename. Returns false when there is no cache or any step
    /// fails; the old file is then left as it was and the new one removed.
    bool Save();

    const char* GetPath() const { return m_path.Buffer(); }
    /// The backup path: "backupfile.ini" in the settings directory, with the computer's name in
    /// front for per-computer files.
    const char* GetBackupPath() const { return m_backupPath.Buffer(); }

    /// The process-wide settings directory; empty unless SetSettingsDirectory was called.
    static const char* GetSettingsDirectory();
    /// Replaces the settings directory used by objects constructed afterwards (null counts as
    /// ""). The library never calls it; hosts and tests may.
    static void SetSettingsDirectory(const char* directory);

private:
    void ClearCache();

    KString m_path;
    KString m_backupPath;
    KString m_value;
    std::unique_ptr<KStringMap> m_cache;
    bool m_unsavedChanges = false;
};

/// Writes the computer's name (at most 255 characters) into `buffer` of `size` bytes and returns
/// true. When the name cannot be had or does not fit, writes "?" (cut to fit) and returns false.
bool KGetComputerName(char* buffer, size_t size);
