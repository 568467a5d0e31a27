// KFbxGlobalTimeSettings: a scene's time mode, time protocol, snapping and time markers.
#pragma once

#include "foundation/KError.h"
#include "foundation/KString.h"
#include "foundation/KTime.h"
#include "scene/KOwnedPointerList.h"

/// A named moment of the timeline: name "", time 0 and loop off by default.
struct KFbxTimeMarker {
    KString m_name;
    KTime m_time;
    bool m_loop = false;
};

/// The scene-wide time settings: time mode 6, protocol 1 (frame count), snapping off, no
/// markers by default. A stored mode 0 reads as the library's default mode and a stored
/// protocol 2 as the library's default protocol. Index errors record code 0 "Index out of
/// range." and answer false or null.
class KFbxGlobalTimeSettings {
public:
    static constexpr int kIndexOutOfRange = 0;
    /// Time protocols.
    static constexpr int kSMPTE = 0;
    static constexpr int kFrame = 1;
    static constexpr int kDefaultProtocol = 2;

    KFbxGlobalTimeSettings();
    KFbxGlobalTimeSettings(const KFbxGlobalTimeSettings&) = delete;
    KFbxGlobalTimeSettings& operator=(const KFbxGlobalTimeSettings&) = delete;

    /// Mode 6, protocol 1, snap mode 0, markers removed.
    void RestoreDefaultSettings();

    void SetTimeMode(int mode) { m_timeMode = mode; }
    /// A stored 0 reads as KTime's global mode (6 should that be 0 too).
    int GetTimeMode() const;
    void SetTimeProtocol(int protocol) { m_timeProtocol = protocol; }
    /// A stored 2 reads as KTime's global protocol (1 should that be 2 too).
    int GetTimeProtocol() const;
    void SetSnapOnFrameMode(int mode) { m_snapOnFrameMode = mode; }
    int GetSnapOnFrameMode() const { return m_snapOnFrameMode; }
    /// Whether the snap-on-frame mode is non-zero.
    bool GetSnapOnFrame() const { return m_snapOnFrameMode != 0; }

    int GetTimeMarkerCount() const { return m_markers.GetCount(); }
    /// Out of range: code 0, false, the current marker unchanged.
    bool SetCurrentTimeMarker(int index);
    /// -1 for none.
    int GetCurrentTimeMarker() const { return m_currentMarker; }
    /// Out of range: code 0, null.
    KFbxTimeMarker* GetTimeMarker(int index);
    /// Appends a copy; nothing when memory runs out.
    void AddTimeMarker(const KFbxTimeMarker& marker);
    /// No markers, current marker -1.
    void RemoveAllTimeMarkers();

    KError& GetError() { return m_error; }

private:
    int m_timeMode = 6;
    int m_timeProtocol = kFrame;
    int m_snapOnFrameMode = 0;
    detail::KOwnedPointerList<KFbxTimeMarker> m_markers;
    int m_currentMarker = -1;
    KError m_error;
};
