// The scene layer: the manager, scenes, nodes and their attributes, take nodes and settings.
#pragma once

#include "scene/KFbxCamera.h"
#include "scene/KFbxCameraSwitcher.h"
#include "scene/KFbxCharacterFactory.h"
#include "scene/KFbxGenericNode.h"
#include "scene/KFbxIOFactory.h"
#include "scene/KFbxLight.h"
#include "scene/KFbxManager.h"
#include "scene/KFbxObject.h"
#include "scene/KFbxScene.h"
#include "scene/KFbxSceneInfo.h"
#include "scene/KFbxThumbnail.h"
#include "scene/KFbxTakeInfo.h"
#include "scene/KFbxTakeNode.h"
#include "scene/KFbxTakeNodeContainer.h"
#include "scene/KFbxUserProperty.h"
#include "scene/KOwnedPointerList.h"
