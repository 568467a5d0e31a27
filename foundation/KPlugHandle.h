// Weak references to plugs through the process-wide handle pool.
#pragma once

#include <cstdint>

class KPlug;

/// A serial number and a handle-pool entry. The handle is valid while that entry still holds
/// the plug that received the serial; once the plug is destroyed the handle resolves to
/// nothing, also after the entry has been given to another plug and after the pool has
/// stopped. Serials are 64-bit, count up from 1 and are never handed out twice.
class KPlugHandle {
public:
    /// Entry number of the empty handle.
    static constexpr uint32_t kNoEntry = 0xFFFFFFFFu;

    /// The empty handle {0, none}.
    constexpr KPlugHandle() : m_serialLow(0), m_serialHigh(0), m_entry(kNoEntry) {}
    /// The handle of `plug`; the empty handle for null.
    explicit KPlugHandle(const KPlug* plug);

    /// Makes this the handle of `plug`; the empty handle for null (and for a plug that could
    /// not get a pool entry).
    void Set(const KPlug* plug);

    /// Whether the plug the handle was made from is still alive.
    bool IsValid() const;

    /// The plug, or null when the handle is empty or the plug is gone.
    KPlug* GetPlug() const;

    /// Whether both handles carry the same serial and entry (two handles of one plug).
    bool IsSameHandle(const KPlugHandle& other) const {
        return m_serialLow == other.m_serialLow && m_serialHigh == other.m_serialHigh && m_entry == other.m_entry;
    }

    uint64_t GetSerial() const { return uint64_t{m_serialHigh} << 32 | m_serialLow; }
    uint32_t GetEntry() const { return m_entry; }

    /// The library's one empty handle, passed where no object is meant.
    static const KPlugHandle& GetEmpty();

private:
    friend class KPlugHandlePool;

    constexpr KPlugHandle(uint64_t serial, uint32_t entry)
        : m_serialLow(static_cast<uint32_t>(serial)), m_serialHigh(static_cast<uint32_t>(serial >> 32)),
          m_entry(entry) {}

    // The serial in halves: 12 bytes where a 64-bit word would pad the handle to 16 (every plug
    // holds two handles, every connection one).
    uint32_t m_serialLow;
    uint32_t m_serialHigh;
    uint32_t m_entry;
};
