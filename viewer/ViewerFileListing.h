// One file's branch of the listing: the import road of the Open command without its dialog.
#pragma once

#include "viewer/ViewerLineSink.h"

class KFbxImporter;

namespace viewer {

/// The password line of a protected file.
inline constexpr const char* kPasswordLine = "This File protected for password.";

/// Reads the FBX file at `path` (UTF-8) with a manager, a scene and an importer of its own and
/// lists it under `root`, adding the "Root" line first when `root` is not valid yet. Returns
/// the file's branch line; when the file cannot be opened (missing, not FBX, a version that is
/// refused) the branch holds one line, "Error: " and the importer's error text. The id is
/// invalid when no manager, scene or importer could be made, lost when the branch line was. A protected file
/// lists its path, version and takes and then the password line only; another failed import
/// lists "Error: " and the importer's error text, then whatever the scene was filled with.
/// Nothing throws: an import that runs out of memory lists its error line, and lines the
/// listing itself could not get memory for are missing, counted by the sink, which shows their
/// number first under the branch (`LineSink::ShowLostLines`).
LineId ListFile(LineSink& sink, LineId& root, const char* path);

/// The file version and take information lines of an initialised importer, under `branch`.
void DisplayFileInformation(LineSink& sink, LineId branch, KFbxImporter& importer);

}  // namespace viewer
