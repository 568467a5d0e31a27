// Everything of the FBX reader: importer, reader, scene file, read options, media and images.
#pragma once

#include "fbx/reader/KFbxExporter.h"
#include "fbx/reader/KFbxIO.h"
#include "fbx/reader/KFbxImage.h"
#include "fbx/reader/KFbxImageHandlerRegistry.h"
#include "fbx/reader/KFbxImporter.h"
#include "fbx/reader/KFbxReader.h"
#include "fbx/reader/KFbxReaderFbx.h"
#include "fbx/reader/KFbxSceneFile.h"
#include "fbx/reader/KFbxTempFileList.h"
#include "fbx/reader/KStreamOptions.h"
