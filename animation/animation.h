// Umbrella header of the animation layer.
#pragma once

#include "animation/KFCurveKey.h"
#include "animation/KFCurve.h"
#include "animation/KFCurveNode.h"
