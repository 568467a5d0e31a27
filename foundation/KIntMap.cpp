// Dictionary from unsigned 32-bit keys to pointers, sorted lazily, searched by halving.
#include "foundation/KIntMap.h"
#include "foundation/KBlockGrowth.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

// Collects pairs unsorted and puts off the ordering: Add appends and marks the array dirty, and
// the next Find or valid GetAt sorts it before reading. A look-up can therefore reorder the pairs,
// and a position obtained earlier may name another pair once something has been added.
KIntMap::KIntMap(int blockSize) : m_blockSize(blockSize < 1 ? 1 : blockSize) {}

KIntMap::~KIntMap() { Clear(); }

void KIntMap::Clear() {
    std::free(m_items);
    m_items = nullptr;
    m_count = 0;
    m_blockCount = 0;
    m_dirty = false;
}

int KIntMap::Add(uint32_t key, void* value) {
    if (!detail::GrowPairsForOneMore(m_items, m_count, m_blockCount, m_blockSize)) {
        return -1;
    }
    m_items[m_count].m_key = key;
    m_items[m_count].m_value = value;
    ++m_count;
    m_dirty = true;
    return 0;
}

void KIntMap::Sort() {
    if (!m_dirty) {
        return;
    }
    std::sort(m_items, m_items + m_count, [](const Pair& a, const Pair& b) { return a.m_key < b.m_key; });
    m_dirty = false;
}

void* KIntMap::Find(uint32_t key, int* index) {
    if (index) {
        *index = -1;
    }
    // The halving search below is only valid on sorted pairs.
    Sort();
    const Pair* begin = m_items;
    const Pair* end = begin + m_count;
    const Pair* found = std::lower_bound(
        begin, end, key, [](const Pair& pair, uint32_t k) { return pair.m_key < k; });
    // The search stops at the first key not below the wanted one: with keys 3, 7 and 9, looking
    // for 5 lands on 7 and is rejected here, and 10 reaches the end.
    if (found == end || found->m_key != key) {
        return nullptr;
    }
    if (index) {
        *index = static_cast<int>(found - begin);
    }
    return found->m_value;
}

void* KIntMap::GetAt(int index, uint32_t* key) {
    if (index < 0 || index >= m_count) {
        return nullptr;
    }
    Sort();
    if (key) {
        *key = m_items[index].m_key;
    }
    return m_items[index].m_value;
}
