// The type object of a registered class: a filter that accepts the plugs of that class.
#pragma once

#include "foundation/KClassId.h"
#include "foundation/KPlugFilter.h"

/// Accepts the plugs that are-a its class; the filter of "None" (-1) accepts every plug and no
/// plug at all. The registry creates one per registered class.
class KClassIdFilter : public KPlugFilter {
public:
    explicit KClassIdFilter(KClassId id);

    /// The class the filter stands for; -1 for "None".
    KClassId GetFilterClassId() const { return m_filterClassId; }

    /// True for a plug that is-a the filter's class; for the "None" filter, always.
    bool Accepts(const KPlug* plug) const override;
    /// True when `filter` is a KClassIdFilter of the same class id.
    bool IsSameFilter(const KPlug* filter) const override;

    const KClassInfo* GetClassInfo() const override;

private:
    KClassId m_filterClassId;
};
