// The type object of a registered class: a filter that accepts the plugs of that class.
#include "foundation/KClassIdFilter.h"

#include "foundation/KClassInfo.h"

KClassIdFilter::KClassIdFilter(KClassId id) : m_filterClassId(id) {}

bool KClassIdFilter::Accepts(const KPlug* plug) const {
    if (m_filterClassId == -1) {
        return true;
    }
    return plug && plug->IsA(m_filterClassId);
}

bool KClassIdFilter::IsSameFilter(const KPlug* filter) const {
    if (!filter || !filter->IsA(KClassIds::KClassIdFilter)) {
        return false;
    }
    return static_cast<const KClassIdFilter*>(filter)->m_filterClassId == m_filterClassId;
}

const KClassInfo* KClassIdFilter::GetClassInfo() const {
    return KClassId::GetClassInfo(KClassIds::KClassIdFilter);
}
