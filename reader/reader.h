// Everything of the FBX reader: importer, reader, scene file, read options, media and images.
#pragma once

#include "reader/KFbxExporter.h"
#include "reader/KFbxIO.h"
#include "reader/KFbxImage.h"
#include "reader/KFbxImageHandlerRegistry.h"
#include "reader/KFbxImporter.h"
#include "reader/KFbxReader.h"
#include "reader/KFbxReaderFbx.h"
#include "reader/KFbxSceneFile.h"
#include "reader/KFbxTempFileList.h"
#include "reader/KStreamOptions.h"
