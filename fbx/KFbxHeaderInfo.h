// KFbxHeaderInfo: what opening an FBX file reports from its header extension.
#pragma once

#include "foundation/KString.h"

/// Filled by `KFbxFile::Open` from the file's header extension; given by the caller. The two
/// has-flags are cleared at the start of every header read; the other members keep their
/// values when the extension does not carry them.
struct KFbxHeaderInfo {
    /// Set when the extension holds a "CurrentCameraResolution" group.
    bool m_hasCameraResolution = false;
    KString m_cameraName;
    KString m_cameraResolutionMode;
    double m_cameraResolutionW = 0.0;
    double m_cameraResolutionH = 0.0;

    /// Set when the extension holds a "CreationTimeStamp" of version 1000 or later.
    bool m_hasTimeStamp = false;
    int m_year = 0;
    int m_month = 0;
    int m_day = 0;
    int m_hour = 0;
    int m_minute = 0;
    int m_second = 0;
    int m_millisecond = 0;

    KString m_creator;
    bool m_flagPLE = false;
};
