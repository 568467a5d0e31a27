// KFbxReaderFbx, document password: a file whose author protected it is not read.
#include "fbx/reader/KFbxReaderFbx.h"
#include "fbx/reader/KFbxSceneFile.h"

bool KFbxReaderFbx::CheckPassword(const char* /*password*/) {
    // A protected file is refused whatever password comes: nothing of it is read.
    return !File() || !File()->HasPassword();
}
