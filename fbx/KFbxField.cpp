// One field of a parsed FBX scope: every record of one name, in file order.
#include "fbx/KFbxField.h"

#include <cstddef>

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

KFbxFieldValues* KFbxField::AddInstance() {
    // Both lists grow before anything is linked: a failed allocation changes nothing.
    ReserveOneMore(m_owned);
    ReserveOneMore(m_instances);
    m_owned.push_back(std::make_unique<KFbxFieldValues>());
    return AddInstance(m_owned.back().get());
}

void KFbxField::Rewind() {
    m_lastAdded = 0;
    m_current = 0;
}

void KFbxField::Clear() {
    m_instances.clear();
    m_owned.clear();
    m_lastAdded = -1;
    m_current = 0;
}
