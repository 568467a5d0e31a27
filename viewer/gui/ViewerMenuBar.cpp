// ViewerMenuBar: the frame's one menu with its one command.
#include "viewer/gui/ViewerMenuBar.h"

ViewerMenuBar::ViewerMenuBar() {
    BuildMenus();
}

ViewerMenuBar::~ViewerMenuBar() = default;

void ViewerMenuBar::BuildMenus() {
    // wxWidgets owns the menu and its item once they are appended.
    auto* menu = new wxMenu(0L);
    menu->Append(new wxMenuItem(menu, viewer::kOpenMenuId, wxString::FromUTF8(viewer::kOpenMenuText), wxEmptyString,
                                wxITEM_NORMAL, nullptr));
    Append(menu, wxString::FromUTF8(viewer::kFileMenuTitle));
}
