// Byte layout of the binary FBX form: header, records, value codes, section tail and footer.
#pragma once

#include <cstddef>
#include <cstdint>

/// Layout constants of the binary form. Every number in a file is in the byte order that the
/// header's byte-order byte gives (0 little-endian, anything else big-endian); 8-byte values
/// are reversed as a whole.
struct KFbxBinaryFormat {
    // File header.

    /// The format's fixed signature at offset 0, compared ignoring letter case.
    static constexpr unsigned char kSignature[20] = {0x4B, 0x61, 0x79, 0x64, 0x61, 0x72, 0x61,
                                                     0x20, 0x46, 0x42, 0x58, 0x20, 0x42, 0x69,
                                                     0x6E, 0x61, 0x72, 0x79, 0x20, 0x20};
    static constexpr size_t kSignatureSize = sizeof kSignature;
    /// A zero byte must follow the signature.
    static constexpr size_t kSignatureEndOffset = 20;
    static constexpr size_t kByteOrderOffset = 22;
    static constexpr size_t kVersionOffset = 23;
    /// First byte after the header: the header-extension record, when there is one.
    static constexpr size_t kHeaderSize = 27;
    /// Encrypted files: the key block that precedes the enciphered content.
    static constexpr size_t kKeyBlockSize = 160;

    // Records.

    /// End offset (u32), value count (u32), value-list length (u32), name length (u8).
    static constexpr size_t kRecordHeaderSize = 13;
    /// A record header of zeros closes every list of records.
    static constexpr size_t kNullRecordSize = 13;
    static constexpr size_t kEndOffsetField = 0;
    static constexpr size_t kValueCountField = 4;
    static constexpr size_t kValueListLengthField = 8;
    static constexpr size_t kNameLengthField = 12;
    /// Records nest at most this deep; deeper input is refused (the readers recurse per level).
    static constexpr int kMaxDepth = 256;

    // Value type codes: the code byte, then the data.

    static constexpr char kCodeByte = 'C';    ///< 1 byte
    static constexpr char kCodeInt = 'I';     ///< 4-byte signed integer
    static constexpr char kCodeFloat = 'F';   ///< 4-byte IEEE float
    static constexpr char kCodeDouble = 'D';  ///< 8-byte IEEE double
    static constexpr char kCodeLong = 'L';    ///< 8-byte signed integer (times in ticks)
    static constexpr char kCodeText = 'S';    ///< u32 length, then the text (no terminator)
    static constexpr char kCodeRaw = 'R';     ///< u32 length, then raw bytes
    /// The smallest value: a code byte and one data byte.
    static constexpr size_t kSmallestValueSize = 2;

    /// Object reference texts are stored name, 0x00, 0x01, kind and read as kind "::" name.
    static constexpr char kKindMark = 0x01;

    // Section tail, after the null record that closes a section's top level.

    static constexpr size_t kSectionIdSize = 16;
    /// Zero bytes after the id run up to the next multiple of this (a whole unit when aligned).
    static constexpr size_t kTailAlignment = 16;
    static constexpr size_t kFooterSize = 128;
    /// Footer: u32 distance from the section's start to the footer (0 for the main section).
    static constexpr size_t kFooterDistanceField = 0;
    /// Footer: u32 section version; 120 zero bytes follow it.
    static constexpr size_t kFooterVersionField = 4;
    static constexpr size_t kFooterZeroBytes = 120;
    /// Marker after each footer; a file ends with its last section's marker (a checksum trailer
    /// of fewer than 16 bytes may follow).
    static constexpr unsigned char kFooterMarker[16] = {0xf8, 0x5a, 0x8c, 0x6a, 0xde, 0xf5,
                                                        0xd9, 0x7e, 0xec, 0xe9, 0x0c, 0xe3,
                                                        0x75, 0x8f, 0x29, 0x0b};
    static constexpr size_t kFooterMarkerSize = sizeof kFooterMarker;

    /// Number of zero bytes written after a section id that ends at `offset`: 1 to 16.
    static constexpr size_t TailPadding(uint64_t offset) {
        return kTailAlignment - static_cast<size_t>(offset % kTailAlignment);
    }

    /// True when `size` bytes at `header` begin with the signature (any letter case) followed by
    /// the zero byte at offset 20. False for a null pointer or fewer than 21 bytes.
    static bool IsSignature(const void* header, size_t size);
    /// True when the first `size` bytes at `bytes` (up to 21 of them are looked at) are those of
    /// the signature (any letter case) and its zero byte: a file of no more bytes than these is a
    /// binary header cut short. False for a null pointer.
    static bool IsSignatureStart(const void* bytes, size_t size);

    /// True when the byte-order byte of a header asks for big-endian numbers.
    static constexpr bool IsBigEndianByte(unsigned char byteOrder) { return byteOrder != 0; }
};
