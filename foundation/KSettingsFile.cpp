// KSettingsFile: named values from sectioned "[section]" / "key = value" text files.
#include "foundation/KSettingsFile.h"
#include "foundation/KString.h"
#include "foundation/KStringMap.h"
#include "platform/KComputerName.h"
#include "platform/KFileSystem.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>

namespace {

// Any byte below '!' (space and the control characters) is white space in a settings file.
// Bytes from 0x80 up are text, whatever the signedness of char.
bool IsBlank(char c) { return static_cast<unsigned char>(c) < '!'; }

// The characters a cached line may start with before its text.
bool IsLeadingBlank(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

// What stands between a key and its value.
bool IsBlankOrEquals(char c) { return IsBlank(c) || c == '='; }

// The end of [begin, end) without the blanks that close it.
const char* TrimBlanks(const char* begin, const char* end) {
    return std::find_if_not(std::make_reverse_iterator(end), std::make_reverse_iterator(begin), IsBlank).base();
}

// Whether [begin, end) begins with the whole of `prefix`, ignoring ASCII case.
bool BeginsWithNoCase(const char* begin, const char* end, const char* prefix) {
    for (; *prefix; ++prefix, ++begin) {
        if (begin == end || detail::FoldAscii(*begin) != detail::FoldAscii(*prefix)) {
            return false;
        }
    }
    return true;
}

const char* FindChar(const char* begin, const char* end, char c) {
    return static_cast<const char*>(std::memchr(begin, c, static_cast<size_t>(end - begin)));
}

// Reads a file line by line, each line whole whatever its length, without its '\n'.
class LineReader {
public:
    explicit LineReader(std::FILE* file) : m_file(file) {}
    ~LineReader() { std::free(m_buffer); }
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    enum Result { kLine, kEnd, kFailed };

    // kFailed when memory runs out or a line would not fit an int length.
    Result Next() {
        errno = 0;
        const int64_t length = platform::ReadLine(m_file, &m_buffer, &m_capacity);
        if (length < 0) {
            return errno == ENOMEM || errno == EOVERFLOW ? kFailed : kEnd;
        }
        m_length = static_cast<size_t>(length) - (m_buffer[length - 1] == '\n' ? 1 : 0);
        return m_length < static_cast<size_t>(INT_MAX) - 1 ? kLine : kFailed;
    }

    const char* Begin() const { return m_buffer; }
    const char* End() const { return m_buffer + m_length; }

private:
    std::FILE* m_file;
    char* m_buffer = nullptr;
    size_t m_capacity = 0;
    size_t m_length = 0;
};

// Writes every section, then its keys, in the maps' sorted orders. False when a write fails.
[[nodiscard]] bool WriteSections(std::FILE* file, KStringMap& sections) {
    for (int i = 0; i < sections.GetCount(); ++i) {
        const char* section = nullptr;
        KStringMap* keys = static_cast<KStringMap*>(sections.GetAt(i, &section));
        if ((i > 0 && std::fputs("\n", file) == EOF) || std::fputs("[", file) == EOF ||
            std::fputs(section, file) == EOF || std::fputs("]\n", file) == EOF) {
            return false;
        }
        for (int k = 0; k < keys->GetCount(); ++k) {
            const char* key = nullptr;
            const char* value = static_cast<const char*>(keys->GetAt(k, &key));
            if (std::fputs(key, file) == EOF || std::fputs(" = ", file) == EOF ||
                std::fputs(value, file) == EOF || std::fputs("\n", file) == EOF) {
                return false;
            }
        }
    }
    return true;
}

// Kept for the life of the process, so that objects built during static destruction still
// find it.
KString& SettingsDirectory() {
    static KString* directory = new (std::nothrow) KString();
    static KString fallback;  // only when the allocation above failed
    return directory ? *directory : fallback;
}

}  // namespace

KSettingsFile::KSettingsFile(const char* name, bool cache) {
    if (!name) {
        name = "";
    }
    const KString directory(GetSettingsDirectory());
    if (name[0] == '@') {
        char computer[256];
        KGetComputerName(computer, sizeof computer);
        m_path = directory + "/" + computer + "." + (name + 1);
        m_backupPath = directory + "/" + computer + ".backupfile.ini";
    } else {
        m_path = directory + "/" + name;
        m_backupPath = directory + "/backupfile.ini";
    }
    if (cache) {
        LoadCache();
    }
}

KSettingsFile::~KSettingsFile() {
    if (m_cache) {
        if (m_unsavedChanges) {
            Save();
        }
        ClearCache();
    }
}

const char* KSettingsFile::GetValue(const char* section, const char* key, const char* defaultValue) {
    if (m_cache) {
        if (!section || !key) {
            return defaultValue;
        }
        KStringMap* keys = static_cast<KStringMap*>(m_cache->Find(section));
        const char* value = keys ? static_cast<const char*>(keys->Find(key)) : nullptr;
        return value ? value : defaultValue;
    }

    if (defaultValue) {
        m_value = defaultValue;
    }
    bool found = false;
    std::FILE* file = section && key && m_path.IsOK() ? std::fopen(m_path.Buffer(), "r") : nullptr;
    if (file) {
        LineReader reader(file);
        bool inSection = false;
        while (!found && reader.Next() == LineReader::kLine) {
            const char* begin = reader.Begin();
            const char* end = reader.End();
            if (const char* comment = FindChar(begin, end, ';')) {
                end = comment;
            }
            const char* open = FindChar(begin, end, '[');
            if (open && FindChar(begin, end, ']')) {
                // Sections match by prefix: "Numeric" also finds "[NumericField]".
                inSection = BeginsWithNoCase(open + 1, end, section);
                continue;
            }
            if (!inSection) {
                continue;
            }
            const char* text = std::find_if_not(begin, end, IsBlank);
            // Keys match by prefix as well: "Decimal" also finds "Decimals = 5" (giving "s = 5").
            if (!BeginsWithNoCase(text, end, key)) {
                continue;
            }
            text = std::find_if_not(text + std::strlen(key), end, IsBlankOrEquals);
            end = TrimBlanks(text, end);
            m_value = KString(text, static_cast<int>(end - text));
            found = true;
        }
        std::fclose(file);
    }
    return found || defaultValue ? m_value.Buffer() : nullptr;
}

bool KSettingsFile::LoadCache() {
    if (m_cache) {
        ClearCache();
    } else {
        m_cache.reset(new (std::nothrow) KStringMap(20, false));
        if (!m_cache) {
            return false;
        }
    }
    std::FILE* file = m_path.IsOK() ? std::fopen(m_path.Buffer(), "r") : nullptr;
    if (!file) {
        return false;
    }
    LineReader reader(file);
    KStringMap* keys = nullptr;
    bool ok = true;
    LineReader::Result result = LineReader::kEnd;
    while (ok && (result = reader.Next()) == LineReader::kLine) {
        const char* begin = reader.Begin();
        const char* end = reader.End();
        if (const char* comment = FindChar(begin, end, ';')) {
            end = comment;
        }
        begin = std::find_if_not(begin, end, IsLeadingBlank);
        if (begin == end) {
            continue;
        }
        const char* open = FindChar(begin, end, '[');
        if (open && FindChar(begin, end, ']')) {
            // The name runs to the first ']' after the '['; a header written "]name[" has none,
            // and its name runs to the end of the line.
            const char* close = FindChar(open + 1, end, ']');
            const KString name(open + 1, static_cast<int>((close ? close : end) - (open + 1)));
            // A repeated header adds a second section of the same name.
            KStringMap* sectionKeys = new (std::nothrow) KStringMap(20, false);
            if (!sectionKeys || !name.IsOK() || m_cache->Add(name.Buffer(), sectionKeys) < 0) {
                delete sectionKeys;
                ok = false;
                break;
            }
            keys = sectionKeys;
            continue;
        }
        const char* equals = keys ? FindChar(begin, end, '=') : nullptr;
        if (!equals) {
            continue;  // before any header, or no '=': not a key line
        }
        const char* keyEnd = TrimBlanks(begin, equals);
        const char* keyBegin = std::find_if_not(begin, keyEnd, IsBlank);
        const char* value = std::find_if_not(equals, end, IsBlankOrEquals);
        end = TrimBlanks(value, end);
        const KString key(keyBegin, static_cast<int>(keyEnd - keyBegin));
        const size_t valueLength = static_cast<size_t>(end - value);
        char* valueCopy = static_cast<char*>(std::malloc(valueLength + 1));
        if (!valueCopy || !key.IsOK() || keys->Add(key.Buffer(), valueCopy) < 0) {
            std::free(valueCopy);
            ok = false;
            break;
        }
        std::memcpy(valueCopy, value, valueLength);
        valueCopy[valueLength] = '\0';
    }
    if (ok && result == LineReader::kFailed) {
        ok = false;
    }
    std::fclose(file);
    if (!ok) {
        ClearCache();
    }
    return ok;
}

bool KSettingsFile::Save() {
    if (!m_cache || !m_path.IsOK()) {
        return false;
    }
    // The new text goes to a file of its own in the same folder, so that the rename below
    // replaces the old file in one step: a failed or cut-off write never costs the old content.
    KString tempPath;
    std::FILE* file = nullptr;
    for (int attempt = 0; attempt < 100 && !file; ++attempt) {
        tempPath = m_path + ".tmp";
        tempPath += attempt;
        if (!tempPath.IsOK()) {
            return false;
        }
        errno = 0;
        file = std::fopen(tempPath.Buffer(), "wx");  // never reuses a file that is there
        if (!file && errno != EEXIST) {
            return false;
        }
    }
    if (!file) {
        return false;
    }
    bool ok = WriteSections(file, *m_cache);
    if (std::fflush(file) != 0 || std::ferror(file)) {
        ok = false;
    }
    if (std::fclose(file) != 0) {
        ok = false;
    }
    if (ok && std::rename(tempPath.Buffer(), m_path.Buffer()) != 0) {
        ok = false;
    }
    if (!ok) {
        std::remove(tempPath.Buffer());
        return false;
    }
    m_unsavedChanges = false;
    return true;
}

void KSettingsFile::ClearCache() {
    if (!m_cache) {
        return;
    }
    for (int i = 0; i < m_cache->GetCount(); ++i) {
        KStringMap* keys = static_cast<KStringMap*>(m_cache->GetAt(i));
        for (int k = 0; k < keys->GetCount(); ++k) {
            std::free(keys->GetAt(k));
        }
        delete keys;
    }
    m_cache->Clear();
}

const char* KSettingsFile::GetSettingsDirectory() { return SettingsDirectory().Buffer(); }

void KSettingsFile::SetSettingsDirectory(const char* directory) {
    SettingsDirectory() = directory ? directory : "";
}

bool KGetComputerName(char* buffer, size_t size) {
    if (!buffer || size == 0) {
        return false;
    }
    if (platform::GetComputerName(buffer, size)) {
        return true;
    }
    // "?" stands for the name when it cannot be had; cut to fit like any other text.
    buffer[0] = '\0';
    if (size > 1) {
        buffer[0] = '?';
        buffer[1] = '\0';
    }
    return false;
}
