// Umbrella header of the animation layer.
#pragma once

#include "animation/KFCurveKey.h"
#include "animation/KFCurve.h"
#include "animation/KFCurveNode.h"
#include "animation/KRotationOrder.h"
#include "animation/KFCurveFilter.h"
#include "animation/KFCurveFilterConstantKeyReducer.h"
#include "animation/KFCurveFilterGimbleKiller.h"
#include "animation/KFCurveFilterKeyReducer.h"
#include "animation/KFCurveFilterKeySync.h"
#include "animation/KFCurveFilterTimeShiftAndScale.h"
#include "animation/KFCurveFilterUnroll.h"
