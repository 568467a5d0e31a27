// KStdioFile: C stdio behind the file operations, with 64-bit positions from the platform layer.
#include "foundation/KStdioFile.h"

#include "platform/KCFormat.h"
#include "platform/KFileSystem.h"

#include <algorithm>
#include <cstdarg>

namespace {

// Reads `size` bytes into `bytes`, reversing their order when asked; false on a short read.
bool ReadSwapped(std::FILE* stream, void* bytes, size_t size, bool swap) {
    if (!stream || std::fread(bytes, 1, size, stream) != size) {
        return false;
    }
    if (swap) {
        std::reverse(static_cast<unsigned char*>(bytes), static_cast<unsigned char*>(bytes) + size);
    }
    return true;
}

template <typename T>
T ReadValue(std::FILE* stream, T* out, bool swap) {
    T value = 0;
    if (!ReadSwapped(stream, &value, sizeof value, swap)) {
        value = 0;
    }
    if (out) {
        *out = value;
    }
    return value;
}

}  // namespace

KStdioFile::KStdioFile() : m_stream(nullptr), m_fileName(), m_seekNeeded(false) {}

KStdioFile::~KStdioFile() { KStdioFile::Close(); }

bool KStdioFile::Open(const char* name, const char* mode) {
    m_fileName = name ? name : "";
    // Reopening must not lose the stream that is still open.
    KStdioFile::Close();
    // The stored copy, not `name`: the caller may pass this file's own name back in.
    m_stream = name ? platform::OpenFile(m_fileName.Buffer(), mode) : nullptr;
    m_seekNeeded = false;
    return m_stream != nullptr;
}

bool KStdioFile::OpenForAccess(const char* name, int kind, bool text) {
    static const char* const kModes[][2] = {{"rb", "rt"}, {"wb", "wt"}, {"w+b", "w+t"}, {"ab", "at"}};
    return kind >= 0 && kind <= 3 && Open(name, kModes[kind][text ? 1 : 0]);
}

void KStdioFile::Close() {
    if (m_stream) {
        std::fclose(m_stream);
        m_stream = nullptr;
    }
}

int KStdioFile::Read(void* buffer, int count) {
    if (!m_stream || !buffer || count < 1) {
        return 0;
    }
    return static_cast<int>(std::fread(buffer, 1, static_cast<size_t>(count), m_stream));
}

char* KStdioFile::ReadString(char* buffer, int size) {
    if (!m_stream || !buffer || size < 1) {
        return nullptr;
    }
    return std::fgets(buffer, size, m_stream);
}

int32_t KStdioFile::ReadInt32(int32_t* value, bool swap) { return ReadValue(m_stream, value, swap); }

uint32_t KStdioFile::ReadInt32(uint32_t* value, bool swap) { return ReadValue(m_stream, value, swap); }

int16_t KStdioFile::ReadInt16(int16_t* value, bool swap) { return ReadValue(m_stream, value, swap); }

uint16_t KStdioFile::ReadInt16(uint16_t* value, bool swap) { return ReadValue(m_stream, value, swap); }

int8_t KStdioFile::ReadInt8(int8_t* value) { return ReadValue(m_stream, value, false); }

uint8_t KStdioFile::ReadInt8(uint8_t* value) { return ReadValue(m_stream, value, false); }

int KStdioFile::Write(const void* buffer, int count) {
    if (!m_stream || !buffer || count < 1) {
        return 0;
    }
    m_seekNeeded = true;
    return static_cast<int>(std::fwrite(buffer, 1, static_cast<size_t>(count), m_stream));
}

bool KStdioFile::Seek(int origin, int64_t offset) {
    m_seekNeeded = false;
    return m_stream && platform::SeekFile(m_stream, offset, origin == 1 || origin == 2 ? origin : 0);
}

int64_t KStdioFile::Tell() const { return m_stream ? platform::TellFile(m_stream) : 0; }

bool KStdioFile::SeekFromStart(int64_t offset) {
    if (!m_stream) {
        return false;
    }
    // The record parser seeks before every read, mostly to where the stream already is; a real
    // seek there costs a system call and throws the read buffer away. A seek still clears the
    // end-of-file indicator and separates a write from a read, so those cases keep it.
    if (!m_seekNeeded && !std::feof(m_stream) && platform::TellFile(m_stream) == offset) {
        return true;
    }
    m_seekNeeded = false;
    return platform::SeekFile(m_stream, offset, 0);
}

bool KStdioFile::IsOpen() const { return m_stream != nullptr; }

const char* KStdioFile::GetFileName() const { return m_fileName.Buffer(); }

bool KStdioFile::IsError() const { return m_stream && std::ferror(m_stream) != 0; }

void KStdioFile::ClearError() {
    if (m_stream) {
        std::clearerr(m_stream);
    }
}

bool KStdioFile::IsEOF() const { return m_stream && std::feof(m_stream) != 0; }

int KStdioFile::Printf(const char* format, ...) {
    if (!format) {
        return 0;
    }
    va_list args;
    va_start(args, format);
    const int written = platform::VFormatAndWrite(
        format, args, [this](const char* text, int length) { return Write(text, length); });
    va_end(args);
    return written;
}

int KStdioFile::SetSize(int64_t size) {
    m_seekNeeded = true;
    return m_stream && platform::SetFileSize(m_stream, size) ? 0 : -1;
}
