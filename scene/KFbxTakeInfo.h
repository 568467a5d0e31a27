// KFbxTakeInfo: the scene-level record of one take as a file describes it.
#pragma once

#include "foundation/KString.h"
#include "foundation/KTime.h"

class KFbxThumbnail;

/// A take's name, import name, description, time spans and import choices. The thumbnail
/// belongs to the manager: copies share it.
class KFbxTakeInfo {
public:
    /// Import flag 1, import offset type 1, zero spans and offset, empty texts, no thumbnail.
    KFbxTakeInfo() = default;
    KFbxTakeInfo(const KFbxTakeInfo&) = default;
    KFbxTakeInfo& operator=(const KFbxTakeInfo&) = default;
    ~KFbxTakeInfo() = default;

    /// Not owned; null for none.
    void SetThumbnail(KFbxThumbnail* thumbnail) { m_thumbnail = thumbnail; }
    KFbxThumbnail* GetThumbnail() const { return m_thumbnail; }

    // The fields, read and written directly by the reader and the viewer.
    KString m_name;
    KString m_importName;
    KString m_description;
    bool m_importFlag = true;
    KTime m_localTimeSpanStart;
    KTime m_localTimeSpanStop;
    KTime m_referenceTimeSpanStart;
    KTime m_referenceTimeSpanStop;
    KTime m_importOffset;
    /// 1: the offset is added to every key time; other values: the animation is moved to
    /// start at the offset.
    int m_importOffsetType = 1;
    KFbxThumbnail* m_thumbnail = nullptr;
};
