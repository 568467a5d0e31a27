// The document's meta-data texts and its thumbnail's format and size.
#include "scene/KFbxScene.h"
#include "scene/KFbxSceneInfo.h"
#include "scene/KFbxThumbnail.h"
#include "viewer/ViewerDisplay.h"
#include "viewer/ViewerFormat.h"

namespace viewer {

namespace {

// Appends a scene's descriptive texts and thumbnail summary to the listing. A scene without scene
// information gets a single N/A line; otherwise six labelled texts go under one heading, followed
// by either a thumbnail N/A line or the thumbnail's own branch. That branch holds up to two lines,
// because an unrecognised format or size leaves its line out.
void DisplayThumbnail(LineSink& sink, LineId parent, const KFbxThumbnail& thumbnail) {
    const LineId heading = sink.AppendLine(parent, "Thumbnail:");
    const char* const formats[] = {"Format: RGB", "Format: RGBA"};  // kRGB, kRGBA
    const char* format = NameOrQuestionMark(formats, thumbnail.GetDataFormat());
    // A name starting with '?' marks a format without an entry in the table, so no format line is
    // written for it.
    if (format[0] != '?') {
        sink.AppendLine(heading, format);
    }
    const long bytes = thumbnail.GetSizeInBytes();
    const int size = thumbnail.GetSize();
    if (size == KFbxThumbnail::kNotSet) {
        sink.AppendFormat(heading, "Size: no dimensions specified (%ld bytes)", bytes);
    } else if (size == KFbxThumbnail::k64x64 || size == KFbxThumbnail::k128x128) {
        // The size value itself is printed as both width and height. Any size other than the two
        // tested here and kNotSet gives no line, so its byte count is not shown either.
        sink.AppendFormat(heading, "Size: %d x %d pixels (%ld bytes)", size, size, bytes);
    }
}

}  // namespace

void DisplayMetaData(LineSink& sink, LineId parent, const KFbxScene& scene) {
    const KFbxSceneInfo* info = scene.GetSceneInfo();
    if (!info) {
        sink.AppendLine(parent, "Meta-Data: N/A");
        return;
    }
    const LineId heading = sink.AppendLine(parent, "Meta-Data");
    detail::DisplayTextLine(sink, heading, "Title : ", info->m_title.Buffer());
    detail::DisplayTextLine(sink, heading, "Subject : ", info->m_subject.Buffer());
    detail::DisplayTextLine(sink, heading, "Author : ", info->m_author.Buffer());
    detail::DisplayTextLine(sink, heading, "Keywords : ", info->m_keywords.Buffer());
    detail::DisplayTextLine(sink, heading, "Revision : ", info->m_revision.Buffer());
    detail::DisplayTextLine(sink, heading, "Comment : ", info->m_comment.Buffer());
    if (const KFbxThumbnail* thumbnail = info->GetSceneThumbnail()) {
        DisplayThumbnail(sink, heading, *thumbnail);
    } else {
        sink.AppendLine(heading, "Thumbnail: N/A");
    }
}

}  // namespace viewer
