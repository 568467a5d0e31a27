// KStreamWrapper: the byte stream under every FBX read and write, over a file, a memory block or another stream.
#pragma once

#include <cstdarg>
#include <cstdint>

class KStdioFile;
class KMemoryBlockFile;

/// A byte stream with one fixed set of virtual operations. Either it forwards every operation
/// to a caller stream given at construction, or it drives a file of its own, created by its
/// opening operations: a `KStdioFile` over a named file or a `KMemoryBlockFile` over a caller's
/// memory block. Both kinds of own file answer alike: the same positions (a memory block may be
/// sought past its end as a file may; nothing is read or written there), the same end-of-file
/// indicator (set by a read that ran short, not by standing at the end) and an error indicator
/// that a short write sets. Positions and sizes are 64-bit and never wrap. Nothing throws; a
/// closed stream reads and writes nothing and gives 0, false or null.
class KStreamWrapper {
public:
    /// Mode: 0 closed, 1 open for reading, 2 open for writing.
    enum { eClosed = 0, eRead = 1, eWrite = 2 };

    /// `basePosition` is kept for derived streams (the encrypted stream's first enciphered
    /// offset). With `callerStream`, every operation but the destructor is forwarded to it; it is
    /// deleted with this stream when `ownsCallerStream` is set.
    explicit KStreamWrapper(int64_t basePosition = 0, KStreamWrapper* callerStream = nullptr,
                            int mode = eClosed, bool ownsCallerStream = false);
    /// Deletes an owned caller stream and the own file (which closes it).
    virtual ~KStreamWrapper();

    // A copy would delete the same file or caller stream twice.
    KStreamWrapper(const KStreamWrapper&) = delete;
    KStreamWrapper& operator=(const KStreamWrapper&) = delete;

    /// Reads (and may write within) `size` bytes at `block`, which the caller keeps alive and
    /// frees. Mode 1 on success; false and mode 0 for a null block or a negative size.
    virtual bool OpenMemory(void* block, int64_t size);
    /// Opens a file by UTF-8 name with a C mode text ("rb", "r+b", "wb", ...).
    /// Mode 1 when the mode text holds 'r' (so "r+b" too), else 2. False and mode 0 when it
    /// cannot be opened.
    virtual bool Open(const char* name, const char* mode);
    /// Opens with access kind 0 read, 1 write, 2 read-write new file, 3 append, in text or binary
    /// form. Mode 2 for a non-zero kind, else 1. False and mode 0 on failure or for another kind.
    virtual bool OpenKind(const char* name, int kind, bool text);
    /// Closes the file (or the caller stream); mode 0.
    virtual void Close();

    /// Reads up to `count` bytes; the number read. Fewer than asked means the end of the data
    /// (or an error): the end-of-file indicator is then set. 0 for a null buffer or count < 1.
    virtual int Read(void* buffer, int count);
    /// Reads one line as C `fgets` does: at most size - 1 bytes, ending after a line feed, the
    /// buffer always terminated. Null when no byte is left (the buffer then holds ""), when the
    /// stream is closed, or for a null buffer or size < 1. Size 1 gives "" without reading.
    virtual char* ReadLine(char* buffer, int size);
    /// Writes `count` bytes; the number written. A short write sets the error indicator, which
    /// callers test with `HasError` (the count alone is not a report). 0 for a null buffer or
    /// count < 1.
    virtual int Write(const void* buffer, int count);
    /// Moves to `offset` from the start (origin 0, and any origin but 1 and 2), the current
    /// position (1) or the end (2). False, position unchanged, when the target is negative, does
    /// not fit in 64 bits, or the stream is closed. Clears the end-of-file indicator.
    virtual bool Seek(int origin, int64_t offset);
    /// The current position: 0 while closed, -1 when the file cannot tell.
    virtual int64_t Tell();
    /// `Seek` from the start.
    virtual bool SeekTo(int64_t position);
    /// True while open.
    virtual bool IsOpen();
    /// True when the error indicator is set (a failed read or write); false while closed.
    virtual bool HasError();
    /// Clears the error and end-of-file indicators.
    virtual void ClearError();
    /// True after a read ran short of the end (not merely at the end); false while closed.
    virtual bool IsEof();
    /// printf-style formatting under the C locale (never the process's), whatever the length;
    /// the text is written through `Write` without a terminating zero. The bytes written; 0 for
    /// a null format or a format error.
    int Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    /// `Printf` with an argument list; the operation that derived streams override.
    virtual int VPrintf(const char* format, va_list args);
    /// Sets the file's length to `size` bytes (cut, or extended with zeros). False for a negative
    /// size, a memory block or a closed stream.
    virtual bool Truncate(int64_t size);

    /// 0 closed, 1 open for reading, 2 open for writing.
    int GetMode() const { return m_mode; }
    /// The position given at construction.
    int64_t GetBasePosition() const { return m_basePosition; }
    /// The stream operations are forwarded to, or null.
    KStreamWrapper* GetCallerStream() const { return m_callerStream; }

protected:
    void SetMode(int mode) { m_mode = mode; }
    /// Formats under the C locale and writes the text through the virtual `Write`, without a
    /// terminating zero; the bytes written.
    int FormatThroughWrite(const char* format, va_list args);
    /// base + offset into `sum`; false, `sum` untouched, when it would not fit in 64 bits.
    [[nodiscard]] static bool AddOffset(int64_t base, int64_t offset, int64_t* sum);

private:
    // Drops the own file and the state kept for it.
    void DeleteOwnFile();
    // Moves the own file to a target known to fit; a memory block may stand past its end.
    [[nodiscard]] bool SeekOwnFile(int64_t target);

    int64_t m_basePosition;
    KStreamWrapper* m_callerStream;
    int m_mode;
    bool m_ownsCallerStream;

    KStdioFile* m_file = nullptr;
    // Set when m_file is a memory block: it needs the bookkeeping below to answer as a file.
    KMemoryBlockFile* m_memory = nullptr;
    int64_t m_memorySize = 0;
    // The position asked for past the block's end (the block itself stops at its end), or -1.
    int64_t m_memoryPastEnd = -1;
    bool m_memoryEof = false;
    bool m_memoryError = false;
};
