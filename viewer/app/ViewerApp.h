// ViewerApp: the application object; its start-up builds and shows the frame.
#pragma once

#include <wx/app.h>

/// Created by wxWidgets' entry point; owns nothing of its own.
class ViewerApp : public wxApp {
public:
    ~ViewerApp() override;
    /// Registers the image handlers, creates and shows the frame; always true.
    bool OnInit() override;
};

wxDECLARE_APP(ViewerApp);
