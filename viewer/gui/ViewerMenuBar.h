// ViewerMenuBar: the frame's one menu with its one command.
#pragma once

#include <wx/menu.h>

/// Menu and command ids and texts of the viewer.
namespace viewer {
/// The id of the Open command (the only one).
inline constexpr int kOpenMenuId = 0;
/// Texts in UTF-8, made into wxString with FromUTF8 so they show whatever the locale.
inline constexpr const char* kFileMenuTitle = "ファイル(&F)";
inline constexpr const char* kOpenMenuText = "開く(&O)";
}  // namespace viewer

/// The menu bar: one menu, "ファイル(&F)", with one item, "開く(&O)".
class ViewerMenuBar : public wxMenuBar {
public:
    ViewerMenuBar();
    ~ViewerMenuBar() override;

private:
    void BuildMenus();
};
