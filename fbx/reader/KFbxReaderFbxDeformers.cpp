// KFbxReaderFbx, deformers: version-5 links, version-6 skins and clusters, shapes and version-5 user properties.
#include "fbx/reader/KFbxReaderFbx.h"

// Not read yet: each reader leaves its object as created.
bool KFbxReaderFbx::ReadLink5(KFbxCluster&) { return false; }

bool KFbxReaderFbx::ReadDeformer(KFbxDeformer&) { return true; }

bool KFbxReaderFbx::ReadShape(KFbxShape&, KFbxGeometry&) { return false; }

bool KFbxReaderFbx::ReadUserProperties(KFbxNode&) { return true; }
