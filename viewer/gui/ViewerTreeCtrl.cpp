// The frame's tree control: rows laid out again after the row height grew.
#include "viewer/gui/ViewerTreeCtrl.h"

namespace viewer {

ViewerTreeCtrl::ViewerTreeCtrl(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size,
                               long style, const wxValidator& validator, const wxString& name)
    : wxTreeCtrl(parent, id, position, size, style, validator, name) {
#ifdef wxHAS_GENERIC_TREECTRL
    m_settledLineHeight = m_lineHeight;
    Bind(wxEVT_TREE_ITEM_EXPANDED, &ViewerTreeCtrl::OnExpanded, this);
#endif
}

#ifdef wxHAS_GENERIC_TREECTRL

void ViewerTreeCtrl::OnInternalIdle() {
    wxTreeCtrl::OnInternalIdle();
    SettleRowHeight();
}

void ViewerTreeCtrl::DoThaw() {
    // The base lays out the rows added or expanded while frozen, measuring their texts.
    wxTreeCtrl::DoThaw();
    SettleRowHeight();
}

void ViewerTreeCtrl::OnExpanded(wxTreeEvent& event) {
    // An expansion outside a freeze has laid out the rows it showed, measuring their texts.
    SettleRowHeight();
    event.Skip();
}

void ViewerTreeCtrl::SettleRowHeight() {
    if (IsFrozen() || m_lineHeight == m_settledLineHeight) {
        return;
    }
    // The second pass measures nothing new (the rows it reaches were measured by the first),
    // so the height it lays out with is final.
    m_settledLineHeight = m_lineHeight;
    CalculatePositions();
    AdjustMyScrollbars();
    Refresh();
}

#endif

}  // namespace viewer
