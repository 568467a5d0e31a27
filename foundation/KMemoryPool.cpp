// Process-wide block pools that keep freed small blocks on free lists per size class.
#include "foundation/KMemoryPool.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "foundation/KBaseArray.h"

namespace {

// Block layout: [pad bytes][header][user data]; the header sits just before the user pointer.
struct BlockHeader {
    uint32_t blockSize;  // class-rounded total, pad and header included
    // One byte is enough because the largest alignment shift, 8, needs at most 255 bytes of
    // padding.
    uint8_t pad;
    uint8_t unused[3];
};
static_assert(sizeof(BlockHeader) == 8, "the block header is 8 bytes");

constexpr size_t kHeaderSize = sizeof(BlockHeader);

// Free-list links are whole pointers, so the smallest block must hold one.
static_assert(sizeof(void*) <= kHeaderSize, "a free-list link fits the smallest block");

// Null means stopped. Entry 0 is the default pool, since StartAll creates it first and CreatePool
// appends.
KBaseArray* s_registry = nullptr;
// StopAll leaves this count alone, so a restart yields a number that holders of old pool pointers
// can tell apart.
unsigned s_generation = 0;

BlockHeader ReadHeader(const void* user) {
    BlockHeader header;
    std::memcpy(&header, static_cast<const unsigned char*>(user) - kHeaderSize, kHeaderSize);
    return header;
}

void* BlockStart(void* user, const BlockHeader& header) {
    return static_cast<unsigned char*>(user) - kHeaderSize - header.pad;
}

void* NextLink(void* block) {
    void* next;
    // The link occupies the first bytes of a cached block and may cover its header, so the header
    // cannot be relied on until Allocate writes a new one.
    std::memcpy(&next, block, sizeof(next));
    return next;
}

void SetNextLink(void* block, void* next) { std::memcpy(block, &next, sizeof(next)); }

// Blocks that outlived their pool may come back through another one; the counters never
// wrap below zero because of them.
void Lower(size_t& counter, size_t by) { counter = counter > by ? counter - by : 0; }

}  // namespace

void* KHeapAllocator::Malloc(size_t size) { return std::malloc(size); }

void* KHeapAllocator::Realloc(void* pointer, size_t size) { return std::realloc(pointer, size); }

void KHeapAllocator::Free(void* pointer) { std::free(pointer); }

bool KMemoryPool::StartAll() {
    if (s_registry) {
        return true;
    }
    KBaseArray* registry =
        new (std::nothrow) KBaseArray(16, static_cast<int>(sizeof(KMemoryPool*)));
    if (!registry) {
        return false;
    }
    // The registry must be in place before CreatePool runs, which refuses to work without one.
    s_registry = registry;
    ++s_generation;
    if (!CreatePool(kDefaultMaxBlockSize, kDefaultClassShift, 0, 0)) {
        delete s_registry;
        s_registry = nullptr;
        return false;
    }
    return true;
}

void KMemoryPool::StopAll() {
    if (!s_registry) {
        return;
    }
    PurgeAll();
    KMemoryPool** pools = static_cast<KMemoryPool**>(s_registry->GetArray());
    for (int i = 0; i < s_registry->GetCount(); ++i) {
        delete pools[i];
    }
    // Deleted last, because the loop above reads the pool pointers from the registry's own array.
    delete s_registry;
    s_registry = nullptr;
}

void KMemoryPool::PurgeAll() {
    if (!s_registry) {
        return;
    }
    KMemoryPool** pools = static_cast<KMemoryPool**>(s_registry->GetArray());
    for (int i = 0; i < s_registry->GetCount(); ++i) {
        pools[i]->Purge();
    }
}

KMemoryPool* KMemoryPool::CreatePool(uint32_t maxBlockSize, int classShift, int alignmentShift,
                                     size_t retentionLimit) {
    if (!s_registry || classShift < 0 || classShift > kMaxClassShift || alignmentShift < 0 ||
        alignmentShift > kMaxAlignmentShift) {
        return nullptr;
    }
    KMemoryPool* pool =
        new (std::nothrow) KMemoryPool(maxBlockSize, classShift, alignmentShift, retentionLimit);
    if (!pool) {
        return nullptr;
    }
    if (s_registry->InsertAt(s_registry->GetCount(), &pool) < 0) {
        // An unregistered pool would never be found by StopAll, so it is destroyed here.
        delete pool;
        return nullptr;
    }
    return pool;
}

KMemoryPool* KMemoryPool::GetDefaultPool() {
    if (!s_registry || s_registry->GetCount() == 0) {
        return nullptr;
    }
    return static_cast<KMemoryPool**>(s_registry->GetArray())[0];
}

unsigned KMemoryPool::GetGeneration() { return s_generation; }

void KMemoryPool::FreeDirect(KMemoryAllocator& allocator, void* pointer) {
    if (pointer) {
        // No pool is consulted, so no counter changes. The header alone leads back to the start of
        // the block.
        allocator.Free(BlockStart(pointer, ReadHeader(pointer)));
    }
}

KMemoryPool::KMemoryPool(uint32_t maxBlockSize, int classShift, int alignmentShift,
                         size_t retentionLimit)
    : m_maxBlockSize(maxBlockSize),
      m_classShift(std::clamp(classShift, 0, kMaxClassShift)),
      m_alignmentShift(std::clamp(alignmentShift, 0, kMaxAlignmentShift)),
      m_retentionLimit(retentionLimit) {
    // The defaults give 0x20000 >> 2 = 32768 lists. A count of 0 leaves the list array null, and
    // Allocate and Free then bypass caching.
    m_classCount = m_maxBlockSize >> m_classShift;
    m_classMask = (uint32_t{1} << m_classShift) - 1;
    if (m_classCount > 0) {
        // The zeroed entries serve as empty lists.
        m_freeLists = static_cast<void**>(std::calloc(m_classCount, sizeof(void*)));
    }
}

KMemoryPool::~KMemoryPool() {
    Purge();
    std::free(m_freeLists);
}

void* KMemoryPool::Allocate(KMemoryAllocator& allocator, size_t size) {
    // Sizes are checked in 64 bits before anything is added: the block size must fit the
    // header's 32 bits.
    const uint64_t alignMask = (uint64_t{1} << m_alignmentShift) - 1;
    if (size > UINT32_MAX) {
        return nullptr;
    }
    // With the default pool, 10 bytes need 18 with the header; (18 + 3) >> 2 is class 5, a block
    // of 20 bytes. A size of 0 still gets an 8-byte block that holds just the header.
    const uint64_t need = uint64_t{size} + kHeaderSize + alignMask;
    const uint64_t classIndex = (need + m_classMask) >> m_classShift;
    const uint64_t blockSize64 = classIndex << m_classShift;
    if (blockSize64 > UINT32_MAX) {
        return nullptr;
    }
    const uint32_t blockSize = static_cast<uint32_t>(blockSize64);
    const bool cacheable = blockSize >= kHeaderSize && blockSize < m_maxBlockSize;

    void* block = nullptr;
    if (cacheable) {
        platform::KCriticalSection::Scope hold(m_lock);
        if (m_freeLists && m_freeLists[classIndex]) {
            // Takes the block freed most recently in this class. The counters stay as they are,
            // because a cached block never stopped being counted.
            block = m_freeLists[classIndex];
            m_freeLists[classIndex] = NextLink(block);
        }
    }
    if (!block) {
        // The allocator is called without the lock, so a slow one does not hold up other threads;
        // the lock is taken again for the counters alone.
        block = allocator.Malloc(blockSize);
        if (!block) {
            return nullptr;
        }
        platform::KCriticalSection::Scope hold(m_lock);
        m_bytesHeld += blockSize;
        m_blocksHeld += 1;
    }

    const uintptr_t afterHeader = reinterpret_cast<uintptr_t>(block) + kHeaderSize;
    // For 16-byte alignment the mask is 15. If the address after the header ends in 8, the pad is
    // 8; if it is already aligned, the final mask turns 16 into 0. The mask added to the needed
    // size reserves room for the worst case.
    const uintptr_t pad = (alignMask + 1 - (afterHeader & alignMask)) & alignMask;
    BlockHeader header = {};
    header.blockSize = blockSize;
    header.pad = static_cast<uint8_t>(pad);
    unsigned char* at = static_cast<unsigned char*>(block) + pad;
    // Written on reuse too, since the free-list link may have overwritten the old header.
    std::memcpy(at, &header, kHeaderSize);
    return at + kHeaderSize;
}

void KMemoryPool::Free(KMemoryAllocator& allocator, void* pointer) {
    if (!pointer) {
        return;
    }
    // Must be read before SetNextLink, which may write over these bytes.
    const BlockHeader header = ReadHeader(pointer);
    void* block = BlockStart(pointer, header);
    const uint32_t blockSize = header.blockSize;
    {
        platform::KCriticalSection::Scope hold(m_lock);
        // A retention limit of 0 means no limit. Otherwise it is compared with all bytes held,
        // including blocks in use and the one being freed, not just the cached ones.
        if (m_freeLists && blockSize >= kHeaderSize && blockSize < m_maxBlockSize &&
            (m_retentionLimit == 0 || m_bytesHeld <= m_retentionLimit)) {
            const uint32_t classIndex = blockSize >> m_classShift;
            SetNextLink(block, m_freeLists[classIndex]);
            m_freeLists[classIndex] = block;
            return;
        }
    }
    // Also done outside the lock, so the counters can briefly include a block that is already
    // gone.
    allocator.Free(block);
    platform::KCriticalSection::Scope hold(m_lock);
    Lower(m_bytesHeld, blockSize);
    Lower(m_blocksHeld, 1);
}

void* KMemoryPool::Reallocate(KMemoryAllocator& allocator, void* pointer, size_t size) {
    // The new block is obtained first, so a failure leaves the old one untouched. The data always
    // moves, even when the old block had room.
    void* fresh = Allocate(allocator, size);
    if (!fresh) {
        return nullptr;
    }
    if (pointer) {
        const BlockHeader header = ReadHeader(pointer);
        // This includes the rounding slack: the 20-byte block made for 10 bytes has 12 usable, and
        // growing it copies all 12.
        const size_t usable = header.blockSize - kHeaderSize - header.pad;
        std::memcpy(fresh, pointer, std::min(size, usable));
        Free(allocator, pointer);
    }
    return fresh;
}

void KMemoryPool::Purge() {
    platform::KCriticalSection::Scope hold(m_lock);
    if (!m_freeLists) {
        return;
    }
    for (uint32_t classIndex = 0; classIndex < m_classCount; ++classIndex) {
        void* block = m_freeLists[classIndex];
        // Every block on list c has a size of class c; the header may have been overwritten
        // by the link, so the size comes from the class.
        const size_t blockSize = size_t{classIndex} << m_classShift;
        while (block) {
            // The link lives inside the block, so it must be read before the block is freed.
            void* next = NextLink(block);
            // The pool keeps no allocator, so cached blocks go straight to the C heap.
            std::free(block);
            Lower(m_bytesHeld, blockSize);
            Lower(m_blocksHeld, 1);
            block = next;
        }
        m_freeLists[classIndex] = nullptr;
    }
}

size_t KMemoryPool::GetBytesHeld() const {
    platform::KCriticalSection::Scope hold(m_lock);
    return m_bytesHeld;
}

size_t KMemoryPool::GetBlocksHeld() const {
    // Each getter locks by itself, so with other threads active, bytes and blocks read one after
    // the other may belong to different moments.
    platform::KCriticalSection::Scope hold(m_lock);
    return m_blocksHeld;
}
