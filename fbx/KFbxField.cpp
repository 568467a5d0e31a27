// One field of a parsed FBX scope: every record of one name, in file order.
#include "fbx/KFbxField.h"

#include <cstddef>

KFbxField::KFbxField() = default;

KFbxField::~KFbxField() = default;

KFbxFieldValues* KFbxField::AddInstance() {
    // A failed growth drops the new instance with the exception: nothing leaks, nothing changes.
    m_instances.push_back(std::make_unique<KFbxFieldValues>());
    m_lastAdded = static_cast<int>(m_instances.size()) - 1;
    return m_instances.back().get();
}

void KFbxField::Rewind() {
    m_lastAdded = 0;
    m_current = 0;
}
