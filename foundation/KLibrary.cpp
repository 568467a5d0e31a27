// Reference-counted start and stop of the library's process-wide services.
#include "foundation/KLibrary.h"

#include <climits>

#include "foundation/KClassId.h"
#include "foundation/KMemoryPool.h"

namespace {

int s_startCount = 0;

}  // namespace

bool KFbxStartLibrary() {
    if (s_startCount == INT_MAX) {
        return false;
    }
    if (s_startCount == 0) {
        // Services that must be up before any pool exists start here, first: the class-id
        // registry, whose first start also brings up the plug handle pool.
        if (!KClassId::StartRegistry()) {
            return false;
        }
        if (!KMemoryPool::StartAll()) {
            KClassId::StopRegistry();
            return false;
        }
    }
    ++s_startCount;
    return true;
}

void KFbxStopLibrary() {
    if (s_startCount == 0) {
        return;
    }
    --s_startCount;
    if (s_startCount == 0) {
        KMemoryPool::StopAll();
        // Services started before the pools stop here, last: the class-id registry (and with
        // it the plug handle pool).
        KClassId::StopRegistry();
    }
}
