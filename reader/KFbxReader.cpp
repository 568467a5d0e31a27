// KFbxReader: the base of file readers: manager, error table and the operations the importer calls.
#include "reader/KFbxReader.h"

#include "scene/KFbxNode.h"
#include "scene/KFbxSceneWalker.h"

namespace {

const char* const kReaderMessages[KFbxReader::eErrorCount] = {
    "File is corrupted",
    "File version is not supported yet",
    "File version is not supported anymore",
    "File not opened",
    "File not created",
    "Wrong password",
    "Stream options not set",
    "Unidentified error",
};

}  // namespace

KFbxReader::KFbxReader(KFbxManager* manager) : m_manager(manager), m_error(kReaderMessages, eErrorCount) {}

KFbxReader::~KFbxReader() = default;

bool KFbxReader::CheckDuplicateNames(KFbxNode* node, KString& text) {
    KFbxSceneWalker walker(nullptr);
    walker.SetOption(KFbxSceneWalker::kCheckMaterialNames, false);
    walker.SetOption(KFbxSceneWalker::kCheckTextureNames, false);
    walker.SetOption(KFbxSceneWalker::kCheckVideoNames, false);
    walker.Walk(node);
    const KArray<KFbxNode*>& clashing = walker.GetClashingNodes();
    if (clashing.GetCount() == 0) {
        return true;
    }
    for (int i = 0; i < clashing.GetCount(); ++i) {
        const char* name = clashing[i]->GetName();
        bool seen = false;
        for (int j = 0; j < i && !seen; ++j) {
            seen = KString(clashing[j]->GetName()) == name;
        }
        if (!seen) {
            text += "\n    ";
            text += name;
        }
    }
    return false;
}
