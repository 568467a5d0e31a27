// KFbxExporter: the writing counterpart of the importer; it keeps a file name and its flags, no writer.
#include "reader/KFbxExporter.h"

KFbxExporter::KFbxExporter(KFbxManager* manager) : KFbxIO(manager), m_flags() { Reset(); }

KFbxExporter::~KFbxExporter() = default;

bool KFbxExporter::Initialize(const char* fileName) {
    Reset();
    return SetFileName(fileName);
}

void KFbxExporter::Reset() {
    m_writerType = 0;
    for (int i = 0; i < kExportFlagCount; ++i) {
        m_flags[i] = i != 3;
    }
    m_statusText.Clear();
}

void KFbxExporter::SetExportOption(int index, bool value) {
    if (index >= 0 && index < kExportFlagCount) {
        m_flags[index] = value;
    }
}

bool KFbxExporter::GetExportOption(int index) const {
    return index >= 0 && index < kExportFlagCount && m_flags[index];
}
