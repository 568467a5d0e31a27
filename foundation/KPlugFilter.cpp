// Connection filters: plugs that decide which plugs another plug may connect to.
#include "foundation/KPlugFilter.h"

#include "foundation/KClassInfo.h"

bool KPlugFilter::Accepts(const KPlug*) const { return false; }

bool KPlugFilter::IsSameFilter(const KPlug*) const { return false; }

const KClassInfo* KPlugFilter::GetClassInfo() const {
    return KClassId::GetClassInfo(KClassIds::KPlugFilter);
}
