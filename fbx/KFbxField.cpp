// One field of a parsed FBX scope: every record of one name, in file order.
#include "fbx/KFbxField.h"

#include <cstddef>
#include <new>

KFbxField::KFbxField() = default;

KFbxField::~KFbxField() {
    for (KFbxFieldValues* instance : m_instances) {
        delete instance;
    }
}

KFbxFieldValues* KFbxField::AddInstance() {
    KFbxFieldValues* instance = new (std::nothrow) KFbxFieldValues();
    if (instance == nullptr) {
        return nullptr;
    }
    m_instances.push_back(instance);
    m_lastAdded = static_cast<int>(m_instances.size()) - 1;
    return instance;
}

KFbxFieldValues* KFbxField::GetInstance(int index) const {
    if (index < 0 || index >= static_cast<int>(m_instances.size())) {
        return nullptr;
    }
    return m_instances[static_cast<size_t>(index)];
}

void KFbxField::Rewind() {
    m_lastAdded = 0;
    m_current = 0;
}
