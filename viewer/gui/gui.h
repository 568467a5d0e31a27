// Umbrella header of the viewer's window: the frame, its menu bar, its tree control and the tree sink.
#pragma once

#include "viewer/gui/ViewerFrame.h"
#include "viewer/gui/ViewerMenuBar.h"
#include "viewer/gui/ViewerTreeCtrl.h"
#include "viewer/gui/ViewerTreeSink.h"
