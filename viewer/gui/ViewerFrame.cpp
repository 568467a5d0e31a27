// ViewerFrame: the main window: the tree that holds the listing, and the Open command.
#include "viewer/gui/ViewerFrame.h"

#include <wx/evtloop.h>
#include <wx/filedlg.h>
#include <wx/filefn.h>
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
    CatchUpWithScreen();
    const wxTreeItemId lastBranch = m_rootItem.IsOk() ? m_treeCtrl->GetLastChild(m_rootItem) : wxTreeItemId();
    m_treeCtrl->Freeze();
    viewer::TreeLineSink sink(*m_treeCtrl);
    viewer::LineId root = viewer::ToLine(m_rootItem);
    viewer::ListFile(sink, root, path.utf8_str());
    m_rootItem = viewer::ToItem(root);
    m_treeCtrl->Thaw();
    const wxTreeItemId branch = m_rootItem.IsOk() ? m_treeCtrl->GetLastChild(m_rootItem) : wxTreeItemId();
    if (branch.IsOk() && branch != lastBranch) {
        ShowBranch(branch);
    }
}

void ViewerFrame::CatchUpWithScreen() {
    // The display server has the closed dialog's window taken off and tells which parts of
    // this window to paint again and that the pointer is over it now; the toolkit shows the
    // busy cursor there only once it has heard that. Only the toolkit's window events are
    // handled here: keys and clicks wait until the work is done.
    Update();  // a round trip to the server
    if (wxEventLoopBase* const active = wxEventLoopBase::GetActive()) {
        active->YieldFor(wxEVT_CATEGORY_UI);
    } else {
        wxGUIEventLoop().YieldFor(wxEVT_CATEGORY_UI);
    }
    Update();  // paints what is still to paint
}

void ViewerFrame::ShowBranch(const wxTreeItemId& branch) {
    // Selecting an item expands the items above it and scrolls it into view; the view then
    // shows as much of its first level below it as fits, the branch's own row kept in view.
    m_treeCtrl->Expand(branch);
    m_treeCtrl->SelectItem(branch);
    const wxTreeItemId lastLine = m_treeCtrl->GetLastChild(branch);
    if (lastLine.IsOk()) {
        m_treeCtrl->EnsureVisible(lastLine);
        m_treeCtrl->EnsureVisible(branch);
    }
    m_treeCtrl->SetFocus();
}

void ViewerFrame::OnOpen(wxCommandEvent& /*event*/) {
    wxString path;
    {
        wxFileDialog dialog(this, wxString::FromUTF8(viewer::kOpenDialogTitle), m_lastFolder, wxEmptyString,
                            viewer::kOpenDialogWildcard, wxFD_OPEN);
        if (dialog.ShowModal() != wxID_OK) {
            return;
        }
        path = dialog.GetPath();
    }  // the dialog's window goes before the read holds this one
    m_lastFolder = wxPathOnly(path);
    ListFile(path);
}
