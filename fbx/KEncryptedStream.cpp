// KEncryptedStream: Twofish ECB deciphering and enciphering, one cached 16-byte block at a time.
#include "fbx/KEncryptedStream.h"

#include <cstring>

namespace {

constexpr int kBlockSize = TWOFISH_BLOCK_SIZE;
static_assert(kBlockSize == 16, "the enciphered part is cut into 16-byte blocks");

}  // namespace

KEncryptedStream::KEncryptedStream(const unsigned char* key, int64_t startOffset,
                                   KStreamWrapper* inner, int mode, bool ownsInner)
    // Offsets before the file's start cannot hold enciphered bytes.
    : KStreamWrapper(startOffset < 0 ? 0 : startOffset, inner, mode, ownsInner), m_position(GetBasePosition()) {
    unsigned char keyBytes[TWOFISH128_KEY_SIZE] = {};
    if (key) {
        std::memcpy(keyBytes, key, sizeof keyBytes);
    }
    twofish128_set_key(&m_twofish, keyBytes);
    if (mode != eClosed && Inner() && Inner()->IsOpen()) {
        int64_t here = Inner()->Tell();
        if (here >= 0) {
            m_position = here;
        }
        FindLastBlock();
    }
}

KEncryptedStream::~KEncryptedStream() {
    if (IsOpen()) {
        FlushIfChanged();
    }
}

// ---- Opening and closing ----

void KEncryptedStream::Shut() {
    if (IsOpen()) {
        FlushIfChanged();
    }
    m_lastOperation = eNone;
    m_position = GetBasePosition();
    m_cachedBlock = -1;
    m_cacheChanged = false;
    m_lastMovedBlock = -1;
    m_lastPresentBlock = -1;
    m_endReached = false;
    m_flushFailed = false;
    SetMode(eClosed);
}

bool KEncryptedStream::OpenMemory(void* block, int64_t size) {
    Shut();
    if (!Inner() || !Inner()->OpenMemory(block, size)) {
        return false;
    }
    SetMode(eRead);
    FindLastBlock();
    Inner()->SeekTo(GetBasePosition());
    return true;
}

bool KEncryptedStream::Open(const char* name, const char* mode) {
    if (!name || !mode) {
        Shut();
        return false;
    }
    return OpenFile(name, std::strchr(mode, 'r') == nullptr, std::strchr(mode, 't') != nullptr);
}

bool KEncryptedStream::OpenKind(const char* name, int kind, bool text) {
    // Appending cannot be offered: a partly written block has to be read back and rewritten.
    if (kind < 0 || kind > 2) {
        Shut();
        return false;
    }
    return OpenFile(name, kind != 0, text);
}

bool KEncryptedStream::OpenFile(const char* name, bool write, bool text) {
    Shut();
    // Writing needs read-write access: a block that is changed in part is read first.
    if (!Inner() || !Inner()->OpenKind(name, write ? 2 : 0, text)) {
        return false;
    }
    SetMode(write ? eWrite : eRead);
    FindLastBlock();
    Inner()->SeekTo(GetBasePosition());
    return true;
}

void KEncryptedStream::Close() {
    Shut();
    if (Inner()) {
        Inner()->Close();
    }
}

// ---- Blocks ----

int64_t KEncryptedStream::BlockIndexOf(int64_t position) const {
    return (position - GetBasePosition()) / kBlockSize;
}

int64_t KEncryptedStream::BlockStart(int64_t index) const {
    return GetBasePosition() + index * kBlockSize;
}

void KEncryptedStream::EncryptBlock(const unsigned char* in, unsigned char* out) const {
    twofish_encrypt(&m_twofish, kBlockSize, out, in);
}

void KEncryptedStream::DecryptBlock(const unsigned char* in, unsigned char* out) const {
    twofish_decrypt(&m_twofish, kBlockSize, out, in);
}

void KEncryptedStream::DecipherInPlace(unsigned char* bytes, size_t length) const {
    size_t whole = length - length % kBlockSize;
    if (bytes != nullptr && whole > 0) {
        // Each block is read whole before it is written, so the cipher may work in place.
        twofish_decrypt(&m_twofish, whole, bytes, bytes);
    }
}

void KEncryptedStream::FindLastBlock() {
    m_lastPresentBlock = -1;
    m_lastMovedBlock = -1;
    if (!Inner() || !Inner()->IsOpen()) {
        return;
    }
    int64_t here = Inner()->Tell();
    if (Inner()->Seek(2, 0)) {
        int64_t size = Inner()->Tell();
        // Only whole blocks can be deciphered: a partial last block is not counted.
        if (size - GetBasePosition() >= kBlockSize) {
            m_lastPresentBlock = (size - GetBasePosition()) / kBlockSize - 1;
        }
    }
    if (here >= 0) {
        Inner()->SeekTo(here);
    }
}

bool KEncryptedStream::LoadBlock(int64_t index) {
    m_cachedBlock = -1;
    m_cacheChanged = false;
    if (index > m_lastPresentBlock) {
        // A block the file does not hold yet starts as zeros, to be written in part.
        std::memset(m_cache, 0, sizeof m_cache);
        m_cachedBlock = index;
        return true;
    }
    if (!MoveBlock(index, eLastRead)) {
        return false;
    }
    DecryptBlock(m_cipher, m_cache);
    m_cachedBlock = index;
    return true;
}

bool KEncryptedStream::FlushBlock(int64_t index) {
    EncryptBlock(m_cache, m_cipher);
    if (!MoveBlock(index, eLastWrite)) {
        return false;
    }
    if (index > m_lastPresentBlock) {
        m_lastPresentBlock = index;
    }
    return true;
}

bool KEncryptedStream::MoveBlock(int64_t index, int operation) {
    // Sequential reads or writes find the inner stream already at the block.
    const bool follows = m_lastOperation == operation && m_lastMovedBlock >= 0 && m_lastMovedBlock == index - 1;
    if (!follows && !Inner()->SeekTo(BlockStart(index))) {
        m_lastMovedBlock = -1;
        return false;
    }
    const int moved =
        operation == eLastRead ? Inner()->Read(m_cipher, kBlockSize) : Inner()->Write(m_cipher, kBlockSize);
    if (moved != kBlockSize) {
        // The file shrank under us or failed (the inner stream's error indicator tells the
        // caller): where the inner stream stands is unknown.
        m_lastMovedBlock = -1;
        m_lastOperation = eNone;
        return false;
    }
    m_lastMovedBlock = index;
    m_lastOperation = operation;
    return true;
}

void KEncryptedStream::FlushIfChanged() {
    if (m_cachedBlock >= 0 && m_cacheChanged) {
        if (!FlushBlock(m_cachedBlock)) {
            m_flushFailed = true;
        }
        m_cacheChanged = false;
    }
}

bool KEncryptedStream::ReadFromBlock(int64_t index, int offset, int length, unsigned char* out) {
    if (index > m_lastPresentBlock) {
        return false;
    }
    if (index != m_cachedBlock) {
        // The changed block would be lost with the cache.
        FlushIfChanged();
        if (!LoadBlock(index)) {
            return false;
        }
    }
    std::memcpy(out, m_cache + offset, static_cast<size_t>(length));
    return true;
}

bool KEncryptedStream::WriteToBlock(int64_t index, int offset, int length,
                                    const unsigned char* in) {
    if (index != m_cachedBlock) {
        FlushIfChanged();
        if (offset != 0 || length < kBlockSize) {
            // The bytes of the block that this write leaves alone must survive it.
            if (!LoadBlock(index)) {
                return false;
            }
        } else {
            m_cachedBlock = index;
        }
    }
    std::memcpy(m_cache + offset, in, static_cast<size_t>(length));
    m_cacheChanged = true;
    return true;
}

// ---- Reading and writing ----

int KEncryptedStream::Read(void* buffer, int count) {
    if (!buffer || count < 1 || !IsOpen()) {
        return 0;
    }
    if (m_position < GetBasePosition()) {
        m_endReached = true;
        return 0;
    }
    // A block written but not yet in the file would not count as present.
    if (m_cacheChanged && m_cachedBlock > m_lastPresentBlock) {
        FlushIfChanged();
    }
    unsigned char* out = static_cast<unsigned char*>(buffer);
    int done = 0;
    while (done < count) {
        int64_t index = BlockIndexOf(m_position);
        int offset = static_cast<int>((m_position - GetBasePosition()) % kBlockSize);
        int length = kBlockSize - offset < count - done ? kBlockSize - offset : count - done;
        if (!ReadFromBlock(index, offset, length, out + done)) {
            m_endReached = true;
            break;
        }
        done += length;
        m_position += length;
    }
    return done;
}

char* KEncryptedStream::ReadLine(char* buffer, int size) {
    if (!buffer || size < 1) {
        return nullptr;
    }
    buffer[0] = '\0';
    if (!IsOpen()) {
        return nullptr;
    }
    int length = 0;
    while (length < size - 1) {
        char c = 0;
        if (Read(&c, 1) != 1) {
            break;
        }
        buffer[length++] = c;
        if (c == '\n') {
            break;
        }
    }
    buffer[length] = '\0';
    // As fgets: a last line without its line feed is still a line.
    return length > 0 || size == 1 ? buffer : nullptr;
}

int KEncryptedStream::Write(const void* buffer, int count) {
    int64_t end = 0;
    if (!buffer || count < 1 || !IsOpen() || m_position < GetBasePosition() ||
        !AddOffset(m_position, count, &end)) {
        return 0;
    }
    const unsigned char* in = static_cast<const unsigned char*>(buffer);
    int done = 0;
    while (done < count) {
        int64_t index = BlockIndexOf(m_position);
        int offset = static_cast<int>((m_position - GetBasePosition()) % kBlockSize);
        int length = kBlockSize - offset < count - done ? kBlockSize - offset : count - done;
        if (!WriteToBlock(index, offset, length, in + done)) {
            break;
        }
        done += length;
        m_position += length;
    }
    return done;
}

int KEncryptedStream::VPrintf(const char* format, va_list args) {
    // Through this stream's Write, so that the text is enciphered, and without a zero byte.
    return FormatThroughWrite(format, args);
}

// ---- Positions and state ----

bool KEncryptedStream::Seek(int origin, int64_t offset) {
    if (!IsOpen()) {
        return false;
    }
    int64_t base = 0;
    if (origin == 1) {
        base = m_position;
    } else if (origin == 2) {
        // The end must count a block that is still only in the cache.
        FlushIfChanged();
        m_lastMovedBlock = -1;
        if (!Inner()->Seek(2, 0)) {
            return false;
        }
        base = Inner()->Tell();
        if (base < 0) {
            return false;
        }
    }
    int64_t target = 0;
    if (!AddOffset(base, offset, &target)) {
        return false;
    }
    return SeekTo(target);
}

bool KEncryptedStream::SeekTo(int64_t position) {
    if (!IsOpen()) {
        return false;
    }
    Inner()->ClearError();
    bool moved = Inner()->SeekTo(position);
    m_lastMovedBlock = -1;
    if (!moved || Inner()->HasError()) {
        return false;
    }
    m_position = position;
    m_endReached = false;
    return true;
}

int64_t KEncryptedStream::Tell() {
    if (!IsOpen()) {
        return 0;
    }
    return Inner()->Tell() < 0 ? -1 : m_position;
}

bool KEncryptedStream::IsOpen() { return Inner() && Inner()->IsOpen(); }

bool KEncryptedStream::HasError() { return m_flushFailed || (Inner() && Inner()->HasError()); }

void KEncryptedStream::ClearError() {
    if (Inner()) {
        Inner()->ClearError();
    }
    m_endReached = false;
    m_flushFailed = false;
}

bool KEncryptedStream::IsEof() {
    if (!IsOpen()) {
        return false;
    }
    return m_endReached || Inner()->IsEof();
}

bool KEncryptedStream::Truncate(int64_t size) {
    if (!IsOpen() || size < 0) {
        return false;
    }
    FlushIfChanged();
    bool cut = Inner()->Truncate(size);
    FindLastBlock();
    if (m_cachedBlock > m_lastPresentBlock) {
        m_cachedBlock = -1;
        m_cacheChanged = false;
    }
    return cut;
}
