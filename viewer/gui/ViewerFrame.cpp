// ViewerFrame: the main window: the tree that holds the listing, and the Open command.
#include "viewer/gui/ViewerFrame.h"

#include <wx/filedlg.h>
#include <wx/sizer.h>
#include <wx/utils.h>

#include "viewer/ViewerFileListing.h"
#include "viewer/gui/ViewerMenuBar.h"
#include "viewer/gui/ViewerTreeCtrl.h"
#include "viewer/gui/ViewerTreeSink.h"

// clang-format off
wxBEGIN_EVENT_TABLE(ViewerFrame, wxFrame)
    EVT_MENU(viewer::kOpenMenuId, ViewerFrame::OnOpen)
wxEND_EVENT_TABLE()
// clang-format on

ViewerFrame::ViewerFrame(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& position,
                         const wxSize& size, long /*style*/)
    : wxFrame(parent, id, title, position, size, wxDEFAULT_FRAME_STYLE, "frame") {
    m_treeCtrl = new viewer::ViewerTreeCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                            wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxSUNKEN_BORDER,
                                            wxDefaultValidator, "treeCtrl");
    SetUpWindow();
    LayOutTree();
    SetMenuBar(new ViewerMenuBar());
}

ViewerFrame::~ViewerFrame() = default;

void ViewerFrame::SetUpWindow() {
    SetTitle(viewer::kFrameTitle);
    SetSize(-1, -1, viewer::kFrameWidth, viewer::kFrameHeight, wxSIZE_USE_EXISTING);
}

void ViewerFrame::LayOutTree() {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_treeCtrl, 1, wxEXPAND, 0);
    SetAutoLayout(true);
    SetSizer(sizer);
    Layout();
}

wxTreeItemId ViewerFrame::AppendLine(const wxTreeItemId& parent, const wxString& text) {
    if (!parent.IsOk()) {
        return wxTreeItemId();
    }
    return m_treeCtrl->AppendItem(parent, text, -1, -1, nullptr);
}

void ViewerFrame::ListFile(const wxString& path) {
    // Reading a file holds the window for as long as the file takes; the busy cursor says so.
    // Items are added with the control frozen: it lays out and paints once, at the end.
    wxBusyCursor busy;
    m_treeCtrl->Freeze();
    viewer::TreeLineSink sink(*m_treeCtrl);
    viewer::LineId root = viewer::ToLine(m_rootItem);
    viewer::ListFile(sink, root, path.utf8_str());
    m_rootItem = viewer::ToItem(root);
    m_treeCtrl->Thaw();
}

void ViewerFrame::OnOpen(wxCommandEvent& /*event*/) {
    wxFileDialog dialog(this, wxString::FromUTF8(viewer::kOpenDialogTitle), wxEmptyString, wxEmptyString,
                        viewer::kOpenDialogWildcard, wxFD_OPEN);
    if (dialog.ShowModal() != wxID_OK) {
        return;
    }
    ListFile(dialog.GetPath());
}
