// Path texts: cleaning, joining, splitting and relative paths over both separator forms.
#include "foundation/KPath.h"

#include "foundation/KArray.h"
#include "platform/KFileSystem.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace {

// Which kind of path a text is. Posix and Relative paths are this platform's own; Drive and
// Network paths come from files written on Windows and keep their form.
enum class PathForm { Relative, Posix, Drive, Network };

struct Token {
    int start;
    int length;
};

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

const char* OrEmpty(const char* text) { return text ? text : ""; }

PathForm Classify(const char* path) {
    if (path[0] == '/') {
        return PathForm::Posix;
    }
    if (path[0] == '\\' && path[1] == '\\') {
        return PathForm::Network;
    }
    // A ':' in a later component is an ordinary character of a name on this platform.
    const char* p = path;
    while (IsSeparator(*p)) {
        ++p;
    }
    for (; *p && !IsSeparator(*p); ++p) {
        if (*p == ':') {
            return PathForm::Drive;
        }
    }
    return PathForm::Relative;
}

bool IsWindowsForm(PathForm form) { return form == PathForm::Drive || form == PathForm::Network; }

bool EndsWithSeparator(const char* path) {
    size_t length = std::strlen(path);
    return length > 0 && IsSeparator(path[length - 1]);
}

// The next run of non-separators from `p` on, which `p` then passes; `count` is 0 at the end.
const char* NextComponent(const char*& p, int& count) {
    while (IsSeparator(*p)) {
        ++p;
    }
    const char* start = p;
    while (*p && !IsSeparator(*p)) {
        ++p;
    }
    count = static_cast<int>(p - start);
    return start;
}

// The runs of non-separators of `path` from `from` on; false when memory runs out.
[[nodiscard]] bool Split(const char* path, int from, KArray<Token>& tokens) {
    int count = 0;
    const char* p = path + from;
    for (const char* start = NextComponent(p, count); count > 0; start = NextComponent(p, count)) {
        if (tokens.Add(Token{static_cast<int>(start - path), count}) < 0) {
            return false;
        }
    }
    return true;
}

bool SameComponent(const char* a, const Token& ta, const char* b, const Token& tb, bool ignoreCase) {
    auto same = [ignoreCase](char ca, char cb) {
        return ignoreCase ? detail::FoldAscii(ca) == detail::FoldAscii(cb) : ca == cb;
    };
    return ta.length == tb.length && std::equal(a + ta.start, a + ta.start + ta.length, b + tb.start, same);
}

void AppendToken(KString& out, const char* path, const Token& token) {
    out += KString(path + token.start, token.length);
}

// Index of the last separator of either form in `path`, or -1.
int LastSeparator(const char* path) {
    int last = -1;
    for (int i = 0; path[i]; ++i) {
        last = IsSeparator(path[i]) ? i : last;
    }
    return last;
}

// The full path of `path`: drive and network paths are already rooted and are only cleaned;
// this platform's paths go to the platform layer with '\\' read as a separator. A trailing
// separator is kept, since it marks the last component as a folder. False when the path climbs
// above its root, the current folder cannot be told, or memory runs out.
[[nodiscard]] bool MakeFullPath(const char* path, KString& out) {
    PathForm form = Classify(path);
    if (IsWindowsForm(form)) {
        out = KPathClean(path);
        if (out.IsEmpty()) {
            return false;
        }
        if (EndsWithSeparator(path) && !EndsWithSeparator(out.Buffer())) {
            out += '\\';
        }
        return out.IsOK();
    }
    KString system(path);
    for (int i = 0; i < system.GetLen(); ++i) {
        if (system[i] == '\\') {
            system[i] = '/';
        }
    }
    platform::SystemText full = platform::GetFullPath(system.Buffer());
    if (!system.IsOK() || !full) {
        return false;
    }
    out = full.get();
    return out.IsOK();
}

}  // namespace

namespace detail {

bool IsWindowsFormPath(const char* path) { return IsWindowsForm(Classify(OrEmpty(path))); }

}  // namespace detail

int KRemoveFile(const char* path) { return platform::RemoveFile(path) ? 0 : -1; }

bool KFileExists(const char* path) {
    if (!path || !*path || platform::IsDirectory(path)) {
        return false;
    }
    std::FILE* file = platform::OpenFile(path, "rb");
    if (!file) {
        return false;
    }
    std::fclose(file);
    return true;
}

KString KPathClean(const char* path) {
    path = OrEmpty(path);
    const PathForm form = Classify(path);
    // Built in one buffer, which a cleaned path never outgrows by more than its root's separator:
    // the result is then the only allocation, and short paths have none.
    const size_t size = std::strlen(path) + 2;
    char stack[256];
    std::unique_ptr<char[]> heap(size > sizeof stack ? new (std::nothrow) char[size] : nullptr);
    char* out = size > sizeof stack ? heap.get() : stack;
    if (!out) {
        return KString(nullptr);
    }
    const char separator = IsWindowsForm(form) ? '\\' : '/';
    int length = form == PathForm::Network ? 2 : form == PathForm::Posix ? 1 : 0;
    std::memset(out, separator, static_cast<size_t>(length));
    const char* p = path;
    int count = 0;
    if (form == PathForm::Drive) {
        // The drive text is the first component, whatever else it holds.
        const char* drive = NextComponent(p, count);
        std::memcpy(out, drive, static_cast<size_t>(count));
        length = count;
        out[length++] = '\\';
    }
    const int root = length;
    int kept = 0;
    int leadingUps = 0;
    for (const char* start = NextComponent(p, count); count > 0; start = NextComponent(p, count)) {
        const bool up = count == 2 && start[0] == '.' && start[1] == '.';
        if (count == 1 && start[0] == '.') {
            continue;
        }
        if (up && kept > 0) {
            --kept;  // the last kept component leaves with the separator before it
            while (length > root && out[length - 1] != separator) {
                --length;
            }
            length -= length > root ? 1 : 0;
            continue;
        }
        leadingUps += up ? 1 : 0;
        if (up && form != PathForm::Relative) {
            continue;
        }
        if (length > root) {
            out[length++] = separator;
        }
        std::memcpy(out + length, start, static_cast<size_t>(count));
        length += count;
        kept += up ? 0 : 1;
    }
    if (form != PathForm::Relative && leadingUps > 0) {
        return KString();  // above the root: there is no such path
    }
    return KString(out, length);
}

void KPathClean(KString& out, const char* path) { out = KPathClean(path); }

KString KPathJoin(const char* directory, const char* name) {
    directory = OrEmpty(directory);
    name = OrEmpty(name);
    if (Classify(name) != PathForm::Relative || !*directory) {
        // No separator in front of a name joined to nothing: "/name" would be absolute here.
        return KPathClean(name);
    }
    KString joined(directory);
    if (!EndsWithSeparator(directory)) {
        joined += '/';
    }
    joined += name;
    if (!joined.IsOK()) {
        return joined;
    }
    return KPathClean(joined.Buffer());
}

KString KPathChangeExtension(const char* path, const char* suffix) {
    KString result(OrEmpty(path));
    int dot = result.ReverseFind('.');
    if (dot >= 0 && dot > LastSeparator(result.Buffer())) {
        result = result.Left(dot);
    }
    result += OrEmpty(suffix);
    return result;
}

KString KPathGetFileName(const char* path, bool keepExtension) {
    path = OrEmpty(path);
    const char* name = path + LastSeparator(path) + 1;
    const char* dot = keepExtension ? nullptr : std::strrchr(name, '.');
    return dot ? KString(name, static_cast<int>(dot - name)) : KString(name);
}

KString KPathGetExtension(const char* path) {
    path = OrEmpty(path);
    const char* dot = std::strrchr(path, '.');
    return dot && dot - path > LastSeparator(path) ? KString(dot + 1) : KString();
}

void KPathGetExtension(KString& out, const char* path) { out = KPathGetExtension(path); }

KString KPathGetDirectory(const char* path) {
    path = OrEmpty(path);
    const char* slash = std::strrchr(path, '/');
    if (slash == path) {
        return KString("/");  // the root is a folder too; "" would mean the current one
    }
    const char* end = slash ? slash : std::strrchr(path, '\\');
    return end ? KString(path, static_cast<int>(end - path)) : KString();
}

KString KPathGetRoot(const char* path) {
    path = OrEmpty(path);
    KString whole(path);
    if (Classify(path) == PathForm::Drive) {
        int end = 0;
        while (IsSeparator(path[end])) {
            ++end;
        }
        int lastColon = -1;
        for (; path[end] && !IsSeparator(path[end]); ++end) {
            if (path[end] == ':') {
                lastColon = end;
            }
        }
        return whole.Left(lastColon + 1).Upper();
    }
    if (IsSeparator(path[0]) && path[1] == path[0]) {
        int separators = 0;
        for (int i = 0; path[i]; ++i) {
            if (IsSeparator(path[i]) && ++separators == 4) {
                return whole.Left(i).Upper();
            }
        }
        if (separators == 3) {
            return whole.Upper();
        }
    }
    return KString();
}

KString KPathGetCurrentDirectory() {
    platform::SystemText current = platform::GetCurrentDirectory();
    return current ? KString(current.get()) : KString();
}

KString KPathGetRelativePath(const char* baseDirectory, const char* target) {
    baseDirectory = OrEmpty(baseDirectory);
    target = OrEmpty(target);
    KString base;
    KString full;
    if (!MakeFullPath(baseDirectory, base) || !MakeFullPath(target, full)) {
        return KString(target);
    }
    KString root = KPathGetRoot(full.Buffer());
    if (KPathGetRoot(base.Buffer()) != root) {
        return full;
    }

    KArray<Token> baseParts;
    KArray<Token> targetParts;
    if (!Split(base.Buffer(), root.GetLen(), baseParts) ||
        !Split(full.Buffer(), root.GetLen(), targetParts)) {
        return KString(nullptr);
    }
    // Without a trailing separator the last component is a file name, not a folder.
    int baseFolders = baseParts.GetCount();
    if (baseFolders > 0 && !EndsWithSeparator(base.Buffer())) {
        --baseFolders;
    }
    int targetFolders = targetParts.GetCount();
    bool hasName = targetFolders > 0 && !EndsWithSeparator(full.Buffer());
    if (hasName) {
        --targetFolders;
    }

    bool ignoreCase = IsWindowsForm(Classify(full.Buffer()));
    int common = 0;
    while (common < baseFolders && common < targetFolders &&
           SameComponent(base.Buffer(), baseParts[common], full.Buffer(), targetParts[common], ignoreCase)) {
        ++common;
    }

    KString result;
    for (int i = common; i < baseFolders; ++i) {
        result += "../";
    }
    for (int i = common; i < targetFolders; ++i) {
        AppendToken(result, full.Buffer(), targetParts[i]);
        result += '/';
    }
    if (hasName) {
        AppendToken(result, full.Buffer(), targetParts[targetFolders]);
    }
    return result;
}

KString KPathGetRelativeFilePath(const char* baseDirectory, const char* filePath) {
    filePath = OrEmpty(filePath);
    KString folder = KPathGetDirectory(filePath);
    if (folder.IsEmpty()) {
        folder = KPathGetCurrentDirectory();
    }
    KString relative = KPathGetRelativePath(baseDirectory, folder.Buffer());
    return KPathJoin(relative.Buffer(), KPathGetFileName(filePath, true).Buffer());
}
