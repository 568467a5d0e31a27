// KFbxSceneInfo: a document's meta-data texts and its thumbnail.
#include "scene/KFbxSceneInfo.h"

void KFbxSceneInfo::Copy(const KFbxSceneInfo* other) {
    if (!other || other == this) {
        return;
    }
    m_title = other->m_title;
    m_subject = other->m_subject;
    m_author = other->m_author;
    m_keywords = other->m_keywords;
    m_revision = other->m_revision;
    m_comment = other->m_comment;
    m_thumbnail = other->m_thumbnail;
}

void KFbxSceneInfo::Clear() {
    m_title = "";
    m_subject = "";
    m_author = "";
    m_keywords = "";
    m_revision = "";
    m_comment = "";
    m_thumbnail = nullptr;
}
