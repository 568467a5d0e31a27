// Umbrella header of the character layer: characters, their poses and parameters, control sets.
#pragma once

#include "character/KFbxCharacter.h"
#include "character/KFbxCharacterParameters.h"
#include "character/KFbxCharacterPose.h"
#include "character/KFbxCharacterProperties.h"
#include "character/KFbxCharacterPropertyList.h"
#include "character/KFbxControlSet.h"
#include "character/KFbxControlSetPlug.h"
