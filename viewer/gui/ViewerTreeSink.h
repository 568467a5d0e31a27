// The line sink of the program: lines become items of a wxTreeCtrl.
#pragma once

#include <wx/treectrl.h>

#include <string>
#include <string_view>

#include "viewer/ViewerLineSink.h"

namespace viewer {

/// An item's id as a line and back (a tree item id is the control's pointer to the item); a
/// lost line is no item.
inline LineId ToLine(const wxTreeItemId& item) { return LineId{reinterpret_cast<std::uintptr_t>(item.GetID())}; }
inline wxTreeItemId ToItem(LineId line) {
    return line.IsOk() ? wxTreeItemId(reinterpret_cast<void*>(line.m_value)) : wxTreeItemId();
}

/// Appends lines as tree items with no image and no client data. The control is not owned.
/// Lines lost for lack of memory are told by an item first under the file's branch, or in the
/// branch's place under the root when the branch itself was lost.
class TreeLineSink : public LineSink {
public:
    explicit TreeLineSink(wxTreeCtrl& tree) : m_tree(tree) {}

protected:
    LineId DoAddRoot(std::string_view utf8) override;
    LineId DoAppendLine(LineId parent, std::string_view utf8) override;
    void DoShowLostLines(LineId branch, std::string_view utf8) override;

private:
    // The item text of a line, in room kept from line to line.
    const wxString& ToItemText(std::string_view utf8);

    wxTreeCtrl& m_tree;
    std::wstring m_wide;
    wxString m_text;
};

}  // namespace viewer
