// Weak references to plugs through the process-wide handle pool.
#include "foundation/KPlugHandle.h"

#include "foundation/KPlug.h"
#include "foundation/KPlugHandlePool.h"

namespace {

// Turns plugs into weak handles and back: Set copies the plug's own handle or this empty one, and
// every look-up asks KPlugHandlePool afresh, so no plug address is kept here.
constexpr KPlugHandle kEmptyHandle;

}  // namespace

KPlugHandle::KPlugHandle(const KPlug* plug) : KPlugHandle() { Set(plug); }

void KPlugHandle::Set(const KPlug* plug) { *this = plug ? plug->GetHandle() : kEmptyHandle; }

bool KPlugHandle::IsValid() const { return KPlugHandlePool::Resolve(*this) != nullptr; }

KPlug* KPlugHandle::GetPlug() const { return KPlugHandlePool::Resolve(*this); }

const KPlugHandle& KPlugHandle::GetEmpty() { return kEmptyHandle; }
