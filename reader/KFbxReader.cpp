// KFbxReader: the base of file readers: manager, error table and the operations the importer calls.
#include "reader/KFbxReader.h"

#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <unordered_set>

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
    // Each name once, in the order first met: the names written are kept in a set and the
    // lines gathered in one text, appended at once (a string grows by exact allocations).
    try {
        std::unordered_set<std::string_view> written;
        written.reserve(static_cast<size_t>(clashing.GetCount()));
        std::string lines;
        for (int i = 0; i < clashing.GetCount(); ++i) {
            const char* name = clashing[i]->GetName();
            if (written.insert(name).second) {
                lines += "\n    ";
                lines += name;
            }
        }
        text += lines.c_str();
        return false;
    } catch (const std::bad_alloc&) {
    }
    // Without memory for the set: each name against those before it.
    for (int i = 0; i < clashing.GetCount(); ++i) {
        const char* name = clashing[i]->GetName();
        bool seen = false;
        for (int j = 0; j < i && !seen; ++j) {
            seen = std::strcmp(clashing[j]->GetName(), name) == 0;
        }
        if (!seen) {
            text += "\n    ";
            text += name;
        }
    }
    return false;
}
