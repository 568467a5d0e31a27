// Room for a curve node's values during evaluation: on the stack for the usual few, on the heap
// beyond (internal to the animation layer).
#pragma once

#include <memory>
#include <new>

namespace detail {

/// `count` doubles; Get() is null when they could not be allocated.
class KNodeValueBuffer {
public:
    explicit KNodeValueBuffer(int count) : m_count(count)
    {
        if (count > kLocalCount) {
            m_heap.reset(new (std::nothrow) double[static_cast<unsigned>(count)]);
        }
    }
    KNodeValueBuffer(const KNodeValueBuffer&) = delete;
    KNodeValueBuffer& operator=(const KNodeValueBuffer&) = delete;

    double* Get() { return m_count <= kLocalCount ? m_local : m_heap.get(); }

private:
    static constexpr int kLocalCount = 16;
    int m_count;
    double m_local[kLocalCount] = {};
    std::unique_ptr<double[]> m_heap;
};

}  // namespace detail
