// Connection filters: plugs that decide which plugs another plug may connect to.
#pragma once

#include "foundation/KPlug.h"

/// A plug that answers whether a connection to a given plug may pass. The base accepts
/// nothing and is the same filter as nothing; the class-id registry's type objects
/// (KClassIdFilter) are the filters in use.
class KPlugFilter : public KPlug {
public:
    /// Whether a connection to `plug` (possibly null) may pass.
    virtual bool Accepts(const KPlug* plug) const;
    /// Whether the plug `filter` is a filter equivalent to this one.
    virtual bool IsSameFilter(const KPlug* filter) const;

    const KClassInfo* GetClassInfo() const override;
};
