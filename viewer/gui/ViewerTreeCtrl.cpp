// The frame's tree control: rows laid out again after the row height grew, with the user's place
// kept; a busy cursor over long expansions; paging and type-ahead that move the highlight over
// the rows shown; sideways scrolling from the keyboard.
#include "viewer/gui/ViewerTreeCtrl.h"

#include <algorithm>

#include <wx/time.h>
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
    // The toolkit leaves paging to the scroll bars, which move only the view, and its search
    // looks through every row, expanding the rows above the one it finds.
    if (!event.HasModifiers()) {
        if (key == WXK_PAGEDOWN || key == WXK_NUMPAD_PAGEDOWN || key == WXK_PAGEUP || key == WXK_NUMPAD_PAGEUP) {
            MovePage(key == WXK_PAGEDOWN || key == WXK_NUMPAD_PAGEDOWN ? 1 : -1);
            return;
        }
        // The keys the toolkit searches with.
        if ((key >= '0' && key <= '9') || (key >= 'a' && key <= 'z') || (key >= 'A' && key <= 'Z') || key == '_') {
            TypeAhead(static_cast<wxChar>(key));
            return;
        }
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

void ViewerTreeCtrl::MovePage(int direction) {
    const wxTreeItemId from = GetFocusedItem().IsOk() ? GetFocusedItem() : GetFirstVisibleItem();
    if (!from.IsOk() || m_lineHeight <= 0) {
        return;
    }
    // A page is the rows in view but one, which stays in view across the step.
    const int height = GetClientSize().GetHeight();
    const int rows = std::max(1, height / m_lineHeight - 1);
    wxTreeItemId to = from;
    for (int moved = 0; moved < rows; ++moved) {
        const wxTreeItemId next = direction > 0 ? NextShown(to) : PreviousShown(to);
        if (!next.IsOk()) {
            break;
        }
        to = next;
    }
    wxRect before;
    const bool wasInView = GetBoundingRect(from, before, false) && before.GetBottom() >= 0 && before.GetTop() < height;
    // Selecting scrolls the row into view when it is not; the view then moves on until the row
    // is where the highlight was, as far as the listing reaches.
    SelectItem(to);
    wxRect now;
    const ScrollPlace place = GetScrollPlace();
    if (wasInView && place.m_unit.y > 0 && GetBoundingRect(to, now, false)) {
        Scroll(-1, std::max(0, place.m_start.y + (now.GetTop() - before.GetTop()) / place.m_unit.y));
    }
    EnsureVisible(to);
}

void ViewerTreeCtrl::TypeAhead(wxChar typed) {
    const wxLongLong now = wxGetLocalTimeMillis();
    if (now - m_typedAt > kTypeAheadPause) {
        m_typed.clear();
    }
    m_typedAt = now;
    // The same letter typed again goes on to the next row starting with it, as the toolkit does.
    const bool again = m_typed.length() == 1 && m_typed[0] == typed;
    const wxString prefix = again ? m_typed : m_typed + typed;
    const wxTreeItemId found = FindShownRow(GetFocusedItem(), prefix.Lower(), prefix.length() == 1);
    if (found.IsOk()) {
        m_typed = prefix;
        SelectItem(found);
    }
}

wxTreeItemId ViewerTreeCtrl::FindShownRow(const wxTreeItemId& start, const wxString& lowerPrefix,
                                          bool afterStart) const {
    const wxTreeItemId from = start.IsOk() ? start : GetRootItem();
    if (!from.IsOk()) {
        return wxTreeItemId();
    }
    const auto following = [this](const wxTreeItemId& item) {
        const wxTreeItemId next = NextShown(item);
        return next.IsOk() ? next : GetRootItem();
    };
    const auto matches = [&](const wxTreeItemId& item) { return GetItemText(item).Lower().StartsWith(lowerPrefix); };
    if (!afterStart && matches(from)) {
        return from;
    }
    // Round once through the rows shown; the count bounds it should the start itself be hidden.
    size_t left = GetCount();
    for (wxTreeItemId at = following(from); at != from && left > 0; at = following(at), --left) {
        if (matches(at)) {
            return at;
        }
    }
    return afterStart && matches(from) ? from : wxTreeItemId();
}

wxTreeItemId ViewerTreeCtrl::NextShown(wxTreeItemId item) const {
    wxTreeItemIdValue cookie;
    const wxTreeItemId child = IsExpanded(item) ? GetFirstChild(item, cookie) : wxTreeItemId();
    if (child.IsOk()) {
        return child;
    }
    for (; item.IsOk(); item = GetItemParent(item)) {
        const wxTreeItemId next = GetNextSibling(item);
        if (next.IsOk()) {
            return next;
        }
    }
    return item;
}

wxTreeItemId ViewerTreeCtrl::PreviousShown(const wxTreeItemId& item) const {
    wxTreeItemId previous = GetPrevSibling(item);
    if (!previous.IsOk()) {
        return GetItemParent(item);
    }
    // The last row shown below the sibling before.
    for (wxTreeItemId last = GetLastChild(previous); IsExpanded(previous) && last.IsOk(); last = GetLastChild(previous)) {
        previous = last;
    }
    return previous;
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
