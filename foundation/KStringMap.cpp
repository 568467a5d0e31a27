// Dictionary from zero-terminated text keys (copied) to pointers, sorted lazily, searched by halving.
#include "foundation/KStringMap.h"
#include "foundation/KBlockGrowth.h"
#include "foundation/KString.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace {

// Compares as unsigned bytes, after folding ASCII upper case to lower case unless case-sensitive.
// The searches of a file's field names run through here: equal bytes pass without folding, and
// a case-sensitive map takes the C library's comparison (the same order).
int CompareKeys(const char* left, const char* right, bool caseSensitive) {
    if (caseSensitive) {
        const int order = std::strcmp(left, right);
        return order < 0 ? -1 : (order > 0 ? 1 : 0);
    }
    return detail::CompareNoCaseAscii(left, right);
}

}  // namespace

KStringMap::KStringMap(int blockSize, bool caseSensitive)
    : m_blockSize(blockSize < 1 ? 1 : blockSize), m_caseSensitive(caseSensitive) {}

KStringMap::~KStringMap() { Clear(); }

void KStringMap::Clear() {
    for (int i = 0; i < m_count; ++i) {
        std::free(m_items[i].m_key);
    }
    std::free(m_items);
    m_items = nullptr;
    m_count = 0;
    m_blockCount = 0;
    m_dirty = false;
}

int KStringMap::Add(const char* key, void* value) {
    if (!key) {
        return -1;
    }
    if (!detail::GrowPairsForOneMore(m_items, m_count, m_blockCount, m_blockSize)) {
        return -1;
    }
    const size_t length = std::strlen(key);
    char* copy = static_cast<char*>(std::malloc(length + 1));
    if (!copy) {
        return -1;  // a block added above stays as spare room
    }
    std::memcpy(copy, key, length + 1);
    m_items[m_count].m_key = copy;
    m_items[m_count].m_value = value;
    ++m_count;
    m_dirty = true;
    return m_count;
}

void KStringMap::Sort() {
    if (!m_dirty) {
        return;
    }
    const bool caseSensitive = m_caseSensitive;
    std::sort(m_items, m_items + m_count, [caseSensitive](const Pair& a, const Pair& b) {
        return CompareKeys(a.m_key, b.m_key, caseSensitive) < 0;
    });
    m_dirty = false;
}

void* KStringMap::Find(const char* key, int* index) {
    if (index) {
        *index = -1;
    }
    if (!key) {
        return nullptr;
    }
    Sort();
    int low = 0;
    int high = m_count - 1;
    while (low <= high) {
        const int middle = low + (high - low) / 2;
        const int order = CompareKeys(key, m_items[middle].m_key, m_caseSensitive);
        if (order == 0) {
            if (index) {
                *index = middle;
            }
            return m_items[middle].m_value;
        }
        if (order < 0) {
            high = middle - 1;
        } else {
            low = middle + 1;
        }
    }
    return nullptr;
}

void* KStringMap::GetAt(int index, const char** key) {
    if (index < 0 || index >= m_count) {
        if (key) {
            *key = nullptr;
        }
        return nullptr;
    }
    Sort();
    if (key) {
        *key = m_items[index].m_key;
    }
    return m_items[index].m_value;
}

void*& KStringMap::GetValueRef(int index) {
    if (index < 0 || index >= m_count) {
        m_spareValue = nullptr;
        return m_spareValue;
    }
    Sort();
    return m_items[index].m_value;
}

int KStringMap::RemoveAt(int index) {
    if (index < 0 || index >= m_count) {
        return m_count;
    }
    Sort();
    std::free(m_items[index].m_key);
    std::memmove(m_items + index, m_items + index + 1,
                 static_cast<size_t>(m_count - index - 1) * sizeof(Pair));
    --m_count;
    return m_count;
}

bool KStringMap::Remove(const char* key) {
    int index = -1;
    if (!Find(key, &index)) {
        return false;  // a pair whose value is null is never removed by key
    }
    RemoveAt(index);
    return true;
}

void KStringMap::SetCaseSensitive(bool caseSensitive) {
    if (caseSensitive != m_caseSensitive) {
        m_caseSensitive = caseSensitive;
        // The sorted order depends on the comparison.
        m_dirty = m_count > 0;
    }
}
