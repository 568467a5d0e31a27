// KEncryptedStream: reads and writes the enciphered part of a file as plain bytes at the same offsets.
#pragma once

#include "fbx/KStreamWrapper.h"

#include <nettle/twofish.h>

#include <cstdint>

/// A stream layered over an inner stream (the caller stream of `KStreamWrapper`) whose bytes
/// from the start offset S on are Twofish-enciphered with a 128-bit key in ECB mode, 16-byte
/// block by block: block n covers the offsets S + 16n to S + 16n + 15. Positions are file
/// offsets. Only whole blocks are deciphered: a last block that the file holds in part reads
/// as the end of the data, and so do positions before S. One block is cached; a changed block
/// is enciphered and written when another block is needed, on a seek from the end, on
/// `Truncate`, on `Close` and on destruction. Nothing throws.
class KEncryptedStream : public KStreamWrapper {
public:
    /// `key` holds 16 bytes (null reads as 16 zero bytes). The position is S; with a non-zero
    /// mode and an open inner stream, it is the inner stream's position and the stream's
    /// blocks are counted. The inner stream is deleted with this one when `ownsInner` is set.
    KEncryptedStream(const unsigned char* key, int64_t startOffset, KStreamWrapper* inner,
                     int mode, bool ownsInner);
    /// Writes out a changed cached block, then deletes an owned inner stream.
    ~KEncryptedStream() override;

    /// Opens the inner stream over a memory block; position S. False without an inner stream.
    bool OpenMemory(void* block, int64_t size) override;
    /// `OpenFile` with the write flag set when `mode` holds no 'r' and the text flag when it
    /// holds a 't'. False for null texts.
    bool Open(const char* name, const char* mode) override;
    /// `OpenFile` with the write flag set for every kind but 0 (read).
    bool OpenKind(const char* name, int kind, bool text) override;
    /// Forgets the cache, opens the inner stream as a new read-write file (write flag) or for
    /// reading, counts its blocks and goes to S. Mode 2 or 1; false and mode 0 when the inner
    /// stream cannot be opened (or there is none).
    bool OpenFile(const char* name, bool write, bool text);
    /// Writes out a changed cached block and closes the inner stream; mode 0.
    void Close() override;

    /// Deciphers up to `count` bytes from the position; fewer at the end of the whole blocks
    /// (the end-of-file indicator is then set). 0 for a null buffer or count < 1.
    int Read(void* buffer, int count) override;
    /// A line as C `fgets` gives it, deciphered byte by byte: at most size - 1 bytes, ending
    /// after a line feed, always terminated; null (buffer "") when no byte is left.
    char* ReadLine(char* buffer, int size) override;
    /// Enciphers `count` bytes at the position; the number taken. A partly covered block that
    /// exists is read first; fewer than `count` only when such a block cannot be read back, or
    /// the position is before S. Failed block writes show in `HasError`.
    int Write(const void* buffer, int count) override;
    /// From the start (origin 0 and others), the position (1) or the end of the inner stream
    /// (2). False, position unchanged, when the inner stream cannot go there or the target
    /// does not fit in 64 bits.
    bool Seek(int origin, int64_t offset) override;
    /// The position; 0 while the inner stream is closed, -1 when it cannot tell its own.
    int64_t Tell() override;
    /// Clears the inner stream's indicators and moves there; the position changes only when
    /// the inner stream reports no error.
    bool SeekTo(int64_t position) override;
    /// The inner stream's state.
    bool IsOpen() override;
    /// The inner stream's error indicator, or a changed block that could not be written out.
    bool HasError() override;
    /// Clears the inner stream's indicators and this stream's end-of-file and error ones.
    void ClearError() override;
    /// True after a read ran short of the end of the whole blocks, or the inner stream's end.
    bool IsEof() override;
    /// Formats under the C locale and enciphers the text without a terminating zero, as the
    /// plain stream writes it.
    int VPrintf(const char* format, va_list args) override;
    /// Writes out a changed cached block, sets the inner file's length and counts the blocks
    /// again. False when the inner stream refuses.
    bool Truncate(int64_t size) override;

    /// Deciphers `length` bytes in place, whole 16-byte blocks in turn (a length that is not a
    /// multiple of 16 leaves the last bytes as they are). Reads and writes nothing else.
    void DecipherInPlace(unsigned char* bytes, size_t length) const;

private:
    enum { eNone = 0, eLastRead = 1, eLastWrite = 2 };

    KStreamWrapper* Inner() const { return GetCallerStream(); }
    int64_t BlockIndexOf(int64_t position) const;
    int64_t BlockStart(int64_t index) const;
    [[nodiscard]] bool ReadFromBlock(int64_t index, int offset, int length, unsigned char* out);
    [[nodiscard]] bool WriteToBlock(int64_t index, int offset, int length, const unsigned char* in);
    [[nodiscard]] bool LoadBlock(int64_t index);
    [[nodiscard]] bool FlushBlock(int64_t index);
    // Reads (`eLastRead`) or writes (`eLastWrite`) the cipher room as block `index` of the
    // inner stream.
    [[nodiscard]] bool MoveBlock(int64_t index, int operation);
    // Writes the cached block out when it has changed since it was loaded.
    void FlushIfChanged();
    void FindLastBlock();
    // Writes out a changed cached block, forgets every block and is closed (the inner stream
    // stays as it is).
    void Shut();
    void EncryptBlock(const unsigned char* in, unsigned char* out) const;
    void DecryptBlock(const unsigned char* in, unsigned char* out) const;

    int m_lastOperation = eNone;
    int64_t m_position;
    int64_t m_cachedBlock = -1;
    bool m_cacheChanged = false;
    unsigned char m_cache[16] = {};
    int64_t m_lastMovedBlock = -1;
    int64_t m_lastPresentBlock = -1;
    bool m_endReached = false;
    // A block that could not be written out; kept apart from the inner stream's indicator,
    // which every seek clears, so that the failure still shows in HasError.
    bool m_flushFailed = false;
    unsigned char m_cipher[16] = {};
    twofish_ctx m_twofish = {};
};
