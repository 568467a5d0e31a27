// Umbrella header of the FBX reading layer.
#pragma once

#include "fbx/KStreamWrapper.h"
#include "fbx/KCrcStream.h"
#include "fbx/KEncryptedStream.h"
