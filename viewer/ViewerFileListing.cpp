// One file's branch of the listing: the import road of the Open command without its dialog.
#include "viewer/ViewerFileListing.h"

#include <memory>

#include "reader/KFbxImporter.h"
#include "scene/KFbxManager.h"
#include "scene/KFbxTakeInfo.h"
#include "viewer/ViewerDisplay.h"

namespace viewer {

namespace {

// The import flags the listing switches on; 0, 7, 9 and 10 stay as initialisation left them (on).
constexpr int kImportFlagsSwitchedOn[] = {1, 2, 3, 4, 5, 6, 8};

// The lines of an opened file under `branch`: its information, then its import and the scene.
void ListImport(LineSink& sink, LineId branch, KFbxImporter& importer, KFbxScene& scene) {
    DisplayFileInformation(sink, branch, importer);
    for (const int flag : kImportFlagsSwitchedOn) {
        importer.SetImportOption(flag, true);
    }
    const bool imported = importer.Import(&scene);
    if (!imported && importer.GetLastErrorID() == KFbxIO::ePasswordError) {
        sink.AppendLine(branch, kPasswordLine);
        return;
    }
    if (!imported) {
        // A file cut short or damaged part-way still lists what was read before the fault,
        // but says first that the read did not finish.
        sink.AppendFormat(branch, "Error: %s", importer.GetLastErrorString());
    }
    DisplayScene(sink, branch, scene);
}

}  // namespace

void DisplayFileInformation(LineSink& sink, LineId branch, KFbxImporter& importer) {
    int major = 0;
    int minor = 0;
    int revision = 0;
    importer.GetFileVersion(major, minor, revision);
    sink.AppendFormat(branch, "File version %02d.%02d.%02d", major, minor, revision);

    const LineId takes = sink.AppendLine(branch, "Take Information");
    // The first question about the takes reads the file's take list.
    const int takeCount = importer.GetTakeCount();
    detail::DisplayIntegerLine(sink, takes, "Number of takes: ", takeCount);
    detail::DisplayTextLine(sink, takes, "Current take: ", importer.GetCurrentTakeName().Buffer());
    for (int i = 0; i < takeCount; ++i) {
        const LineId take = detail::DisplayIntegerLine(sink, takes, "Take ", i);
        const KFbxTakeInfo* info = importer.GetTakeInfo(i);
        if (!info) {
            continue;
        }
        detail::DisplayTextLine(sink, take, "Name : ", info->m_name.Buffer());
        detail::DisplayTextLine(sink, take, "Description : ", info->m_description.Buffer());
        detail::DisplayTextLine(sink, take, "Import Name : ", info->m_importName.Buffer());
        detail::DisplayTextLine(sink, take, "Import State : ", info->m_importFlag ? "true" : "false");
    }
}

LineId ListFile(LineSink& sink, LineId& root, const char* path) {
    // Deleting the manager destroys the scene, the importer and every object the import made.
    const std::unique_ptr<KFbxManager> manager(KFbxManager::Create());
    if (!manager) {
        return LineId();
    }
    KFbxScene* scene = manager->CreateScene();
    KFbxImporter* importer = manager->CreateImporter();
    if (!scene || !importer) {
        return LineId();
    }
    importer->SetFileFormat(KFbxImporter::kFormatFbxBinary);
    const bool opened = importer->Initialize(path);

    const size_t lostBefore = sink.GetLostLineCount();
    if (!root.IsOk()) {
        root = sink.AddRoot("Root");
    }
    const LineId branch = sink.AppendLine(root, path);
    if (!opened) {
        // A file that does not open still gets its branch, so the user sees why nothing is listed.
        sink.AppendFormat(branch, "Error: %s", importer->GetLastErrorString());
    } else {
        ListImport(sink, branch, *importer, *scene);
        manager->DestroyImporter(importer);
    }
    // Lines that memory ran out for are never missing unsaid: the branch says so first.
    sink.ShowLostLines(branch, sink.GetLostLineCount() - lostBefore);
    return branch;
}

}  // namespace viewer
