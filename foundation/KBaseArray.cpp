// Growable array of fixed-size items whose storage grows by whole blocks of items.
#include "foundation/KBaseArray.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

char* Bytes(void* data) { return static_cast<char*>(data); }

}  // namespace

KBaseArray::KBaseArray(int blockSize, int itemSize)
    : m_blockSize(blockSize < 1 ? 1 : blockSize), m_itemSize(itemSize) {}

KBaseArray::~KBaseArray() { Clear(); }

bool KBaseArray::Reserve(long long blockCount) {
    // Block count and block size are both at most INT_MAX, so the products below fit 64 bits;
    // the item capacity must still fit the signed 32-bit counts and indices.
    const long long capacity = blockCount * m_blockSize;
    if (blockCount < 1 || capacity > INT_MAX || m_itemSize < 1) {
        return false;
    }
    const long long bytes = capacity * m_itemSize;
    if (static_cast<unsigned long long>(bytes) > static_cast<unsigned long long>(PTRDIFF_MAX)) {
        return false;
    }
    // Lent storage stays where it is; the items move out of it.
    void* data = m_blockCount < 0 ? std::malloc(static_cast<size_t>(bytes)) : std::realloc(m_data, static_cast<size_t>(bytes));
    if (!data) {
        return false;  // realloc keeps the old block on failure
    }
    if (m_blockCount < 0) {
        std::memcpy(data, m_data, static_cast<size_t>(m_count) * static_cast<size_t>(m_itemSize));
    }
    m_data = data;
    m_blockCount = static_cast<int>(blockCount);
    return true;
}

int KBaseArray::InsertAt(int index, const void* item) {
    if (index < 0 || !item) {
        return -1;
    }
    if (index > m_count) {
        index = m_count;
    }
    if (m_count >= GetCapacity() && !Reserve(static_cast<long long>(m_count / m_blockSize) + 1)) {
        return -1;
    }
    const size_t itemSize = static_cast<size_t>(m_itemSize);
    char* slot = Bytes(m_data) + static_cast<size_t>(index) * itemSize;
    if (index < m_count) {
        std::memmove(slot + itemSize, slot, static_cast<size_t>(m_count - index) * itemSize);
    }
    std::memcpy(slot, item, itemSize);
    ++m_count;
    return index;
}

int KBaseArray::RemoveAt(int index) {
    if (index < 0 || index >= m_count) {
        return m_count;
    }
    const size_t itemSize = static_cast<size_t>(m_itemSize);
    if (index + 1 < m_count) {
        char* slot = Bytes(m_data) + static_cast<size_t>(index) * itemSize;
        std::memmove(slot, slot + itemSize, static_cast<size_t>(m_count - index - 1) * itemSize);
    }
    --m_count;
    return m_count;
}

void KBaseArray::Clear() {
    if (m_blockCount > 0) {
        std::free(m_data);
    }
    m_data = nullptr;
    m_count = 0;
    m_blockCount = 0;
}

long long KBaseArray::RoomFor(int n, long long* itemsUsed) {
    const long long newCount = static_cast<long long>(m_count) + n;
    if (newCount > INT_MAX) {
        return -1;
    }
    if (!ReserveRoom(static_cast<int>(newCount))) {
        return -1;
    }
    *itemsUsed = std::min((newCount + m_blockSize - 1) / m_blockSize * m_blockSize, static_cast<long long>(GetCapacity()));
    return static_cast<long long>(m_count) * m_itemSize;
}

int KBaseArray::Grow(int n) {
    if (n <= 0) {
        return n == 0 ? 0 : -1;
    }
    long long itemsUsed = 0;
    const long long from = RoomFor(n, &itemsUsed);
    if (from < 0) {
        return -1;
    }
    // Zero everything behind the old items up to the end of the blocks in use, so that
    // shrinking with SetCount and growing again never brings old items back.
    const size_t zeroFrom = static_cast<size_t>(from);
    const size_t zeroTo = static_cast<size_t>(itemsUsed) * static_cast<size_t>(m_itemSize);
    std::memset(Bytes(m_data) + zeroFrom, 0, zeroTo - zeroFrom);
    m_count += n;
    return n;
}

void* KBaseArray::GrowUnfilled(int n) {
    if (n < 1) {
        return nullptr;
    }
    long long itemsUsed = 0;
    const long long from = RoomFor(n, &itemsUsed);
    if (from < 0) {
        return nullptr;
    }
    m_count += n;
    return Bytes(m_data) + from;
}

bool KBaseArray::SetCount(int count) {
    if (count < 0) {
        return false;
    }
    if (count > m_count) {
        const int more = count - m_count;
        return Grow(more) == more;
    }
    m_count = count;
    return true;
}

void KBaseArray::UseRoom(void* room, int items) {
    if (!m_data && room && items > 0) {
        m_data = room;
        m_blockCount = -items;
    }
}

void KBaseArray::InitIntArray(int blockSize) {
    Clear();
    m_blockSize = blockSize < 1 ? 1 : blockSize;
    m_itemSize = static_cast<int>(sizeof(int32_t));
}
