// KFbxReaderFbx, layout: whether a file keeps its scene in the version-5 or the version-6 layout.
#include "reader/KFbxReaderFbx.h"
#include "reader/KFbxSceneFile.h"

void KFbxReaderFbx::DetectLayout(bool selectItself) {
    KFbxSceneFile* file = File();
    if (!file) {
        return;
    }
    int major = 0;
    int minor = 0;
    int revision = 0;
    KFbxFile::SplitVersion(file->GetSectionVersion(0), &major, &minor, &revision);
    if (major == 5 && minor == 8 && revision == 0) {
        // 5.8.0 files were written in both layouts: the definitions tell them apart.
        if (selectItself && !file->SelectMainSection()) {
            return;
        }
        file->SetLayout5(file->FieldGetInstanceCount("Definitions") == 0);
        if (selectItself) {
            file->CloseSection();
        }
        return;
    }
    file->SetLayout5(major < 5 || (major == 5 && minor < 8));
}
