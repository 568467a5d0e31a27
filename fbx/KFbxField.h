// One field of a parsed FBX scope: every record of one name, in file order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "fbx/KFbxFieldValues.h"

/// The records of one name at one level of a file, as `KFbxFieldValues` instances in the order
/// the parser met them. The parser fills the last-added instance; the read interface reads the
/// current one.
class KFbxField {
public:
    KFbxField();
    /// Deletes every instance.
    ~KFbxField();

    KFbxField(const KFbxField&) = delete;
    KFbxField& operator=(const KFbxField&) = delete;
    /// A block keeps its fields in one array with their names, which moves them while it grows;
    /// the moved-from field is left empty.
    KFbxField(KFbxField&& other) noexcept;

    /// Appends a new empty instance and makes it the last-added one; returns it. A failed
    /// allocation throws `std::bad_alloc` and changes nothing.
    KFbxFieldValues* AddInstance();
    /// Appends `instance`, which the caller owns and keeps alive while this field lives (a
    /// block's records are held in one array per block); returns it. Throws like `AddInstance`.
    KFbxFieldValues* AddInstance(KFbxFieldValues* instance) {
        // Inline: the record parse links every record here; most fields hold one record, which
        // needs no list of its own.
        if (m_count == m_room) {
            Grow();
        }
        m_list[m_count] = instance;
        m_lastAdded = static_cast<int>(m_count++);
        return instance;
    }

    /// Number of instances.
    int GetInstanceCount() const { return static_cast<int>(m_count); }

    /// The instance at `index`; null outside 0 to count - 1.
    KFbxFieldValues* GetInstance(int index) const {
        return index >= 0 && static_cast<size_t>(index) < m_count ? m_list[static_cast<size_t>(index)] : nullptr;
    }
    /// The last-added instance; null while there is none.
    KFbxFieldValues* GetLastInstance() const { return GetInstance(m_lastAdded); }
    /// The instance the read interface reads next; null when the current index is out of range.
    KFbxFieldValues* GetCurrentInstance() const { return GetInstance(m_current); }

    int GetCurrentIndex() const { return m_current; }
    /// Sets the current index (any value; an index out of range reads as no instance).
    void SetCurrentInstance(int index) { m_current = index; }

    /// Last-added and current index back to 0.
    void Rewind();
    /// Back to a field with no instance (the instances made by `AddInstance()` are deleted);
    /// the list keeps its room, so that a reused field fills without allocating.
    void Clear() {
        // Inline: every reuse of a block empties each of its fields.
        if (m_owned) {
            m_owned->clear();
        }
        m_count = 0;
        m_lastAdded = -1;
        m_current = 0;
    }

private:
    // Room for more instances, those so far moved into it (a failed allocation changes nothing).
    void Grow();

    // Every instance in order, m_count of them at m_list, which has room for m_room: at m_one
    // while the field never held more than one, else in m_listRoom (kept when the field is
    // cleared). Those made by AddInstance() are owned in m_owned as well.
    // A block holds one field per name it met, so the field is kept small: counts fit in 32
    // bits (an index is an int), and the owned list, which records parsed from a file never
    // use, is made on first use.
    KFbxFieldValues* m_one = nullptr;
    KFbxFieldValues** m_list = &m_one;
    std::unique_ptr<KFbxFieldValues*[]> m_listRoom;
    std::unique_ptr<std::vector<std::unique_ptr<KFbxFieldValues>>> m_owned;
    uint32_t m_count = 0;
    uint32_t m_room = 1;
    int m_lastAdded = -1;
    int m_current = 0;
};
