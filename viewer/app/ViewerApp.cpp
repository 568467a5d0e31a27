// ViewerApp: the application object; its start-up builds and shows the frame.
#include "viewer/app/ViewerApp.h"

#include <wx/image.h>

#include "viewer/gui/ViewerFrame.h"

// The entry point and the factory, with the toolkit's check that it was built alike.
wxIMPLEMENT_APP(ViewerApp);

ViewerApp::~ViewerApp() = default;

bool ViewerApp::OnInit() {
    wxInitAllImageHandlers();
    // wxWidgets owns the frame and deletes it when it is closed.
    auto* frame = new ViewerFrame(nullptr, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                  wxDEFAULT_FRAME_STYLE);
    SetTopWindow(frame);
    frame->Show(true);
    return true;
}
