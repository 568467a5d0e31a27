// KFbxSmallVector: a growing array whose first few elements live inside the object.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>

namespace detail {

/// An array of trivially copyable elements that holds its first `N` in place and moves to one
/// allocation of its own beyond them: most records have a handful of values, so most need no
/// allocation at all. A failed growth throws `std::bad_alloc` and leaves the array as it was.
template <typename T, size_t N>
class KFbxSmallVector {
    static_assert(std::is_trivially_copyable<T>::value, "elements are copied as bytes");

public:
    KFbxSmallVector() = default;
    KFbxSmallVector(const KFbxSmallVector&) = delete;
    KFbxSmallVector& operator=(const KFbxSmallVector&) = delete;

    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    size_t capacity() const { return m_capacity; }
    T* data() { return m_data; }
    const T* data() const { return m_data; }
    T& operator[](size_t i) { return data()[i]; }
    const T& operator[](size_t i) const { return data()[i]; }
    const T* begin() const { return data(); }
    const T* end() const { return data() + m_size; }

    void reserve(size_t count) {
        if (count <= m_capacity) {
            return;
        }
        std::unique_ptr<T[]> bigger(new T[count]);
        std::memcpy(bigger.get(), data(), m_size * sizeof(T));
        m_heap = std::move(bigger);
        m_data = m_heap.get();
        m_capacity = count;
    }
    void push_back(const T& value) {
        if (m_size == m_capacity) {
            reserve(std::max<size_t>(m_capacity * 2, N + 1));
        }
        data()[m_size++] = value;
    }
    /// `count` elements; those added are left as the room held them, for the caller to write.
    void resize(size_t count) {
        reserve(count);
        m_size = count;
    }
    /// Empties the array; its room stays.
    void clear() { m_size = 0; }
    /// Empties the array and gives back the room beyond the elements held in place.
    void release() {
        m_heap.reset();
        m_data = m_inline;
        m_size = 0;
        m_capacity = N;
    }
    void swap(KFbxSmallVector& other) {
        std::swap(m_inline, other.m_inline);
        std::swap(m_heap, other.m_heap);
        std::swap(m_size, other.m_size);
        std::swap(m_capacity, other.m_capacity);
        m_data = m_heap ? m_heap.get() : m_inline;
        other.m_data = other.m_heap ? other.m_heap.get() : other.m_inline;
    }

private:
    T m_inline[N] = {};
    std::unique_ptr<T[]> m_heap;
    // The elements: m_inline or the heap room (one load for every element read).
    T* m_data = m_inline;
    size_t m_size = 0;
    size_t m_capacity = N;
};

}  // namespace detail
