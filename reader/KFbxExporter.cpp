// KFbxExporter: the writing counterpart of the importer; it keeps a file name, no writer.
#include "reader/KFbxExporter.h"

KFbxExporter::KFbxExporter(KFbxManager* manager) : KFbxIO(manager) { Reset(); }

KFbxExporter::~KFbxExporter() = default;

bool KFbxExporter::Initialize(const char* fileName) {
    Reset();
    return SetFileName(fileName);
}

void KFbxExporter::Reset() { m_statusText.Clear(); }
