// KStdioFile: a file over C stdio behind one fixed table of virtual file operations.
#pragma once

#include "foundation/KString.h"

#include <cstdint>
#include <cstdio>

/// A file opened by UTF-8 name. Positions and sizes are 64-bit. While the file is closed every
/// read, write and query gives 0, null or false unless a member says otherwise. Nothing throws;
/// no operation records an error anywhere but in the stream's own indicators.
/// `KMemoryBlockFile` overrides the same operations to work on a caller's memory block.
class KStdioFile {
public:
    /// Closed; empty file name.
    KStdioFile();
    /// Closes an open file.
    virtual ~KStdioFile();

    // A copy would close the same stream twice.
    KStdioFile(const KStdioFile&) = delete;
    KStdioFile& operator=(const KStdioFile&) = delete;

    /// Opens `name` with a C mode text ("rb", "w+b", ...; 't' means nothing here, 'u' leaves the
    /// stream unbuffered). The name is stored whatever happens; a file that is still open is
    /// closed first. False when either text is null or the file cannot be opened.
    virtual bool Open(const char* name, const char* mode);
    /// Opens with mode "r" (kind 0), "w" (1), "w+" (2) or "a" (3), followed by "t" when `text`
    /// is set and "b" otherwise. Any other kind opens nothing and returns false.
    virtual bool OpenForAccess(const char* name, int kind, bool text);
    virtual void Close();

    /// Reads up to `count` bytes; the number read (0 for a null buffer or a count below 1).
    virtual int Read(void* buffer, int count);
    /// Reads one line as C `fgets` does: at most size - 1 characters, the line end kept, the
    /// buffer terminated. Null at the end of the file, on error, or for a size below 1.
    virtual char* ReadString(char* buffer, int size);
    /// Reads 4 bytes, reversed when `swap` is set, into `value` (which may be null) and returns
    /// them. When fewer bytes are left the result and `value` are 0 and the end is reported.
    virtual int32_t ReadInt32(int32_t* value, bool swap);
    /// As the signed form, for an unsigned value.
    virtual uint32_t ReadInt32(uint32_t* value, bool swap);
    /// Reads 2 bytes as `ReadInt32` reads 4.
    virtual int16_t ReadInt16(int16_t* value, bool swap);
    /// As the signed form, for an unsigned value.
    virtual uint16_t ReadInt16(uint16_t* value, bool swap);
    /// Reads 1 byte; 0 in the result and in `value` at the end.
    virtual int8_t ReadInt8(int8_t* value);
    /// As the signed form, for an unsigned value.
    virtual uint8_t ReadInt8(uint8_t* value);
    /// Writes `count` bytes; the number written (0 for a null buffer or a count below 1).
    virtual int Write(const void* buffer, int count);

    /// Moves the position: origin 1 from the current position, 2 from the end (end plus
    /// `offset`), anything else from the start. False, nothing moved, when it fails.
    virtual bool Seek(int origin, int64_t offset);
    /// The current position; 0 while closed, -1 when the stream cannot tell.
    virtual int64_t Tell() const;
    /// `Seek` from the start.
    virtual bool SeekFromStart(int64_t offset);
    virtual bool IsOpen() const;
    /// The name given to the last `Open` ("" before any).
    virtual const char* GetFileName() const;
    virtual bool IsError() const;
    /// Clears the stream's error and end indicators.
    virtual void ClearError();
    virtual bool IsEOF() const;
    /// Formats as printf does, but always with '.' as the decimal point, and writes the whole
    /// text through `Write`, whatever its length. Returns the number of bytes written.
    virtual int Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    /// Cuts or extends (with zero bytes) the open file to `size` bytes. 0 on success; -1 on
    /// failure, for a negative size or while closed.
    virtual int SetSize(int64_t size);

private:
    std::FILE* m_stream;
    KString m_fileName;
    // Set by writes and size changes: C stdio needs a real seek before the next read then.
    bool m_seekNeeded;
};
