// The frame's tree control: this toolkit's tree, with its rows laid out again whenever a text
// taller than those before it has grown the row height, the user's place kept when they are,
// a busy cursor over long work, and keys that scroll sideways.
#pragma once

#include <cstddef>

#include <wx/longlong.h>
#include <wx/treectrl.h>

namespace viewer {

/// This toolkit's own tree draws every row at one height, the tallest text it has measured so
/// far, and measures texts during a layout pass. A text that needs a taller font (CJK glyphs
/// from a fallback font, say) grows that height halfway through a pass: the rows above it keep
/// the old spacing, the scroll range is set from them and stops short of the last rows, and the
/// keyboard scrolls to places that are no longer where the rows are drawn. After every pass
/// that grew the height (when the control is thawed, an item is expanded, or on idle), this
/// control lays the rows out once more and sets the scroll range from them, so the layout always
/// agrees with the rows as drawn, whatever the glyphs and whatever the order of the listings;
/// the highlighted row (with none, the row at the top of the view) stays where it was in view.
///
/// The toolkit measures each newly shown row's text (about 50 us a row), which nothing can
/// skip: an expansion that shows more than `kBusyRows` rows shows the busy cursor meanwhile.
/// Keys: the toolkit's own (keypad `*` expands an item that is not expanded with everything
/// below it, and collapses one that is), with these changes: PageUp and PageDown move the
/// highlight by a page of rows and the view with it, so that the highlight keeps its place in
/// the view (at either end of the listing the highlight goes on to the first or last row);
/// typing the start of a row's text highlights the next row shown that starts so, letter case
/// ignored, and expands nothing (the same letter again goes on to the next such row; a pause of
/// `kTypeAheadPause` starts a new text); Ctrl+Left and Ctrl+Right scroll the view sideways, as
/// the horizontal scroll bar does, to the last character of the widest row.
class ViewerTreeCtrl : public wxTreeCtrl {
public:
    /// Rows shown at once from which the busy cursor is shown: about 0.3 s of the toolkit's
    /// measuring.
    static constexpr size_t kBusyRows = 6000;
    /// Milliseconds between two typed keys after which the second starts a new text, as in the
    /// toolkit's own search.
    static constexpr long kTypeAheadPause = 500;

    ViewerTreeCtrl(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size, long style,
                   const wxValidator& validator, const wxString& name);

#ifdef wxHAS_GENERIC_TREECTRL
    void OnInternalIdle() override;

protected:
    void DoThaw() override;

private:
    // The scroll bars' step in pixels, and the view's top left corner in steps.
    struct ScrollPlace {
        wxPoint m_unit;
        wxPoint m_start;
    };
    ScrollPlace GetScrollPlace() const;
    void OnChar(wxKeyEvent& event);
    // Moves the highlight by a page of rows, down for a positive `direction`, up otherwise.
    void MovePage(int direction);
    // Adds `typed` to the text typed so far and highlights the row it finds.
    void TypeAhead(wxChar typed);
    // The first row shown from `start` on (after it when `afterStart`), going round through the
    // root, whose text starts with `lowerPrefix` in any letter case; invalid when there is none.
    wxTreeItemId FindShownRow(const wxTreeItemId& start, const wxString& lowerPrefix, bool afterStart) const;
    // The row shown below or above `item` when every row above it is shown; invalid past either end.
    wxTreeItemId NextShown(wxTreeItemId item) const;
    wxTreeItemId PreviousShown(const wxTreeItemId& item) const;
    void OnExpanding(wxTreeEvent& event);
    void OnExpanded(wxTreeEvent& event);
    // Whether expanding `item` with everything below it shows `kBusyRows` rows or more; counts
    // no further than that.
    bool ShowsManyRows(const wxTreeItemId& item) const;
    // Lays the rows out again when the row height has changed since they were last laid out.
    void SettleRowHeight();

    int m_settledLineHeight = 0;
    bool m_busyExpanding = false;  // a busy cursor begun when a large item started to expand
    wxString m_typed;              // the type-ahead text so far
    wxLongLong m_typedAt = 0;      // when its last key came, in milliseconds
#endif
};

}  // namespace viewer
