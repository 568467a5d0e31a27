// KFbxExporter: the writing counterpart of the importer; it keeps a file name, no writer.
#pragma once

#include "reader/KFbxIO.h"

/// No file format is written by this library: the exporter only keeps what it is given.
class KFbxExporter : public KFbxIO {
public:
    explicit KFbxExporter(KFbxManager* manager);
    ~KFbxExporter() override;

    /// Reset, then keeps the file name; true.
    bool Initialize(const char* fileName) override;
    /// Status text cleared.
    void Reset();
};
