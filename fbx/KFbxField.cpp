// One field of a parsed FBX scope: every record of one name, in file order.
#include "fbx/KFbxField.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <utility>

namespace {

// Room for one more, grown geometrically.
template <typename T>
void ReserveOneMore(std::vector<T>& list) {
    if (list.size() == list.capacity()) {
        list.reserve(list.size() * 2 + 4);
    }
}

}  // namespace

KFbxField::KFbxField() = default;

KFbxField::~KFbxField() = default;

KFbxField::KFbxField(KFbxField&& other) noexcept
    : m_one(other.m_one),
      m_list(other.m_list == &other.m_one ? &m_one : other.m_list),
      m_listRoom(std::move(other.m_listRoom)),
      m_owned(std::move(other.m_owned)),
      m_count(other.m_count),
      m_room(other.m_room),
      m_lastAdded(other.m_lastAdded),
      m_current(other.m_current) {
    other.m_list = &other.m_one;
    other.m_count = 0;
    other.m_room = 1;
    other.m_lastAdded = -1;
    other.m_current = 0;
}

KFbxFieldValues* KFbxField::AddInstance() {
    // Both lists grow before anything is linked: a failed allocation changes nothing.
    if (!m_owned) {
        m_owned = std::make_unique<std::vector<std::unique_ptr<KFbxFieldValues>>>();
    }
    ReserveOneMore(*m_owned);
    std::unique_ptr<KFbxFieldValues> created = std::make_unique<KFbxFieldValues>();
    AddInstance(created.get());
    m_owned->push_back(std::move(created));
    return m_owned->back().get();
}

void KFbxField::Grow() {
    // Fourfold: a field of many records (a property list's) reaches its size in a few steps.
    if (m_room > (UINT32_MAX - 4) / 4) {
        throw std::bad_alloc();
    }
    const uint32_t room = m_room * 4 + 4;
    std::unique_ptr<KFbxFieldValues*[]> grown(new KFbxFieldValues*[room]);
    std::copy(m_list, m_list + m_count, grown.get());
    m_listRoom = std::move(grown);
    m_list = m_listRoom.get();
    m_room = room;
}

void KFbxField::Rewind() {
    m_lastAdded = 0;
    m_current = 0;
}
