// KStreamWrapper: forwards to a caller stream or drives its own stdio file or memory block.
#include "fbx/KStreamWrapper.h"

#include "foundation/KMemoryBlockFile.h"
#include "foundation/KStdioFile.h"
#include "platform/KCFormat.h"

#include <cstring>
#include <limits>
#include <new>

KStreamWrapper::KStreamWrapper(int64_t basePosition, KStreamWrapper* callerStream, int mode,
                               bool ownsCallerStream)
    : m_basePosition(basePosition),
      m_callerStream(callerStream),
      m_mode(mode),
      m_ownsCallerStream(ownsCallerStream) {}

KStreamWrapper::~KStreamWrapper() {
    DeleteOwnFile();
    if (m_ownsCallerStream) {
        delete m_callerStream;
    }
}

void KStreamWrapper::DeleteOwnFile() {
    delete m_file;
    m_file = nullptr;
    m_memory = nullptr;
    m_memorySize = 0;
    m_memoryPastEnd = -1;
    m_memoryEof = false;
    m_memoryError = false;
}

bool KStreamWrapper::OpenMemory(void* block, int64_t size) {
    if (m_callerStream) {
        bool opened = m_callerStream->OpenMemory(block, size);
        m_mode = opened ? eRead : eClosed;
        return opened;
    }
    DeleteOwnFile();
    m_mode = eClosed;
    KMemoryBlockFile* memory = new (std::nothrow) KMemoryBlockFile();
    if (!memory) {
        return false;
    }
    if (!memory->OpenMemory(block, size)) {
        delete memory;
        return false;
    }
    m_file = memory;
    m_memory = memory;
    m_memorySize = size;
    m_mode = eRead;
    return true;
}

bool KStreamWrapper::Open(const char* name, const char* mode) {
    bool reading = mode && std::strchr(mode, 'r');
    if (m_callerStream) {
        bool opened = m_callerStream->Open(name, mode);
        m_mode = opened ? (reading ? eRead : eWrite) : eClosed;
        return opened;
    }
    DeleteOwnFile();
    m_mode = eClosed;
    if (!name || !mode) {
        return false;
    }
    KStdioFile* file = new (std::nothrow) KStdioFile();
    if (!file) {
        return false;
    }
    if (!file->Open(name, mode)) {
        delete file;
        return false;
    }
    m_file = file;
    m_mode = reading ? eRead : eWrite;
    return true;
}

bool KStreamWrapper::OpenKind(const char* name, int kind, bool text) {
    if (m_callerStream) {
        bool opened = m_callerStream->OpenKind(name, kind, text);
        m_mode = opened ? (kind != 0 ? eWrite : eRead) : eClosed;
        return opened;
    }
    DeleteOwnFile();
    m_mode = eClosed;
    if (!name) {
        return false;
    }
    KStdioFile* file = new (std::nothrow) KStdioFile();
    if (!file) {
        return false;
    }
    if (!file->OpenForAccess(name, kind, text)) {
        delete file;
        return false;
    }
    m_file = file;
    m_mode = kind != 0 ? eWrite : eRead;
    return true;
}

void KStreamWrapper::Close() {
    if (m_callerStream) {
        m_callerStream->Close();
    } else if (m_file) {
        m_file->Close();
        // A closed memory block must not keep answering for the block it forgot.
        if (m_memory) {
            DeleteOwnFile();
        }
    }
    m_mode = eClosed;
}

int KStreamWrapper::Read(void* buffer, int count) {
    if (m_callerStream) {
        return m_callerStream->Read(buffer, count);
    }
    if (!m_file || !buffer || count < 1) {
        return 0;
    }
    if (m_memory && m_memoryPastEnd >= 0) {
        m_memoryEof = true;
        return 0;
    }
    int read = m_file->Read(buffer, count);
    if (m_memory && read < count) {
        m_memoryEof = true;
    }
    return read;
}

char* KStreamWrapper::ReadLine(char* buffer, int size) {
    if (m_callerStream) {
        return m_callerStream->ReadLine(buffer, size);
    }
    if (!buffer || size < 1) {
        return nullptr;
    }
    buffer[0] = '\0';
    if (!m_file || !m_file->IsOpen()) {
        return nullptr;
    }
    if (size == 1) {
        // No room for a byte: "" as fgets gives it, whether or not bytes are left.
        return buffer;
    }
    if (m_memory) {
        if (m_memoryPastEnd >= 0) {
            m_memoryEof = true;
            return nullptr;
        }
        int64_t before = m_memory->Tell();
        char* line = m_memory->ReadString(buffer, size);
        int64_t taken = m_memory->Tell() - before;
        // As stdio: the end indicator is set only when the line ran into the end of the data,
        // and the count of bytes taken decides, not the text (which may hold zero bytes).
        if (!line || (taken > 0 && taken < size - 1 && buffer[taken - 1] != '\n')) {
            m_memoryEof = true;
        }
        if (!line) {
            buffer[0] = '\0';
        }
        return line;
    }
    char* line = m_file->ReadString(buffer, size);
    if (!line) {
        buffer[0] = '\0';
    }
    return line;
}

int KStreamWrapper::Write(const void* buffer, int count) {
    if (m_callerStream) {
        return m_callerStream->Write(buffer, count);
    }
    if (!m_file || !buffer || count < 1) {
        return 0;
    }
    if (m_memory) {
        // A memory block cannot grow: whatever does not fit is a failed write, as a full disk
        // is for a file, so that callers testing HasError see the loss.
        int written = m_memoryPastEnd >= 0 ? 0 : m_file->Write(buffer, count);
        if (written < count) {
            m_memoryError = true;
        }
        return written;
    }
    return m_file->Write(buffer, count);
}

bool KStreamWrapper::SeekOwnFile(int64_t target) {
    if (target < 0) {
        return false;
    }
    if (!m_memory) {
        return m_file->SeekFromStart(target);
    }
    // The block clamps positions to its size; a file does not, so keep the position asked for.
    if (!m_memory->SeekFromStart(target <= m_memorySize ? target : m_memorySize)) {
        return false;
    }
    m_memoryPastEnd = target > m_memorySize ? target : -1;
    m_memoryEof = false;
    return true;
}

bool KStreamWrapper::Seek(int origin, int64_t offset) {
    if (m_callerStream) {
        return m_callerStream->Seek(origin, offset);
    }
    if (!m_file || !m_file->IsOpen()) {
        return false;
    }
    int64_t base = 0;
    if (origin == 1) {
        base = Tell();
    } else if (origin == 2) {
        if (m_memory) {
            base = m_memorySize;
        } else {
            // The file knows its own end, also while its buffer holds unwritten bytes; it goes
            // back where it was so that a refused target leaves the position unchanged.
            int64_t here = m_file->Tell();
            if (here < 0 || !m_file->Seek(2, 0)) {
                return false;
            }
            base = m_file->Tell();
            if (!m_file->SeekFromStart(here)) {
                return false;
            }
        }
    }
    if (base < 0) {
        return false;
    }
    int64_t target = 0;
    if (!AddOffset(base, offset, &target) || target < 0) {
        return false;
    }
    return SeekOwnFile(target);
}

int64_t KStreamWrapper::Tell() {
    if (m_callerStream) {
        return m_callerStream->Tell();
    }
    if (!m_file) {
        return 0;
    }
    if (m_memory && m_memoryPastEnd >= 0) {
        return m_memoryPastEnd;
    }
    return m_file->Tell();
}

bool KStreamWrapper::SeekTo(int64_t position) {
    if (m_callerStream) {
        return m_callerStream->SeekTo(position);
    }
    if (!m_file || !m_file->IsOpen()) {
        return false;
    }
    return SeekOwnFile(position);
}

bool KStreamWrapper::IsOpen() {
    if (m_callerStream) {
        return m_callerStream->IsOpen();
    }
    return m_file && m_file->IsOpen();
}

bool KStreamWrapper::HasError() {
    if (m_callerStream) {
        return m_callerStream->HasError();
    }
    if (!m_file) {
        return false;
    }
    return m_memory ? m_memoryError : m_file->IsError();
}

void KStreamWrapper::ClearError() {
    if (m_callerStream) {
        m_callerStream->ClearError();
        return;
    }
    if (m_file) {
        m_file->ClearError();
    }
    m_memoryError = false;
    m_memoryEof = false;
}

bool KStreamWrapper::IsEof() {
    if (m_callerStream) {
        return m_callerStream->IsEof();
    }
    if (!m_file) {
        return false;
    }
    // The memory block reports its end as soon as the position stands there; a file only
    // after a read ran into it. Callers see the file's rule for both.
    return m_memory ? m_memoryEof : m_file->IsEOF();
}

int KStreamWrapper::Printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int written = VPrintf(format, args);
    va_end(args);
    return written;
}

int KStreamWrapper::VPrintf(const char* format, va_list args) {
    if (m_callerStream) {
        return m_callerStream->VPrintf(format, args);
    }
    return FormatThroughWrite(format, args);
}

int KStreamWrapper::FormatThroughWrite(const char* format, va_list args) {
    if (!format) {
        return 0;
    }
    return platform::VFormatAndWrite(
        format, args, [this](const char* text, int length) { return Write(text, length); });
}

bool KStreamWrapper::AddOffset(int64_t base, int64_t offset, int64_t* sum) {
    if ((offset > 0 && base > std::numeric_limits<int64_t>::max() - offset) ||
        (offset < 0 && base < std::numeric_limits<int64_t>::min() - offset)) {
        return false;
    }
    *sum = base + offset;
    return true;
}

bool KStreamWrapper::Truncate(int64_t size) {
    if (m_callerStream) {
        return m_callerStream->Truncate(size);
    }
    if (!m_file || m_memory || size < 0) {
        return false;
    }
    return m_file->SetSize(size) == 0;
}
