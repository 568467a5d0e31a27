// KCrcStream: CRC-32 over a whole file through the stream operations, and its four-byte trailer.
#include "fbx/KCrcStream.h"

#include <new>

namespace {

// Reads the file from position 0 to its end in chunks and runs each byte through a table built at
// construction, then puts the stream back where it was. The validity check compares the resulting
// register with the residue, while closing in write mode complements it and appends it before the
// base class closes.
constexpr uint32_t kPolynomial = 0x04C11DB7u;
// What the register holds after a whole file whose trailer is the complemented CRC of the rest.
constexpr uint32_t kResidue = 0xC704DD7Bu;
constexpr int kChunk = 64 * 1024;

}  // namespace

KCrcStream::KCrcStream(int64_t basePosition, KStreamWrapper* callerStream, int mode,
                       bool ownsCallerStream)
    : KStreamWrapper(basePosition, callerStream, mode, ownsCallerStream), m_table{} {
    BuildTable();
}

KCrcStream::~KCrcStream() = default;

void KCrcStream::BuildTable() {
    // Entry i is the register after the byte i has been shifted out of its top: for i = 1, seven
    // shifts give 0x80000000 and the eighth leaves 0x04C11DB7.
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t value = i << 24;
        for (int bit = 0; bit < 8; ++bit) {
            value = (value & 0x80000000u) ? (value << 1) ^ kPolynomial : value << 1;
        }
        m_table[i] = value;
    }
}

bool KCrcStream::ComputeWholeFileCrc(uint32_t* crc) {
    *crc = 0xFFFFFFFFu;
    int64_t saved = Tell();
    if (!IsOpen() || saved < 0 || !Seek(2, 0)) {
        return false;
    }
    int64_t size = Tell();
    bool whole = size >= 0 && SeekTo(0);
    unsigned char* chunk = whole ? new (std::nothrow) unsigned char[kChunk] : nullptr;
    whole = whole && chunk;
    // An empty file skips the loop and still counts as whole, with the CRC at 0xFFFFFFFF; Close
    // then appends four zero bytes.
    int64_t left = whole ? size : 0;
    while (left > 0) {
        int want = left < kChunk ? static_cast<int>(left) : kChunk;
        int got = Read(chunk, want);
        for (int i = 0; i < got; ++i) {
            *crc = (*crc << 8) ^ m_table[(*crc >> 24) ^ chunk[i]];
        }
        if (got != want) {
            whole = false;
            break;
        }
        left -= got;
    }
    delete[] chunk;
    // Errors raised by this pass are dropped here, so callers learn of them only from the result.
    ClearError();
    if (!SeekTo(saved)) {
        whole = false;
    }
    return whole;
}

uint32_t KCrcStream::ComputeCrc() {
    uint32_t crc = 0;
    (void)ComputeWholeFileCrc(&crc);
    return crc;
}

bool KCrcStream::IsValid() {
    uint32_t crc = 0;
    return GetMode() == eRead && ComputeWholeFileCrc(&crc) && crc == kResidue;
}

void KCrcStream::Close() {
    uint32_t crc = 0;
    // The CRC pass restores the old position, so without this second seek the trailer could
    // overwrite data.
    if (GetMode() == eWrite && ComputeWholeFileCrc(&crc) && Seek(2, 0)) {
        uint32_t trailer = ~crc;
        const unsigned char bytes[4] = {
            static_cast<unsigned char>(trailer >> 24), static_cast<unsigned char>(trailer >> 16),
            static_cast<unsigned char>(trailer >> 8), static_cast<unsigned char>(trailer)};
        Write(bytes, 4);
    }
    KStreamWrapper::Close();
}
