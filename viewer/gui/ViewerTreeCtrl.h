// The frame's tree control: this toolkit's tree, with its rows laid out again whenever a text
// taller than those before it has grown the row height.
#pragma once

#include <wx/treectrl.h>

namespace viewer {

/// This toolkit's own tree draws every row at one height, the tallest text it has measured so
/// far, and measures texts during a layout pass. A text that needs a taller font (CJK glyphs
/// from a fallback font, say) grows that height halfway through a pass: the rows above it keep
/// the old spacing, the scroll range is set from them and stops short of the last rows, and the
/// keyboard scrolls to places that are no longer where the rows are drawn. After every pass
/// that grew the height (when the control is thawed, an item is expanded, or on idle), this
/// control lays the rows out once more and sets the scroll range from them, so the layout always
/// agrees with the rows as drawn, whatever the glyphs and whatever the order of the listings.
class ViewerTreeCtrl : public wxTreeCtrl {
public:
    ViewerTreeCtrl(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size, long style,
                   const wxValidator& validator, const wxString& name);

#ifdef wxHAS_GENERIC_TREECTRL
    void OnInternalIdle() override;

protected:
    void DoThaw() override;

private:
    void OnExpanded(wxTreeEvent& event);
    // Lays the rows out again when the row height has changed since they were last laid out.
    void SettleRowHeight();

    int m_settledLineHeight = 0;
#endif
};

}  // namespace viewer
