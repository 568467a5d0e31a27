// KFbxCameraSwitcher: the attribute of a scene's "Camera Switcher" node: which camera is active.
#pragma once

#include "foundation/KString.h"
#include "scene/KFbxNodeAttribute.h"
#include "scene/KOwnedPointerList.h"

/// The attribute of type 8. Attached, it keeps one "Camera Index" channel in every take node of
/// its node (default value 1 when made); it also lists the camera names a file gives for the
/// index values. Nothing reports an error: without a node, or without the channel, setting
/// the default index does nothing, and a name index outside the list gives null.
class KFbxCameraSwitcher : public KFbxNodeAttribute {
public:
    explicit KFbxCameraSwitcher(KFbxManager* creator) : KFbxNodeAttribute(creator) {}
    /// Off its node, then the names deleted, the last first.
    ~KFbxCameraSwitcher() override;

    int GetAttributeType() const override { return kCameraSwitcher; }
    /// "Camera Index", its default set to 1, bound to nothing.
    int GetChannels(Channel* channels) const override;

    /// The default of "Camera Index" in the node's "Default" take.
    void SetDefaultCameraIndex(int index);
    /// That default; 0 without a node or channel.
    int GetDefaultCameraIndex() const;
    /// Appends a copy (null counts as empty); its index, -1 when memory runs out.
    int AddCameraName(const char* name);
    int GetCameraNameCount() const { return m_names.GetCount(); }
    /// Null outside 0 to count - 1.
    const char* GetCameraName(int index) const;
    void ClearCameraNames() { m_names.DisposeAllLastFirst(); }

private:
    detail::KOwnedPointerList<KString> m_names;
};
