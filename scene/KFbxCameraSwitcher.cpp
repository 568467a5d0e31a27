// KFbxCameraSwitcher: the attribute of a scene's "Camera Switcher" node: which camera is active.
#include "scene/KFbxCameraSwitcher.h"

#include <new>

namespace {

// Gives a camera switcher its one channel, a default index read and written through that channel,
// and an owned list of camera names. Neither index nor names are checked against the other.
const char* const kChannel = "Camera Index";

}  // namespace

KFbxCameraSwitcher::~KFbxCameraSwitcher() {
    DetachFromNode();
    m_names.DisposeAllLastFirst();
}

int KFbxCameraSwitcher::GetChannels(Channel* channels) const {
    channels[0] = Channel{nullptr, kChannel, nullptr, 0, 1.0f, nullptr};
    return 1;
}

void KFbxCameraSwitcher::SetDefaultCameraIndex(int index) { SetDefaultValue(0, static_cast<float>(index)); }

// The cast drops any fraction, so 2.9 reads as 2.
int KFbxCameraSwitcher::GetDefaultCameraIndex() const { return static_cast<int>(GetDefaultValue(0, 0.0)); }

int KFbxCameraSwitcher::AddCameraName(const char* name) {
    KString* copy = new (std::nothrow) KString(name ? name : "");
    if (!copy || !m_names.Add(copy)) {
        // Either null, which delete accepts, or a copy the list refused and so still owned here.
        delete copy;
        return -1;
    }
    return m_names.GetCount() - 1;
}

const char* KFbxCameraSwitcher::GetCameraName(int index) const {
    const KString* name = m_names.Get(index);
    return name ? name->Buffer() : nullptr;
}
