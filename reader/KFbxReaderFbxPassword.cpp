// KFbxReaderFbx, document password: a file whose author protected it is read only with its password.
#include "reader/KFbxReaderFbx.h"
#include "reader/KFbxSceneFile.h"
#include "foundation/KEventEmitter.h"

namespace {

// Sent when a protected file's password does not match; a listener may unlock the file.
constexpr int kPasswordEvent = 16;

}  // namespace

bool KFbxReaderFbx::CheckPassword(const char* password) {
    KFbxSceneFile* file = File();
    if (!file || !file->HasPassword()) {
        return true;
    }
    if (file->CheckPassword(password ? password : "")) {
        return true;
    }
    KEventEmitter::Emit(file, kPasswordEvent);
    return !file->HasPassword();
}
