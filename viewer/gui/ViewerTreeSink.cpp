// The line sink of the program: lines become items of a wxTreeCtrl.
#include "viewer/gui/ViewerTreeSink.h"

namespace viewer {

namespace {

// A line's own final line feed (a matrix row's) is not shown: in a tree row it would make every
// row of the control twice as high, past the scroll range laid out before.
wxString FromUtf8(std::string_view utf8) {
    if (!utf8.empty() && utf8.back() == '\n') {
        utf8.remove_suffix(1);
    }
    return wxString::FromUTF8(utf8.data(), utf8.size());
}

}  // namespace

LineId TreeLineSink::DoAddRoot(std::string_view utf8) {
    return ToLine(m_tree.AddRoot(FromUtf8(utf8)));
}

LineId TreeLineSink::DoAppendLine(LineId parent, std::string_view utf8) {
    return ToLine(m_tree.AppendItem(ToItem(parent), FromUtf8(utf8), -1, -1, nullptr));
}

}  // namespace viewer
