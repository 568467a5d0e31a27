// Umbrella header of the viewer's listing layer (no toolkit code).
#pragma once

#include "viewer/ViewerDisplay.h"
#include "viewer/ViewerFileListing.h"
#include "viewer/ViewerFormat.h"
#include "viewer/ViewerLineSink.h"
#include "viewer/ViewerLineText.h"
#include "viewer/ViewerCurveWriter.h"
#include "viewer/ViewerNodeWalk.h"
