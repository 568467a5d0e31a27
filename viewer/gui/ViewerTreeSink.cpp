// The line sink of the program: lines become items of a wxTreeCtrl.
#include "viewer/gui/ViewerTreeSink.h"

namespace viewer {

namespace {

wxString FromUtf8(std::string_view utf8) { return wxString::FromUTF8(utf8.data(), utf8.size()); }

}  // namespace

LineId TreeLineSink::DoAddRoot(std::string_view utf8) {
    return ToLine(m_tree.AddRoot(FromUtf8(utf8)));
}

LineId TreeLineSink::DoAppendLine(LineId parent, std::string_view utf8) {
    return ToLine(m_tree.AppendItem(ToItem(parent), FromUtf8(utf8), -1, -1, nullptr));
}

}  // namespace viewer
