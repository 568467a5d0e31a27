// The scene's time mode, protocol, snapping and time markers.
#include "scene/KFbxGlobalTimeSettings.h"
#include "viewer/ViewerDisplay.h"
#include "viewer/ViewerFormat.h"

namespace viewer {

namespace {

// Indexed by the library's time-mode number (1 to 13, 0 the default mode); 48 and 23.976
// frames per second have no name here and show "?".
const char* const kTimeModeNames[] = {
    "Default Mode",    // 0
    "Frames 120",      // 1
    "Frames 100",      // 2
    "Frames 60",       // 3
    "Frames 50",       // 4
    nullptr,           // 5: 48
    "Frames 30",       // 6
    "Frames 30 Drop",  // 7
    "NTSC Drop Frame", // 8: 29.97 drop-frame
    "NTSC Full Frame", // 9: 29.97
    "PAL",             // 10: 25
    "Cinema",          // 11: 24
    "Frames 1000",     // 12
    nullptr,           // 13: 23.976
};
// Indexed by the protocol number: 0 shows "SMPTE", 2 shows "Default Protocol", and a number
// outside 0 to 2 shows "?".
const char* const kTimeProtocolNames[] = {"SMPTE", "Frame", "Default Protocol"};

}  // namespace

// Writes the mode, protocol and snapping lines in every case, then the markers, whose count
// decides between a nested list and one N/A line.
void DisplayGlobalTimeSettings(LineSink& sink, LineId parent, KFbxGlobalTimeSettings& settings) {
    const LineId heading = sink.AppendLine(parent, "Global Time Settings");
    detail::DisplayTextLine(sink, heading, "Time Mode: ", NameOrQuestionMark(kTimeModeNames, settings.GetTimeMode()));
    detail::DisplayTextLine(sink, heading, "Time Protocol: ",
                            NameOrQuestionMark(kTimeProtocolNames, settings.GetTimeProtocol()));
    detail::DisplayBoolLine(sink, heading, "Snap On Frame: ", settings.GetSnapOnFrame());
    const int count = settings.GetTimeMarkerCount();
    // Returning here also leaves out the current marker, which is an index into the list and has
    // nothing to refer to when the list is empty.
    if (count <= 0) {
        sink.AppendLine(heading, "Time Markers: N/A");
        return;
    }
    const LineId markers = sink.AppendLine(heading, "Time Markers");
    detail::DisplayIntegerLine(sink, markers, "Current Time Marker: ", settings.GetCurrentTimeMarker());
    for (int i = 0; i < count; ++i) {
        const LineId line = detail::DisplayIntegerLine(sink, markers, "Time Marker ", i);
        // The numbered line is written before this test, so a null marker still takes up its
        // number in the listing.
        if (const KFbxTimeMarker* marker = settings.GetTimeMarker(i)) {
            detail::DisplayTextLine(sink, line, "Name: ", marker->m_name.Buffer());
            // Declared inside the loop so that each marker starts with an empty text. Append hands
            // back the text it was called on, which lets AppendTime add the time right behind the
            // label before the line goes to the sink.
            LineText text;
            AppendTime(text.Append("Time: "), marker->m_time);
            sink.AppendLine(line, text);
            detail::DisplayBoolLine(sink, line, "Loop: ", marker->m_loop);
        }
    }
}

}  // namespace viewer
