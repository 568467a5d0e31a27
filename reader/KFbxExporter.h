// KFbxExporter: the writing counterpart of the importer; it keeps a file name and its flags, no writer.
#pragma once

#include "reader/KFbxIO.h"

/// No file format is written by this library: the exporter only keeps what it is given.
class KFbxExporter : public KFbxIO {
public:
    static constexpr int kExportFlagCount = 11;

    explicit KFbxExporter(KFbxManager* manager);
    ~KFbxExporter() override;

    /// Reset, then keeps the file name; true.
    bool Initialize(const char* fileName) override;
    /// Every flag on except flag 3; status text cleared.
    void Reset();
    /// Ignored outside 0 to 10.
    void SetExportOption(int index, bool value);
    /// False outside 0 to 10.
    bool GetExportOption(int index) const;
    /// 0: no writer exists in this library.
    int GetWriterType() const { return m_writerType; }

private:
    int m_writerType = 0;
    bool m_flags[kExportFlagCount];
};
