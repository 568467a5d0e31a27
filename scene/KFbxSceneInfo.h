// KFbxSceneInfo: a document's meta-data texts and its thumbnail.
#pragma once

#include "foundation/KString.h"

class KFbxThumbnail;

/// The "MetaData" of a file: title, subject, author, keywords, revision and comment, read and
/// written directly, and a thumbnail that the manager owns (shared, never deleted here). Made
/// and deleted by the manager.
class KFbxSceneInfo {
public:
    /// Six empty texts, no thumbnail.
    KFbxSceneInfo() = default;
    KFbxSceneInfo(const KFbxSceneInfo&) = delete;

    /// The texts copied and the thumbnail shared; nothing for null.
    void Copy(const KFbxSceneInfo* other);
    /// The texts emptied and the thumbnail forgotten (not destroyed).
    void Clear();
    KFbxThumbnail* GetSceneThumbnail() const { return m_thumbnail; }
    /// The pointer only; null for none.
    void SetSceneThumbnail(KFbxThumbnail* thumbnail) { m_thumbnail = thumbnail; }

    KString m_title;
    KString m_subject;
    KString m_author;
    KString m_keywords;
    KString m_revision;
    KString m_comment;

private:
    // Copy and Clear: every field, the thumbnail pointer shared.
    KFbxSceneInfo& operator=(const KFbxSceneInfo&) = default;

    KFbxThumbnail* m_thumbnail = nullptr;
};
