// KMemoryBlockFile: the file operations of KStdioFile over a memory block that the caller owns.
#pragma once

#include "foundation/KStdioFile.h"

#include <cstdint>

/// Reads and writes a caller's block of bytes as a file. The block is never freed, grown or
/// shrunk: writes stop at its end. The file is open while it holds a block. Integers are read
/// in the block's byte order, reversed when the swap flag asks for it, as `KStdioFile` does.
/// A read that wants more bytes than are left sets an end indicator, as stdio's does; seeking
/// and `ClearError` clear it. `Open`, `OpenForAccess`, `GetFileName` and `SetSize` are the base
/// class's: a memory-block file is never opened by name, so `SetSize` gives -1.
class KMemoryBlockFile : public KStdioFile {
public:
    /// No block.
    KMemoryBlockFile();
    /// Forgets the block.
    ~KMemoryBlockFile() override;

    /// Forgets the block: pointer, size and position become 0.
    void Close() override;
    /// Copies the smaller of `count` and the bytes left, advances, returns the number copied.
    int Read(void* buffer, int count) override;
    /// Copies characters up to size - 1 of them, the end of the block, or a '\n' (copied);
    /// terminates the buffer and advances. Null, as `fgets` gives, when no byte is left, without
    /// a block, or for a null buffer or a size below 1.
    char* ReadString(char* buffer, int size) override;
    /// Reads 4 bytes when 4 are left, reversed when `swap` is set; otherwise reads nothing,
    /// gives 0 (in `value` too) and sets the end indicator.
    int32_t ReadInt32(int32_t* value, bool swap) override;
    /// As the signed form, for an unsigned value.
    uint32_t ReadInt32(uint32_t* value, bool swap) override;
    /// As `ReadInt32`, with 2 bytes.
    int16_t ReadInt16(int16_t* value, bool swap) override;
    /// As the signed form, for an unsigned value.
    uint16_t ReadInt16(uint16_t* value, bool swap) override;
    /// One byte when one is left; otherwise 0 and the end indicator.
    int8_t ReadInt8(int8_t* value) override;
    /// As the signed form, for an unsigned value.
    uint8_t ReadInt8(uint8_t* value) override;
    /// Copies the smaller of `count` and the room left, advances, returns the number copied.
    int Write(const void* buffer, int count) override;

    /// Origin 0 sets the position to `offset`, 1 adds it to the position, 2 adds it to the
    /// size (end plus offset), any other origin goes to 0; the result is clamped to 0 .. size.
    /// False only without a block.
    bool Seek(int origin, int64_t offset) override;
    /// The position (0 without a block).
    int64_t Tell() const override;
    /// Sets the position when 0 <= offset <= size; otherwise changes nothing and gives false.
    bool SeekFromStart(int64_t offset) override;
    /// True while a block is held.
    bool IsOpen() const override;
    /// Always false: copying bytes cannot fail.
    bool IsError() const override;
    /// Clears the end indicator.
    void ClearError() override;
    /// True at or past the end of the block, after a read that ran short, or without a block.
    bool IsEOF() const override;

    /// Takes `block` of `size` bytes at position 0 (a held block is forgotten first). False,
    /// nothing changed, for a null block or a negative size.
    bool OpenMemory(void* block, int64_t size);

private:
    // True when `count` bytes are left; otherwise sets the end indicator.
    [[nodiscard]] bool HasBytesLeft(int64_t count);
    template <typename T>
    T ReadValue(T* out, bool swap);

    unsigned char* m_block;
    int64_t m_size;
    int64_t m_position;
    bool m_endReached;
};
