// KCrcStream: a stream that checks, or appends on closing, the CRC-32 trailer of a whole file.
#pragma once

#include "fbx/KStreamWrapper.h"

#include <cstdint>

/// A `KStreamWrapper` that knows the file's checksum trailer: the last four bytes of a checked
/// file are the complement of the CRC-32 (polynomial 0x04C11DB7, most significant bit first,
/// start 0xFFFFFFFF) of the bytes before them, most significant byte first.
class KCrcStream : public KStreamWrapper {
public:
    /// A wrapper (see `KStreamWrapper`) plus the CRC table.
    explicit KCrcStream(int64_t basePosition = 0, KStreamWrapper* callerStream = nullptr,
                        int mode = eClosed, bool ownsCallerStream = false);
    ~KCrcStream() override;

    /// True only in mode 1 when the whole file, trailer included, reads back and leaves the CRC
    /// residue 0xC704DD7B. False for a file that cannot be read whole.
    bool IsValid();
    /// The CRC over the whole file, without a final complement; the position is restored. When
    /// the file cannot be read whole the value covers what was read (`IsValid` is then false).
    uint32_t ComputeCrc();
    /// In mode 2, appends the complement of the CRC of the whole file (most significant byte
    /// first); nothing is appended when the file cannot be read back whole (a write-only file),
    /// so no wrong trailer is ever written. Then closes as the wrapper does.
    void Close() override;

private:
    void BuildTable();
    // The CRC of the whole file; false when not every byte could be read.
    [[nodiscard]] bool ComputeWholeFileCrc(uint32_t* crc);

    uint32_t m_table[256];
};
