// ViewerFrame: the main window: the tree that holds the listing, and the Open command.
#pragma once

#include <wx/frame.h>
#include <wx/treectrl.h>

namespace viewer {
inline constexpr const char* kFrameTitle = "Velmora";
inline constexpr int kFrameWidth = 600;
inline constexpr int kFrameHeight = 700;
/// The open-file dialog's title, in UTF-8.
inline constexpr const char* kOpenDialogTitle = "ファイルを選択してください";
/// The dialog's filter. GTK 3 matches patterns in their letter case, so the pattern spells out
/// both cases of each letter: "model.FBX" is shown as well as "model.fbx".
inline constexpr const char* kOpenDialogWildcard = "FBX files (*.fbx)|*.[fF][bB][xX]";
}  // namespace viewer

/// The one window: a tree control filling the frame, the menu bar, and the Open command that
/// adds one branch per file read. Nothing is ever removed from the tree. The window keeps no
/// settings: the folder the file dialog starts in is remembered for the session only.
class ViewerFrame : public wxFrame {
public:
    /// The style given is not used: the frame always has the default frame style.
    ViewerFrame(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& position, const wxSize& size,
                long style);
    ~ViewerFrame() override;

    /// Appends `text` as the last child of `parent`, no image, no data; an invalid id when
    /// `parent` is invalid.
    wxTreeItemId AppendLine(const wxTreeItemId& parent, const wxString& text);
    /// Reads the file at `path` and lists it as a new branch; a file that cannot be opened
    /// lists its path and the reader's error. What the Open command does once a file is chosen:
    /// the busy cursor shows from before the read until the listing is laid out, and the new
    /// branch is then selected, scrolled into view with its first level shown, and the tree
    /// has the keyboard.
    void ListFile(const wxString& path);
    /// The Open command: the file dialog, which starts in the folder of the last file chosen
    /// (at first the working folder), then ListFile on the chosen path once the dialog is closed.
    void OnOpen(wxCommandEvent& event);

    wxTreeCtrl* GetTreeCtrl() const { return m_treeCtrl; }
    /// Invalid until the first file has been listed.
    const wxTreeItemId& GetRootItem() const { return m_rootItem; }

private:
    void SetUpWindow();
    void LayOutTree();
    // Brings the screen up to date before work that holds the window.
    void CatchUpWithScreen();
    // Shows a file's new branch: selected, in view, its first level expanded.
    void ShowBranch(const wxTreeItemId& branch);

    wxTreeCtrl* m_treeCtrl = nullptr;  // owned by the frame as its child window
    wxTreeItemId m_rootItem;
    wxString m_lastFolder;  // of the last file chosen; empty until then

    wxDECLARE_EVENT_TABLE();
};
