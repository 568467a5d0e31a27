// Umbrella header of the FBX reading layer.
#pragma once

#include "fbx/KStreamWrapper.h"
#include "fbx/KCrcStream.h"
#include "fbx/KEncryptedStream.h"
#include "fbx/KFbxBinaryFormat.h"
#include "fbx/KFbxFieldValues.h"
#include "fbx/KFbxField.h"
#include "fbx/KFbxFieldName.h"
#include "fbx/KFbxFieldBlock.h"
#include "fbx/KFbxAsciiTokenizer.h"
#include "fbx/KFbxAsciiParser.h"
#include "fbx/KFbxHeaderInfo.h"
#include "fbx/KFbxFile.h"
#include "fbx/KFbxByteCursor.h"
#include "fbx/KFbxTextArena.h"
