// KFbxGlobalTimeSettings: a scene's time mode, time protocol, snapping and time markers.
#include "scene/KFbxGlobalTimeSettings.h"

#include <new>

namespace {

// Holds the scene's time mode, protocol, snapping and markers, starting from
// RestoreDefaultSettings. Mode and protocol each have one value that defers to KTime's global
// setting when read. The current marker is a position in the marker list, so emptying the list
// also resets it.
const char* const kTimeSettingsMessages[] = {"Index out of range."};
constexpr int kDefaultMode = 6;

}  // namespace

KFbxGlobalTimeSettings::KFbxGlobalTimeSettings() : m_error(kTimeSettingsMessages, 1) { RestoreDefaultSettings(); }

void KFbxGlobalTimeSettings::RestoreDefaultSettings() {
    m_timeMode = kDefaultMode;
    m_timeProtocol = kFrame;
    m_snapOnFrameMode = 0;
    RemoveAllTimeMarkers();
}

int KFbxGlobalTimeSettings::GetTimeMode() const {
    if (m_timeMode != 0) {
        return m_timeMode;
    }
    // Looked up on each call and not stored, so a later change of the global mode shows here.
    const int global = KTime::GetGlobalTimeMode();
    return global != 0 ? global : kDefaultMode;
}

int KFbxGlobalTimeSettings::GetTimeProtocol() const {
    if (m_timeProtocol != kDefaultProtocol) {
        return m_timeProtocol;
    }
    const int global = KTime::GetGlobalTimeProtocol();
    return global != kDefaultProtocol ? global : kFrame;
}

bool KFbxGlobalTimeSettings::SetCurrentTimeMarker(int index) {
    if (index < 0 || index >= m_markers.GetCount()) {
        m_error.SetErrorCode(kIndexOutOfRange);
        return false;
    }
    // Passing -1 is refused above, so this method cannot clear the selection.
    m_currentMarker = index;
    return true;
}

KFbxTimeMarker* KFbxGlobalTimeSettings::GetTimeMarker(int index) {
    KFbxTimeMarker* marker = m_markers.Get(index);
    if (!marker) {
        m_error.SetErrorCode(kIndexOutOfRange);
    }
    return marker;
}

void KFbxGlobalTimeSettings::AddTimeMarker(const KFbxTimeMarker& marker) {
    // With nothrow, a failed marker allocation gives Add a null instead of throwing.
    m_markers.Add(new (std::nothrow) KFbxTimeMarker(marker));
}

void KFbxGlobalTimeSettings::RemoveAllTimeMarkers() {
    m_markers.DisposeAllLastFirst();
    m_currentMarker = -1;
}
