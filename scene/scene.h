// The scene layer: the manager, scene objects, take nodes and user properties.
#pragma once

#include "scene/KFbxIOFactory.h"
#include "scene/KFbxManager.h"
#include "scene/KFbxObject.h"
#include "scene/KFbxTakeInfo.h"
#include "scene/KFbxTakeNode.h"
#include "scene/KFbxTakeNodeContainer.h"
#include "scene/KFbxUserProperty.h"
#include "scene/KOwnedPointerList.h"
