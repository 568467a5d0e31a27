// KFbxVideo: the media object behind textures and light gobos.
#pragma once

#include <memory>

#include "foundation/KString.h"
#include "foundation/KTypedProperty.h"
#include "scene/KFbxTakeNodeContainer.h"

class KFbxVideo;

/// All of a video's data: "FrameRate", "LastFrame", "Width", "Height", "Path", "StartFrame",
/// "StopFrame", "PlaySpeed" (1.0), "Offset", "InterlaceMode", "FreeRunning", "Loop",
/// "AccessMode", then plain fields. Connected as a source to a texture's set it hands the
/// texture its names; to a light node's set, its file name as gobo; and lists the video in
/// the scene lists of the first owner downstream, once per full name.
class KFbxVideoProperties : public detail::ContainerPropertyHandler {
public:
    static constexpr int kPropertyCount = 13;

    explicit KFbxVideoProperties(KFbxVideo* owner);
    ~KFbxVideoProperties() override { PrepareDestroy(); }
    const KClassInfo* GetClassInfo() const override { return KClassId::GetClassInfo(KClassIds::KFbxVideoProperties); }
    bool NotifyConnection(const KPlugChain* chain, int event, KPlug* plug, int index, KPlug* other,
                          uint32_t flags, KPlug* extra) override;
    /// "Disk", "Memory", "Disk Async"; null for other values.
    static const char* InterlaceModeName(int value);
    /// "None", "Fields", "Half Frame Even" ... "Full Frame Odd/Even"; null for other values.
    static const char* AccessModeName(int value);

    KPropertyDouble m_frameRate;
    KPropertyInt m_lastFrame;
    KPropertyInt m_width;
    KPropertyInt m_height;
    /// The file name, kept as a string; empty until set.
    KPropertyString m_path;
    KPropertyInt m_startFrame;
    KPropertyInt m_stopFrame;
    KPropertyDouble m_playSpeed;
    KPropertyTime m_offset;
    KPropertyInt m_interlaceMode;
    KPropertyBool m_freeRunning;
    KPropertyBool m_loop;
    KPropertyInt m_accessMode;

    bool m_useMipMap = false;
    bool m_originalFormat = true;
    KString m_originalFilename;
    KString m_relativeFileName;
    /// Whether a file name was ever set (GetFileName answers null before).
    bool m_hasPath = false;

private:
    KFbxVideo* m_video;
};

/// A video (type 5, "Video::", type name "Clip"). File names set on it reach every texture
/// it is connected to. Made and deleted by the manager only; nothing reports an error but
/// the name setters' false for a null or empty text.
class KFbxVideo : public KFbxTakeNodeContainer {
public:
    /// `name` is the full name. Incomplete (IsComplete false) when memory ran out.
    KFbxVideo(KFbxManager* manager, const char* name);
    ~KFbxVideo() override;
    bool IsComplete() const;

    int GetType() const override { return kTypeVideo; }
    KFbxPropertyHandler* GetPropertyHandler() override { return m_properties.get(); }
    KString GetTypeName() const override { return KString("Clip"); }
    KStringList GetTypeFlags() const override { return detail::FlagList({"Clip"}); }
    /// The channels of the animatable properties (none at first).
    void CreateTakeNodeChannels(KFbxTakeNode* takeNode) override { CreateAnimatableChannels(takeNode); }

    /// Mip-mapping off, original format on, original file name empty.
    void Reset();
    /// False for a null or empty text. A name equal to the present one changes nothing; a new
    /// one is stored and handed to every connected texture.
    bool SetFileName(const char* name);
    /// Null until a name is set.
    const char* GetFileName() const;
    /// As SetFileName, for the relative name.
    bool SetRelativeFileName(const char* name);
    const char* GetRelativeFileName() const;
    void SetUseMipMap(bool on);
    bool GetUseMipMap() const;
    void SetOriginalFormat(bool on);
    bool GetOriginalFormat() const;
    /// Null counts as empty.
    void SetOriginalFilename(const char* name);
    const char* GetOriginalFilename() const;
    KFbxVideoProperties* GetProperties() const { return m_properties.get(); }

private:
    std::unique_ptr<KFbxVideoProperties, detail::PropertySetEnd> m_properties;
};
