// The frame's tree control: rows laid out again after the row height grew, with the user's place
// kept; a busy cursor over long expansions; sideways scrolling from the keyboard.
#include "viewer/gui/ViewerTreeCtrl.h"

#include <algorithm>

#include <wx/utils.h>

namespace viewer {

ViewerTreeCtrl::ViewerTreeCtrl(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size,
                               long style, const wxValidator& validator, const wxString& name)
    : wxTreeCtrl(parent, id, position, size, style, validator, name) {
#ifdef wxHAS_GENERIC_TREECTRL
    m_settledLineHeight = m_lineHeight;
    // Bound handlers run before the toolkit's own table: the keys reach OnChar first.
    Bind(wxEVT_CHAR, &ViewerTreeCtrl::OnChar, this);
    Bind(wxEVT_TREE_ITEM_EXPANDING, &ViewerTreeCtrl::OnExpanding, this);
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

void ViewerTreeCtrl::OnChar(wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    if (event.ControlDown() && (key == WXK_LEFT || key == WXK_RIGHT)) {
        // A quarter of the view a step; the scroll helper stops at either end of the range,
        // which the toolkit sets from the widest row shown.
        const ScrollPlace place = GetScrollPlace();
        if (place.m_unit.x > 0) {
            const int step = std::max(1, GetClientSize().GetWidth() / 4 / place.m_unit.x);
            Scroll(std::max(0, place.m_start.x + (key == WXK_RIGHT ? step : -step)), -1);
        }
        return;
    }
    // Keypad `*` on an item that is not expanded: the toolkit expands it with everything below
    // it, frozen, and lays the rows out (measuring every new one) when it thaws.
    const wxTreeItemId item = GetFocusedItem();
    const bool expandsAll = key == '*' || key == WXK_MULTIPLY || key == WXK_NUMPAD_MULTIPLY;
    if (!expandsAll || !item.IsOk() || IsExpanded(item) || !ShowsManyRows(item)) {
        event.Skip();
        return;
    }
    wxBusyCursor busy;
    ExpandAllChildren(item);
}

void ViewerTreeCtrl::OnExpanding(wxTreeEvent& event) {
    // An expansion outside a freeze lays out the rows it shows before its EXPANDED event; the
    // rows below the item's children were measured when they were last shown.
    if (!IsFrozen() && !m_busyExpanding && GetChildrenCount(event.GetItem(), false) >= kBusyRows) {
        wxBeginBusyCursor();
        m_busyExpanding = true;
    }
    event.Skip();
}

void ViewerTreeCtrl::OnExpanded(wxTreeEvent& event) {
    // An expansion outside a freeze has laid out the rows it showed, measuring their texts.
    SettleRowHeight();
    if (m_busyExpanding) {
        m_busyExpanding = false;
        wxEndBusyCursor();
    }
    event.Skip();
}

ViewerTreeCtrl::ScrollPlace ViewerTreeCtrl::GetScrollPlace() const {
    ScrollPlace place;
    GetScrollPixelsPerUnit(&place.m_unit.x, &place.m_unit.y);
    GetViewStart(&place.m_start.x, &place.m_start.y);
    return place;
}

bool ViewerTreeCtrl::ShowsManyRows(const wxTreeItemId& item) const {
    // Depth first without recursion: a chain of nodes lists as deep as it is long.
    size_t rows = 0;
    wxTreeItemIdValue cookie;
    wxTreeItemId at = GetFirstChild(item, cookie);
    while (at.IsOk()) {
        if (++rows >= kBusyRows) {
            return true;
        }
        wxTreeItemId next = GetFirstChild(at, cookie);
        for (wxTreeItemId up = at; !next.IsOk() && up != item; up = GetItemParent(up)) {
            next = GetNextSibling(up);
        }
        at = next;
    }
    return false;
}

void ViewerTreeCtrl::SettleRowHeight() {
    if (IsFrozen() || m_lineHeight == m_settledLineHeight) {
        return;
    }
    const int oldHeight = m_settledLineHeight;
    m_settledLineHeight = m_lineHeight;
    // The second pass measures nothing new (the rows it reaches were measured by the first),
    // so the height it lays out with is final.
    CalculatePositions();

    // The row kept in place: the highlighted one when it is shown, else the one at the top of
    // the view. Rows lie one height apart in either layout, so the same row number places it.
    const ScrollPlace place = GetScrollPlace();
    const int unitY = place.m_unit.y;
    const int top = place.m_start.y * unitY;
    int row = oldHeight > 0 ? top / oldHeight : 0;
    const wxTreeItemId highlighted = GetFocusedItem();
    bool shown = highlighted.IsOk();
    for (wxTreeItemId above = shown ? GetItemParent(highlighted) : wxTreeItemId(); shown && above.IsOk();
         above = GetItemParent(above)) {
        shown = IsExpanded(above);
    }
    wxRect rect;
    if (shown && GetBoundingRect(highlighted, rect, false)) {
        row = (rect.GetTop() + top) / m_lineHeight;
    }
    AdjustMyScrollbars();
    if (unitY > 0) {
        Scroll(-1, (top + row * (m_lineHeight - oldHeight) + unitY / 2) / unitY);
    }
    Refresh();
}

#endif

}  // namespace viewer
