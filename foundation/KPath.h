// Path texts taken apart and put together, and the file deletion and existence tests.
#pragma once

#include "foundation/KString.h"

// Paths are UTF-8 texts of any length. On this platform '/' separates folders and a leading
// '/' makes a path absolute. Names written on Windows also reach these functions: both '/'
// and '\\' separate when a path is cleaned or split, a path whose first component holds ':'
// ("C:\\maps") is a drive path and one that begins with two backslashes is a network path.
// Drive and network paths keep their Windows form ('\\' separators, drive text kept); every
// other path comes out with '/' separators, so it can be handed to the operating system.
// A null text counts as "". Quoted texts in these notes are written with C escapes.

/// Deletes the file `path`; 0 on success, -1 on failure (a folder is not deleted).
int KRemoveFile(const char* path);

/// True when `path` is a file that opens for reading in "rb" mode. False for a null or empty
/// path and for a folder.
bool KFileExists(const char* path);

/// The normal form of `path`: separators unified, runs of them merged, "." dropped, ".."
/// resolved against the component before it. An absolute path stays absolute: "/" and the
/// drive text ("C:" gives "C:\\") or the network prefix ("\\\\") stay in front; an absolute
/// path that climbs above its root cleans to "". A relative path keeps its leading ".." and
/// cleans to "" when nothing is left. No trailing separator except after a root.
KString KPathClean(const char* path);
/// `KPathClean` into `out`.
void KPathClean(KString& out, const char* path);

/// `name` alone when it is absolute (it begins with '/' or two backslashes, or it is a drive
/// path); otherwise `directory`, a '/' when the directory is not empty and does not already end
/// in a separator, and `name`. Either way passed through `KPathClean`.
KString KPathJoin(const char* directory, const char* name);

/// `path` with its extension (from its last '.', when that comes after every separator) cut
/// off, then `suffix` appended; the suffix carries its own dot (".fbm").
KString KPathChangeExtension(const char* path, const char* suffix);

/// The text after the last separator of either kind (all of `path` when it has none); without
/// `keepExtension`, cut at its last '.'.
KString KPathGetFileName(const char* path, bool keepExtension);

/// The text after the last '.', when that '.' comes after every separator; "" otherwise.
KString KPathGetExtension(const char* path);
/// `KPathGetExtension` into `out`.
void KPathGetExtension(KString& out, const char* path);

/// The text before the last '/'; when there is no '/', before the last '\\'; "" when there is
/// neither. A file directly under the root ("/scene.fbx") gives "/".
KString KPathGetDirectory(const char* path);

/// The root, upper-cased: for a drive path everything up to and including the last ':' of its
/// first component; for a path that begins with two equal separators and holds at least
/// three, everything before the fourth separator (all of it when there are exactly three);
/// otherwise "".
KString KPathGetRoot(const char* path);

/// The process's current folder as a full path; "" when it cannot be told.
KString KPathGetCurrentDirectory();

/// `target` relative to the folder `baseDirectory`, with "../" for each level up and '/'
/// between components. Both are first made full paths (a relative one is taken from the
/// current folder); when their roots differ the result is the target's full path. The base's
/// last component counts as a folder only when the base ends in a separator, so pass "dir/".
/// Folder names compare ignoring letter case on drive and network paths only: names on this
/// platform are case-sensitive.
KString KPathGetRelativePath(const char* baseDirectory, const char* target);

/// The folder of `filePath` (the current folder when it has none) made relative to
/// `baseDirectory` by `KPathGetRelativePath`, joined with the file's name by `KPathJoin`.
KString KPathGetRelativeFilePath(const char* baseDirectory, const char* filePath);

namespace detail {
/// True for a drive or network path ("C:\\maps", "\\\\server\\share"): texts this platform's file
/// system cannot reach, which the folder operations refuse rather than hand over.
bool IsWindowsFormPath(const char* path);
}  // namespace detail
