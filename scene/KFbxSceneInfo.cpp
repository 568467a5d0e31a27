// KFbxSceneInfo: a document's meta-data texts and its thumbnail.
#include "scene/KFbxSceneInfo.h"

void KFbxSceneInfo::Copy(const KFbxSceneInfo* other) {
    if (other && other != this) {
        *this = *other;
    }
}

void KFbxSceneInfo::Clear() {
    const KFbxSceneInfo empty;
    *this = empty;
}
