// The line sink of the program: lines become items of a wxTreeCtrl.
#include "viewer/gui/ViewerTreeSink.h"

namespace viewer {

const wxString& TreeLineSink::ToItemText(std::string_view utf8) {
    // The texts come as valid UTF-8 with their line breaks shown escaped (one row each, of the
    // font's height); decoded into the sink's own buffers, which keep their room
    // from line to line.
    m_wide.clear();
    const auto* at = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* end = at + utf8.size();
    while (at < end) {
        const unsigned char lead = *at++;
        if (lead < 0x80) {
            m_wide.push_back(static_cast<wchar_t>(lead));
            continue;
        }
        const int more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
        char32_t code = lead & (0x3F >> more);
        for (int k = 0; k < more && at < end; ++k) {
            code = (code << 6) | (*at++ & 0x3F);
        }
        m_wide.push_back(static_cast<wchar_t>(code));
    }
    m_text.assign(m_wide.data(), m_wide.size());
    return m_text;
}

LineId TreeLineSink::DoAddRoot(std::string_view utf8) {
    return ToLine(m_tree.AddRoot(ToItemText(utf8)));
}

LineId TreeLineSink::DoAppendLine(LineId parent, std::string_view utf8) {
    return ToLine(m_tree.AppendItem(ToItem(parent), ToItemText(utf8), -1, -1, nullptr));
}

void TreeLineSink::DoShowLostLines(LineId branch, std::string_view utf8) {
    if (branch.IsOk()) {
        m_tree.PrependItem(ToItem(branch), ToItemText(utf8), -1, -1, nullptr);
    } else if (m_tree.GetRootItem().IsOk()) {
        m_tree.AppendItem(m_tree.GetRootItem(), ToItemText(utf8), -1, -1, nullptr);
    }
}

}  // namespace viewer
